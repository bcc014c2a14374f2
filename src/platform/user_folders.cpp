/*
 * Finds the user's configuration folder from the environment and the pictures folder by running a
 * tool. commandOutput starts the tool with its output on a pipe, reads to the end and then
 * collects the exit status. A nullopt from it sends userPicturesFolder to the home folder.
 */
#include "platform/user_folders.h"

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace pelamira {

std::string userConfigFolder()
{
    // A relative value is invalid by the XDG rules and is ignored.
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && isPathSeparator(env[0]))
        return withoutTrailingSeparators(env);
    return homeFolder() + kPathSeparator + ".config";
}

std::string userPicturesFolder()
{
    if (auto output = commandOutput({ "xdg-user-dir", "PICTURES" })) {
        // The line end the tool prints would otherwise count as part of the folder's name.
        while (!output->empty() && (output->back() == '\n' || output->back() == '\r'))
            output->pop_back();
        const std::string folder = withoutTrailingSeparators(*output);
        if (isDirectory(folder))
            return folder;
    }
    return homeFolder();
}

std::optional<std::string> commandOutput(const std::vector<std::string>& command)
{
    if (command.empty())
        return std::nullopt;
    int pipeEnds[2];
    // Close-on-exec keeps the original ends out of the new program; the copy that dup2 puts on
    // standard output lacks the flag and stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    // A missing tool's complaint is of no use to the user: the caller falls back.
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into the strings of `command`, which outlive the spawn call; the cast is
    // only there because argv takes non-const pointers.
    for (const auto& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // While this process holds a write end, the read below would never see the end of the output.
    writeEnd.close();
    if (spawned != 0)
        return std::nullopt;

    // Reading comes before waiting: a child that writes more than the pipe holds would block, and
    // waitpid would then wait for it forever.
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    // A child ended by a signal has no exit status, so that is checked first; output gathered
    // before a failure is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace pelamira
