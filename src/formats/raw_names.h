#pragma once

#include <string_view>

namespace pelamira {

// Whether the file name (or path) ends in the extension of a camera's raw format, in any letter
// case: 3fr ari arw cr2 cr3 crw dcr dng erf iiq k25 kdc mef mos mrw nef nrw orf pef raf raw rw2 rwl
// sr2 srf srw x3f.
bool isRawFileName(std::string_view name);

// Whether the name ends in ".xmp", in any letter case.
bool isSidecarName(std::string_view name);

// The name before its last dot (the whole name when it has none).
std::string_view baseNameOf(std::string_view name);

} // namespace pelamira
