#include "photos/shot_table.h"

#include "formats/raw_names.h"
#include "photos/jpg_list.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <string_view>

namespace pelamira {

std::vector<std::string> Shot::files() const
{
    std::vector<std::string> all;
    all.reserve(1 + raws.size() + sidecars.size());
    if (!jpeg.empty())
        all.push_back(jpeg);
    all.insert(all.end(), raws.begin(), raws.end());
    all.insert(all.end(), sidecars.begin(), sidecars.end());
    return all;
}

ShotTable ShotTable::list(const std::string& pattern)
{
    ShotTable table;
    const std::string folder = folderPart(pattern);
    const std::string_view mask = std::string_view(pattern).substr(folder.size());
    if (!isDirectory(folder))
        return table;

    std::vector<std::string> jpegs;
    std::vector<std::string> raws;
    std::vector<std::string> sidecars;
    // Where the name that `want` accepted goes, once it is known to be no folder.
    std::vector<std::string>* kind = nullptr;
    forEachFileName(
        folder,
        [&](std::string_view name) {
            // The JPEG mask comes first: a photo of today's listing stays one whatever else its name says.
            kind = matchesListMask(name, mask) ? &jpegs
                : isRawFileName(name)          ? &raws
                : isSidecarName(name)          ? &sidecars
                                               : nullptr;
            return kind != nullptr;
        },
        [&](std::string_view name) { kind->emplace_back(name); });
    sortInListOrder(jpegs);

    std::vector<Shot>& shots = table.shots_;
    shots.reserve(jpegs.size() + raws.size());
    for (const std::string& name : jpegs)
        shots.push_back(Shot { folder + name, {}, {} });
    table.jpegCount_ = shots.size();
    if (raws.empty() && sidecars.empty())
        return table;

    // The shots by base name (the first JPEG of a base name takes its raw files and sidecars).
    std::unordered_map<std::string_view, std::size_t> byBase;
    byBase.reserve(jpegs.size() + raws.size());
    for (std::size_t i = 0; i < jpegs.size(); ++i)
        byBase.emplace(baseNameOf(jpegs[i]), i);

    // Only the raw-only shots need the list's order among themselves (a collation key per name is
    // the listing's main cost): raw files of a JPEG's shot join it as they come.
    std::vector<std::string> rawOnly;
    std::vector<std::size_t> joined; // shots that got more than one raw file or sidecar
    for (std::string& name : raws) {
        const auto at = byBase.find(baseNameOf(name));
        if (at == byBase.end()) {
            rawOnly.push_back(std::move(name));
            continue;
        }
        auto& files = shots[at->second].raws;
        files.push_back(folder + name);
        if (files.size() == 2)
            joined.push_back(at->second);
    }
    sortInListOrder(rawOnly);
    for (const std::string& name : rawOnly) {
        const auto [at, added] = byBase.emplace(baseNameOf(name), shots.size());
        if (added)
            shots.push_back(Shot {});
        shots[at->second].raws.push_back(folder + name);
    }
    if (!sidecars.empty()) {
        std::unordered_map<std::string, std::size_t> byFile;
        for (std::size_t i = 0; i < shots.size(); ++i)
            for (const std::string& raw : shots[i].raws)
                byFile.emplace(raw.substr(folder.size()), i);
        for (std::size_t i = 0; i < table.jpegCount_; ++i)
            byFile.emplace(jpegs[i], i);
        for (const std::string& name : sidecars) {
            const std::string stem(baseNameOf(name));
            std::size_t shot = shots.size();
            if (const auto file = byFile.find(stem); file != byFile.end())
                shot = file->second;
            else if (const auto base = byBase.find(stem); base != byBase.end())
                shot = base->second;
            if (shot == shots.size())
                continue;
            auto& files = shots[shot].sidecars;
            files.push_back(folder + name);
            if (files.size() == 2)
                joined.push_back(shot);
        }
    }
    // The few shots with several raw files or sidecars put them in the list's order.
    const auto inOrder = [&folder](std::vector<std::string>& paths) {
        if (paths.size() < 2)
            return;
        for (std::string& path : paths)
            path.erase(0, folder.size());
        sortInListOrder(paths);
        for (std::string& path : paths)
            path.insert(0, folder);
    };
    for (const std::size_t shot : joined) {
        inOrder(shots[shot].raws);
        inOrder(shots[shot].sidecars);
    }
    return table;
}

std::vector<std::string> ShotTable::shownPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(shots_.size());
    for (const Shot& shot : shots_)
        paths.push_back(shot.shown());
    return paths;
}

std::unordered_map<std::string, int> ShotTable::otherFileNames() const
{
    std::unordered_map<std::string, int> names;
    for (std::size_t i = 0; i < shots_.size(); ++i) {
        const Shot& shot = shots_[i];
        for (std::size_t r = shot.rawOnly() ? 1 : 0; r < shot.raws.size(); ++r)
            names.emplace(afterLastSeparator(shot.raws[r]), static_cast<int>(i));
    }
    return names;
}

} // namespace pelamira
