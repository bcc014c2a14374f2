#include "bursts/burst_store.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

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
    const std::string file = path(folder);
    if (isFile(file)) {
        try {
            auto facts = BurstFacts::parse(readWholeFile(file));
            if (facts && withoutTrailingSeparators(facts->folder()) == withoutTrailingSeparators(folder))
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
