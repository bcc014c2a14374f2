#pragma once

#include "bursts/burst_facts.h"

#include <cstddef>
#include <string>

namespace pelamira {

// Keeps each photo folder's BurstFacts in the program's state folder (platform/state_folder.h),
// one file per folder named by a hash of the folder's path:
//
//   <root>/bursts/<key>
//
// The file names its folder, so two folders whose paths share a hash never take each other's
// facts. Files are written whole or not at all.
class BurstStore {
public:
    explicit BurstStore(std::string root);

    // The largest facts file read: 100,000 photos with long names fit several times over.
    static constexpr std::size_t kMaxFactsBytes = 64u << 20;

    // Where the folder's facts are kept.
    std::string path(const std::string& folder) const;
    // The folder's facts as last saved; empty facts for the folder when there are none, or when
    // the file is unreadable, of another version or of another folder, or is no regular file of at
    // most kMaxFactsBytes (a link or anything else planted there is never followed).
    BurstFacts load(const std::string& folder) const;
    // Writes the facts (atomically) and marks them saved. Throws AppError when the file cannot be
    // written.
    void save(BurstFacts& facts) const;

private:
    std::string root_;
};

} // namespace pelamira
