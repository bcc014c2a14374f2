#include "bursts/burst_store.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <cstdint>
#include <cstdio>

namespace pelamira {

namespace {

const char kCannotCreate[] = "Unable to create file \"%s\"";

} // namespace

BurstStore::BurstStore(std::string root)
    : root_(std::move(root))
{
}

std::string BurstStore::path(const std::string& folder) const
{
    return root_ + kPathSeparator + "bursts" + kPathSeparator + folderHashName(folder);
}

BurstFacts BurstStore::load(const std::string& folder) const
{
    // Anything else at the path (a link, a FIFO, a device, a file past the bound) is no facts file:
    // the facts are found again and written over it.
    if (const auto bytes = readRegularFile(path(folder), kMaxFactsBytes, Links::Refuse)) {
        auto facts = BurstFacts::parse(*bytes);
        if (facts && withoutTrailingSeparators(facts->folder()) == withoutTrailingSeparators(folder))
            return std::move(*facts);
    }
    return BurstFacts(folder);
}

void BurstStore::save(BurstFacts& facts) const
{
    const std::string file = path(facts.folder());
    if (!makePrivatePath(root_ + kPathSeparator + "bursts"))
        throw AppError(formatMessage(kCannotCreate, file));
    writeFileAtomic(file, facts.render(), kPrivateFileMode);
    facts.markSaved();
}

} // namespace pelamira
