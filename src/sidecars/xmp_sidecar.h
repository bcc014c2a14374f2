#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelamira {

// What Pelamira writes into the XMP sidecars of one shot (design D17): the names of its ticked
// categories as keywords, and whether it is ticked in the rejects category.
struct SidecarChoices {
    // In category order, as the name boxes hold them (keywordText() makes them fit for XMP).
    std::vector<std::string> keywords;
    bool rejected = false;

    bool empty() const { return keywords.empty() && !rejected; }
    bool operator==(const SidecarChoices&) const = default;
};

// The top of Pelamira's keyword hierarchy: lr:hierarchicalSubject "Pelamira|<name>",
// digiKam:TagsList "Pelamira/<name>". A keyword below it is Pelamira's own: it goes when its
// category's tick goes (or the category is renamed), the others are never touched.
inline constexpr char kKeywordRoot[] = "Pelamira";
// Pelamira's namespace in a sidecar: the mark of a reject it set, with the rating and pick label
// that the sidecar held before, so that they come back when the reject's tick goes.
inline constexpr char kPelamiraNamespace[] = "http://pelamira.example.org/xmp/1.0/";

// A category name as a keyword: bytes that are no UTF-8 become U+FFFD and control characters
// (which XML cannot hold) are left out; an empty name is the default name of its category, as the
// copy names its folder (`category` 1 ... 6).
std::string keywordText(std::string_view name, int category);

struct SidecarEdit {
    // False when the bytes are no XMP (garbage, cut short, another format): the file is to be
    // left as it is. Empty bytes are an empty sidecar.
    bool parsed = false;
    // The choices were not all there as asked: `bytes` is the sidecar to write.
    bool changed = false;
    std::string bytes;
};

// Reads a sidecar's bytes, puts the choices in (keywords, and with `rejected` xmp:Rating -1 and
// digiKam:PickLabel 1; a reject Pelamira set whose tick went is taken out again) and writes it
// back; every other field, namespace and keyword stays. Thread-safe (under xmpLock()).
SidecarEdit editSidecar(std::string_view bytes, const SidecarChoices& choices);

// The fields of a sidecar that Pelamira writes, as the editors read them.
struct SidecarFields {
    std::vector<std::string> subjects; // dc:subject
    std::vector<std::string> hierarchical; // lr:hierarchicalSubject
    std::vector<std::string> tags; // digiKam:TagsList
    std::optional<std::string> rating; // xmp:Rating
    std::optional<std::string> pickLabel; // digiKam:PickLabel
    // Pelamira's reject mark.
    bool rejectMarked = false;
    // How many properties the sidecar holds in all (every field of a structure counted).
    std::size_t properties = 0;
};
// nullopt when the bytes are no XMP.
std::optional<SidecarFields> readSidecarFields(std::string_view bytes);

// The largest sidecar read: darktable's with a long history is some tens of KiB.
inline constexpr std::size_t kMaxSidecarBytes = 16u << 20;

} // namespace pelamira
