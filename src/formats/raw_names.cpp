/*
 * Classifies file names by their extension alone, without touching the disk; both tests share
 * lowerExtension, which lowers ASCII letters into a buffer of the caller's.
 */
#include "formats/raw_names.h"

#include <algorithm>
#include <array>

namespace pelamira {

namespace {

// Must stay sorted, digits before letters, for the binary search; isRawFileName accepts only
// three-character entries.
constexpr std::array<std::string_view, 27> kRawExtensions { "3fr", "ari", "arw", "cr2", "cr3", "crw", "dcr",
    "dng", "erf", "iiq", "k25", "kdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2",
    "rwl", "sr2", "srf", "srw", "x3f" };

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text after the last dot of the name's last component, in small letters; empty when
// longer than any extension looked for.
std::string_view lowerExtension(std::string_view name, char (&buffer)[4])
{
    // Stopping at a slash too keeps a folder's dot out: "a.nef/photo" has no extension.
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string_view::npos || name[dot] != '.' || name.size() - dot - 1 > sizeof buffer)
        return {};
    const std::string_view extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), buffer, asciiLower);
    return std::string_view(buffer, extension.size());
}

} // namespace

bool isRawFileName(std::string_view name)
{
    // The returned view points into this buffer, so it must live as long as the view.
    char buffer[4];
    const std::string_view extension = lowerExtension(name, buffer);
    return extension.size() == 3
        && std::binary_search(kRawExtensions.begin(), kRawExtensions.end(), extension);
}

bool isSidecarName(std::string_view name)
{
    char buffer[4];
    return lowerExtension(name, buffer) == "xmp";
}

std::string_view baseNameOf(std::string_view name)
{
    // Only the last dot counts: "IMG_1.NEF.xmp" gives "IMG_1.NEF".
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

} // namespace pelamira
