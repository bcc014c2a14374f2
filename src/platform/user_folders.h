#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelamira {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else the home
// folder + "/.config". No trailing separator.
std::string userConfigFolder();

// The user's pictures folder as `xdg-user-dir PICTURES` names it; the home folder when that tool is
// missing or fails, or names no existing folder. No trailing separator (unless it is "/").
std::string userPicturesFolder();

// Runs the program (looked up in PATH) with the arguments and returns what it wrote to its
// standard output; nullopt when it cannot be started or does not exit with status 0.
std::optional<std::string> commandOutput(const std::vector<std::string>& command);

} // namespace pelamira
