#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelamira {

// The separator that literals such as "/SELECT.TXT" begin with.
inline constexpr char kPathSeparator = '/';

// True for the characters that end a folder part on this platform ("/" on Linux).
bool isPathSeparator(char c);

// Position of the last separator, or std::string_view::npos.
std::size_t lastSeparator(std::string_view path);

// Up to and including the last separator; empty when there is none.
std::string folderPart(std::string_view path);

// The path without separators at its end (a lone "/" stays).
std::string withoutTrailingSeparators(std::string path);

// A file name for a folder's path (trailing separators ignored): 64-bit FNV-1a in hexadecimal.
// Different paths may share one, so whatever is kept under it names its folder too.
std::string folderHashName(const std::string& folder);

// The text after the last separator (the whole text when there is none).
std::string afterLastSeparator(std::string_view path);

// Full path of the running executable.
std::string executablePath();

// Where one of the program's own helper programs is: beside the executable where the program was
// built, else in the helpers' folder of the installed program (<libexec>/pelamira/). Empty when
// neither holds it.
std::string helperProgramPath(const std::string& name);

// The path with its file-name extension replaced (appended when the name has none).
std::string replaceExtension(std::string_view path, std::string_view extension);

// The path made absolute against the current folder (a relative one is also rid of "." and ".."),
// without trailing separators. Empty stays empty.
std::string absolutePath(std::string_view path);

// The user's home folder ($HOME, else the password database), without trailing separator.
std::string homeFolder();

} // namespace pelamira
