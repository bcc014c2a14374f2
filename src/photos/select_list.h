#pragma once

#include "photos/select_lines.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelamira {

// A folder's selection: lines of name "=" value, mirrored to SELECT.TXT. Lookups find the first
// line whose name (text before its first "=") equals the wanted name under the list comparison;
// an index keeps them fast with exactly the results of a scan from the top.
class SelectList {
public:
    // Value of the first line with that name; empty when none (or when its value is empty).
    std::string value(std::string_view name) const;
    // Replaces the first line with that name by name + "=" + value (the caller's spelling), or
    // appends it as the last line.
    void setValue(std::string_view name, std::string_view value);

    int count() const;
    // The lines; a copy of them shares their storage (see SelectLines) and costs little.
    const SelectLines& lines() const;
    void clear();
    // Replaces all lines (for loading and for tests).
    void setLines(std::vector<std::string> lines);

    // Reads the whole file, then replaces the lines. Throws AppError "Unable to open file "%s""
    // and leaves the list unchanged when the file cannot be read.
    void loadFromFile(const std::string& path);
    // Writes every line followed by CR LF, atomically. Throws AppError "Unable to create file "%s""
    // or "Stream write error"; the list is unchanged either way.
    void saveToFile(const std::string& path) const;

    // The folder this list belongs to (set by whoever loads or starts it).
    const std::string& folder() const { return folder_; }
    void setFolder(std::string folder) { folder_ = std::move(folder); }

private:
    // The index: an open-addressing hash table from the collation sort key of a name to the
    // position of the first line with that name. Equal keys are exactly the names that compare
    // equal, so a probe gives what a scan from the top would. A slot holds only the position and
    // the key's hash; a candidate is confirmed against its line's own name, so the table stays
    // small enough to keep lookups in a big list close to the cost of those in a small one.
    struct Slot {
        std::uint32_t position;
        std::uint32_t hash;
    };
    struct Index {
        std::vector<Slot> table; // a power of two in size, at most half used
        std::size_t used = 0;
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    static Index buildIndex(const SelectLines& lines);
    // Position of the first line whose name has that key, or kNone.
    static std::uint32_t find(
        const Index& index, const SelectLines& lines, std::string_view name, const std::string& key);
    // Records the line at the position unless a line with the same name is recorded already.
    static void insertFirst(Index& index, const SelectLines& lines, std::string_view name,
        const std::string& key, std::size_t position);

    SelectLines lines_;
    std::string folder_;
    Index index_;
};

// "0000" format: at least four digits, never cut (7 -> "0007", 12345 -> "12345").
std::string photoKey(int index);

// The photo index whose key is exactly this name ("0007" -> 7); nullopt for any other name
// ("7", "00007", " 0007").
std::optional<int> photoKeyIndex(std::string_view name);

// The name of a line: the text before its first "="; nullopt for a line without one.
std::optional<std::string_view> lineName(std::string_view line);

// The bytes of a selection file holding the lines: each line followed by CR LF.
std::string selectFileBytes(const std::vector<std::string>& lines);
std::string selectFileBytes(const SelectLines& lines);

// The lines of a selection file's bytes: CR LF, a lone CR and a lone LF each end a line; a break
// at the very end adds no empty line.
std::vector<std::string> selectFileLines(const std::string& bytes);

// The key of category n's name (1 ... 6): "SELECT_01_NAME" ... "SELECT_06_NAME".
std::string categoryNameKey(int category);

} // namespace pelamira
