#pragma once

#include "platform/files.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelamira {

// What bursts need to know of one photo, worth keeping while its file stays the same.
struct PhotoFacts {
    FileStamp stamp; // the file's size and modification time when these were found
    bool headerRead = false; // the capture time was looked for (and may not exist)
    std::optional<std::int64_t> captureTime;
    std::optional<std::uint64_t> hash;
    std::optional<double> sharpness;
    bool operator==(const PhotoFacts&) const = default;
};

// The facts of one folder's photos by file name, kept between runs by BurstStore so that a photo
// whose file is unchanged is never read again. Not shared between threads by itself: the caller
// holds it where its workers report.
class BurstFacts {
public:
    explicit BurstFacts(std::string folder = {});

    const std::string& folder() const { return folder_; }
    std::size_t size() const { return photos_.size(); }

    // The photo's facts when they were found for a file of this stamp; nullptr otherwise.
    const PhotoFacts* find(const std::string& name, const FileStamp& stamp) const;
    // The photo's facts to read and fill: those kept when the stamp is the same, else fresh ones
    // for the stamp (a changed file is found out again from nothing). Counts as a change: look
    // with find() first.
    PhotoFacts& forFile(const std::string& name, const FileStamp& stamp);
    // Drops the photos that are not named (those that left the folder).
    void keepOnly(const std::vector<std::string>& names);

    // True when anything was changed since it was made, parsed or marked saved.
    bool modified() const { return modified_; }
    void markSaved() { modified_ = false; }

    // A small text file: a header line with the format's version, the folder, then a line per
    // photo; any byte of a name survives.
    std::string render() const;
    // nullopt for anything that is not a whole file of this version.
    static std::optional<BurstFacts> parse(std::string_view bytes);

private:
    std::string folder_;
    std::map<std::string, PhotoFacts> photos_;
    bool modified_ = false;
};

} // namespace pelamira
