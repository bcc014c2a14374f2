#pragma once

#include <functional>
#include <string>

namespace pelamira {

// Where a run keeps its settings file and which folder it opens when the settings name none.
struct SettingsPlace {
    std::string settingsFile;
    std::string firstFolder;
};

// What the choice looks at; the defaults ask the real system.
struct SettingsPlaceProbe {
    // Whether the program may create files in its own folder.
    std::function<bool(const std::string& folder)> canWrite;
    std::function<std::string()> configFolder;
    std::function<std::string()> picturesFolder;
    // The folder the program is installed into (an installed program never writes beside itself,
    // not even when run by root, whom the permission bits do not stop). Empty: none.
    std::string installFolder;

    static SettingsPlaceProbe system();
};

// A program whose folder can be written (run from its build folder, or copied somewhere of the
// user's own) keeps the settings file beside itself, named after it with ".ini", and first opens
// its own folder. An installed one keeps it in <config folder>/pelamira/pelamira.ini and first
// opens the user's pictures folder.
SettingsPlace settingsPlace(const std::string& programPath, const SettingsPlaceProbe& probe);

} // namespace pelamira
