#include "platform/ini_file.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <string_view>
#include <utility>

namespace pelamira {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// CR LF, LF and CR each end a line; a break at the very end adds no empty line.
std::vector<std::string_view> splitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(bytes.substr(start, i - start));
        i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold: the names are UTF-8 bytes, and folding anything else would make two
// different names of the file one.
bool namesMatch(const std::string& wanted, const std::string& name)
{
    if (wanted.empty() || wanted.front() == ';' || wanted.size() != name.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (asciiLower(wanted[i]) != asciiLower(name[i]))
            return false;
    }
    return true;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

bool parseInteger(std::string_view text, std::int32_t& result)
{
    if (text.empty() || text.size() >= 256)
        return false;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < text.size()) {
        const char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        }
    }
    if (i == text.size())
        return false;
    while (i < text.size() && text[i] == '0')
        ++i;

    // Decimal keeps its sign's range; the other bases spell the 32 bits themselves.
    const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned>(digitValue(text[i]));
        if (digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    result = static_cast<std::int32_t>(bits);
    return true;
}

// The folder to create before the file, without its trailing separator unless it is the root.
std::string folderOf(const std::string& fileName)
{
    std::string folder = folderPart(fileName);
    if (folder.size() > 1)
        folder.pop_back();
    return folder;
}

} // namespace

IniFile::IniFile(std::string fileName)
    : fileName_(std::move(fileName))
{
    // A folder in the file's place goes on to the read so that it is reported; a dangling link
    // counts as no file, like a missing one.
    if (isFile(fileName_) || isDirectory(fileName_))
        load(readWholeFile(fileName_));
}

void IniFile::load(const std::string& bytes)
{
    sections_.clear();
    hasByteOrderMark_ = false;
    const auto lines = splitLines(bytes);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (n == 0 && line.starts_with(kByteOrderMark)) {
            hasByteOrderMark_ = true;
            line.remove_prefix(3);
        }
        line = trim(line);
        if (line.empty())
            continue;
        if (line.front() == ';') {
            if (sections_.empty())
                sections_.push_back(Section { std::string(line), {}, true });
            else
                sections_.back().entries.push_back(Entry { std::string(line), {}, true });
        } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back(Section { std::string(line.substr(1, line.size() - 2)), {}, false });
        } else if (!sections_.empty()) {
            const auto equals = line.find('=');
            if (equals == std::string_view::npos)
                sections_.back().entries.push_back(Entry { {}, std::string(line), false });
            else
                sections_.back().entries.push_back(Entry { std::string(trim(line.substr(0, equals))),
                    std::string(trim(line.substr(equals + 1))), false });
        }
    }
}

std::string IniFile::render() const
{
    std::string bytes;
    // Written even in front of no lines at all, so that the file keeps its mark on every rewrite.
    if (hasByteOrderMark_)
        bytes += kByteOrderMark;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        bytes += section.leadingComments ? section.name : "[" + section.name + "]";
        bytes += "\r\n";
        for (const Entry& entry : section.entries) {
            if (entry.comment)
                bytes += entry.name;
            else
                bytes += entry.name + "=" + entry.value;
            bytes += "\r\n";
        }
        if (s + 1 < sections_.size() && !section.leadingComments)
            bytes += "\r\n";
    }
    return bytes;
}

const IniFile::Section* IniFile::findSection(const std::string& name) const
{
    for (const Section& section : sections_) {
        if (!section.leadingComments && namesMatch(name, section.name))
            return &section;
    }
    return nullptr;
}

IniFile::Section* IniFile::findSection(const std::string& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

std::string IniFile::readString(
    const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const Section* found = findSection(section);
    if (!found)
        return defaultValue;
    for (const Entry& entry : found->entries) {
        if (entry.comment || !namesMatch(key, entry.name))
            continue;
        const std::string& value = entry.value;
        // Cut at the NUL by every system call, such a value would name another path than the
        // one written ("/photos\0/x" would open "/photos"): it is no value at all.
        if (value.find('\0') != std::string::npos)
            return defaultValue;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
            && value.back() == value.front())
            return value.substr(1, value.size() - 2);
        return value;
    }
    return defaultValue;
}

std::int32_t IniFile::readInteger(
    const std::string& section, const std::string& key, std::int32_t defaultValue) const
{
    std::int32_t value = 0;
    return parseInteger(readString(section, key, std::string()), value) ? value : defaultValue;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!section.empty() && !key.empty()) {
        Section* target = findSection(section);
        if (!target) {
            sections_.push_back(Section { section, {}, false });
            target = &sections_.back();
        }
        Entry* existing = nullptr;
        for (Entry& entry : target->entries) {
            if (!entry.comment && namesMatch(key, entry.name)) {
                existing = &entry;
                break;
            }
        }
        if (existing)
            existing->value = value;
        else
            target->entries.push_back(Entry { key, value, false });
    }

    const std::string bytes = render();
    const std::string folder = folderOf(fileName_);
    if (!folder.empty() && !makePath(folder))
        throw AppError(formatMessage("Could not create directory \"%s\"", folder));
    writeFileAtomic(fileName_, bytes);
    // Names, values and breaks inside them read back differently from how they were given;
    // from now on the model is what the file says.
    load(bytes);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    writeString(section, key, std::to_string(value));
}

} // namespace pelamira
