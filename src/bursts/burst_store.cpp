#include "bursts/burst_store.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <cstdint>
#include <cstdio>

namespace pelamira {

namespace {

const char kCannotCreate[] = "Unable to create file \"%s\"";

// The folder's path without trailing separators: "/a/b/" and "/a/b" are one folder.
std::string folderKey(const std::string& folder)
{
    std::string key = folder;
    while (key.size() > 1 && isPathSeparator(key.back()))
        key.pop_back();
    return key;
}

// 64-bit FNV-1a of the folder's path, in hexadecimal.
std::string fileKey(const std::string& folder)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : folderKey(folder)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

BurstStore::BurstStore(std::string root)
    : root_(std::move(root))
{
}

std::string BurstStore::path(const std::string& folder) const
{
    return root_ + kPathSeparator + "bursts" + kPathSeparator + fileKey(folder);
}

BurstFacts BurstStore::load(const std::string& folder) const
{
    const std::string file = path(folder);
    if (isFile(file)) {
        try {
            auto facts = BurstFacts::parse(readWholeFile(file));
            if (facts && folderKey(facts->folder()) == folderKey(folder))
                return std::move(*facts);
        } catch (const AppError&) {
        }
    }
    return BurstFacts(folder);
}

void BurstStore::save(BurstFacts& facts) const
{
    const std::string file = path(facts.folder());
    if (!makePath(root_ + kPathSeparator + "bursts"))
        throw AppError(formatMessage(kCannotCreate, file));
    writeFileAtomic(file, facts.render());
    facts.markSaved();
}

} // namespace pelamira
