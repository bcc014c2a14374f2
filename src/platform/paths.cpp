/*
 * Splits and rebuilds path strings, and asks the system where the program, its helpers and the
 * user's home are. The splitting functions look at the text alone and share lastSeparator(), so
 * they agree on where a file name begins. helperProgramPath(), executablePath() and homeFolder()
 * return an empty string when they find nothing, so a caller has to test for that.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace pelamira {

bool isPathSeparator(char c)
{
    return c == kPathSeparator;
}

std::size_t lastSeparator(std::string_view path)
{
    // Counts from size() down to 1 and looks at i - 1, since an unsigned index would wrap instead
    // of going below zero.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1]))
            return i - 1;
    }
    return std::string_view::npos;
}

std::string folderPart(std::string_view path)
{
    const auto at = lastSeparator(path);
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && isPathSeparator(path.back()))
        path.pop_back();
    return path;
}

std::string folderHashName(const std::string& folder)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Trailing separators are dropped first, so that "/a/b" and "/a/b/" get the same name.
    for (const char c : withoutTrailingSeparators(folder)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    // Sixteen digits for 64 bits, zero-padded to a fixed length, and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string afterLastSeparator(std::string_view path)
{
    const auto at = lastSeparator(path);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string helperProgramPath(const std::string& name)
{
    const auto runnable = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; };
    const std::string beside = folderPart(executablePath()) + name;
    if (runnable(beside))
        return beside;
    const std::string installed = std::string(PELAMIRA_INSTALL_LIBEXECDIR) + "/pelamira/" + name;
    return runnable(installed) ? installed : std::string();
}

std::string executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink() cuts a long target short without an error and adds no NUL. A result that
        // fills the buffer may therefore be cut, and is read again into one twice as large.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string replaceExtension(std::string_view path, std::string_view extension)
{
    const auto sep = lastSeparator(path);
    const auto nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    const auto dot = path.rfind('.');
    std::string result(path);
    // A dot before the name belongs to a folder: in "/a.b/c" the dot is at 2 and the name starts
    // at 5, so the extension is appended.
    if (dot != std::string_view::npos && dot >= nameStart)
        result.resize(dot);
    result += extension;
    return result;
}

std::string absolutePath(std::string_view path)
{
    if (path.empty())
        return {};
    std::string result;
    // An absolute path is taken as it stands, so "." and ".." stay in it.
    if (isPathSeparator(path.front())) {
        result = std::string(path);
    } else {
        std::error_code error;
        const auto current = std::filesystem::current_path(error);
        result = (current / std::filesystem::path(std::string(path))).lexically_normal().string();
    }
    while (result.size() > 1 && isPathSeparator(result.back()))
        result.pop_back();
    return result;
}

std::string homeFolder()
{
    std::string home;
    // An empty HOME counts as unset and falls through to the password database.
    if (const char* env = std::getenv("HOME"); env && *env)
        home = env;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    while (home.size() > 1 && isPathSeparator(home.back()))
        home.pop_back();
    return home;
}

} // namespace pelamira
