/*
 * Chooses between a settings file beside the program and one in the user's configuration folder.
 * The system is asked only through the probe, so other answers can be put in its place.
 */
#include "platform/settings_place.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/user_folders.h"

namespace pelamira {

SettingsPlaceProbe SettingsPlaceProbe::system()
{
    return { canWriteFolder, userConfigFolder, userPicturesFolder, PELAMIRA_INSTALL_BINDIR };
}

SettingsPlace settingsPlace(const std::string& programPath, const SettingsPlaceProbe& probe)
{
    const std::string programFolder = folderPart(programPath);
    // Trailing separators come off both sides, so "/usr/bin/" and "/usr/bin" count as the same
    // folder.
    const bool installed = !probe.installFolder.empty()
        && withoutTrailingSeparators(programFolder) == withoutTrailingSeparators(probe.installFolder);
    if (!installed && probe.canWrite(programFolder))
        return { replaceExtension(programPath, ".ini"), programFolder };
    return { probe.configFolder() + kPathSeparator + "pelamira" + kPathSeparator + "pelamira.ini",
        probe.picturesFolder() };
}

} // namespace pelamira
