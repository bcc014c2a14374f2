/*
 * Keeps preferences as an ordered list of lines, beside a log of the changes not yet saved. set()
 * and remove() go through apply() to alter the lines at once, and also add to the log. save()
 * reads the file afresh, replays the log on it and writes the result, so lines nobody changed here
 * come from the file and not from memory. load() replaces the lines but leaves the log alone:
 * unsaved changes vanish from value() until the next save() replays them.
 */
#include "platform/preferences.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"

#include <charconv>

namespace pelamira {

namespace {

bool breaksLine(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

Preferences::Preferences(std::string path)
    : path_(std::move(path))
{
}

std::string Preferences::defaultPath()
{
    return userConfigFolder() + kPathSeparator + "pelamira" + kPathSeparator + "preferences.ini";
}

void Preferences::load()
{
    // Cleared before reading, so that a file that cannot be read leaves no lines from an earlier
    // load.
    lines_.clear();
    if (const auto bytes = readRegularFile(path_, kMaxBytes, Links::Follow))
        parse(*bytes);
}

void Preferences::parse(const std::string& bytes)
{
    lines_.clear();
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end;
        // Steps over one line break, be it "\r\n", "\r" or "\n". Taking at most one of each keeps
        // blank lines as lines of their own.
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n')
            ++at;
        const std::size_t equals = line.find('=');
        // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c". A line with no
        // "=" or nothing before it is stored whole under the empty key.
        if (equals == 0 || equals == std::string::npos)
            lines_.emplace_back(std::string(), std::move(line));
        else
            lines_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
}

void Preferences::save()
{
    // Another window may have saved its own choices since this file was read.
    load();
    // Replayed in the order they were made, so a key set and then removed ends up removed.
    for (const auto& [key, value] : changes_)
        apply(key, value);
    std::string bytes;
    for (const auto& [key, value] : lines_)
        bytes += (key.empty() ? value : key + "=" + value) + "\n";
    const std::string folder = folderPart(path_);
    if (!folder.empty() && !makePath(folder))
        throw AppError(formatMessage("Unable to create file \"%s\"", path_));
    writeFileAtomic(path_, bytes);
    // Kept until written, so that a save that failed can be tried again.
    changes_.clear();
}

std::optional<std::string> Preferences::value(const std::string& key) const
{
    // The last line of a key counts, as a person editing the file by hand would expect.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line)
        if (!key.empty() && line->first == key)
            return line->second;
    return std::nullopt;
}

std::optional<long long> Preferences::integer(const std::string& key) const
{
    const auto text = value(key);
    if (!text || text->empty())
        return std::nullopt;
    long long number = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, number);
    // The number must take up the whole value: "12px" stops at "p" and gives nullopt, as do a
    // leading space or "+" and a number too large for long long.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

void Preferences::set(const std::string& key, const std::string& value)
{
    if (key.empty() || key.find('=') != std::string::npos || breaksLine(key) || breaksLine(value))
        return;
    apply(key, value);
    changes_.emplace_back(key, value);
}

void Preferences::apply(const std::string& key, const std::optional<std::string>& value)
{
    if (!value) {
        std::erase_if(lines_, [&](const auto& line) { return line.first == key; });
        return;
    }
    // The first line of the key takes the new value in place and later duplicates go: setting k to
    // 4 in "k=1, x=2, k=3" leaves "k=4, x=2". A leftover duplicate would win in value(), which
    // searches from the end.
    bool found = false;
    for (auto line = lines_.begin(); line != lines_.end();) {
        if (line->first != key) {
            ++line;
        } else if (!found) {
            line->second = *value;
            found = true;
            ++line;
        } else {
            line = lines_.erase(line);
        }
    }
    if (!found)
        lines_.emplace_back(key, *value);
}

void Preferences::setInteger(const std::string& key, long long value)
{
    set(key, std::to_string(value));
}

void Preferences::remove(const std::string& key)
{
    if (key.empty())
        return;
    apply(key, std::nullopt);
    // Logged even when the key is not in the lines, since the file may have gained it by the time
    // save() reads it again.
    changes_.emplace_back(key, std::nullopt);
}

} // namespace pelamira
