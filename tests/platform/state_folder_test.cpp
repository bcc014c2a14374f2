/*
 * Checks that the state folder is "pelamira" below XDG_STATE_HOME when that is absolute, and below
 * .local/state in HOME otherwise. The test changes both variables of the running process, so it
 * saves them first and puts them back at the end.
 */
#include "platform/state_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace pelamira {
namespace {

TEST(StateFolderTest, FollowsXdgStateHomeWhenItIsAnAbsolutePath)
{
    const char* savedHome = std::getenv("HOME");
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // The values are copied because the pointers from getenv() may go stale once setenv() changes
    // the variable.
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    const std::optional<std::string> state
        = savedState ? std::optional<std::string>(savedState) : std::nullopt;
    ::setenv("HOME", "/home/ann", 1);

    const struct {
        std::optional<std::string> stateHome;
        const char* folder;
    } cases[] = {
        { "/var/state", "/var/state/pelamira" },
        { "/var/state//", "/var/state/pelamira" },
        { "/", "/pelamira" },
        { std::nullopt, "/home/ann/.local/state/pelamira" },
        { "", "/home/ann/.local/state/pelamira" },
        { "relative/state", "/home/ann/.local/state/pelamira" },
    };
    for (const auto& c : cases) {
        if (c.stateHome)
            ::setenv("XDG_STATE_HOME", c.stateHome->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(stateFolder(), c.folder) << c.stateHome.value_or("(unset)");
    }

    // A variable that was unset before is unset again, not left as an empty string.
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
    state ? ::setenv("XDG_STATE_HOME", state->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace pelamira
