#pragma once

#include "photos/select_lines.h"
#include "platform/files.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelamira {

// What a saved selection file meant: the folder it was saved for, the file's size and modification
// time right after the save, and the file name of the photo behind each photo key it holds. With
// it the keys can be moved to the photos' new places when photos are added or removed later.
struct StateRecord {
    std::string folder;
    FileStamp selectFile;
    std::map<int, std::string> photos; // photo index -> file name

    // The photos behind the photo keys of the lines that name a photo of the list (full paths).
    static std::map<int, std::string> photosOf(
        const std::vector<std::string>& lines, const std::vector<std::string>& photoPaths);
    static std::map<int, std::string> photosOf(
        const SelectLines& lines, const std::vector<std::string>& photoPaths);

    // A small text file: a header line, then one field per line; any byte of a path or a name
    // survives (line breaks and "%" are written as %XX).
    std::string render() const;
    // nullopt for anything that is not a whole record of this version.
    static std::optional<StateRecord> parse(std::string_view bytes);

    bool operator==(const StateRecord&) const = default;
};

} // namespace pelamira
