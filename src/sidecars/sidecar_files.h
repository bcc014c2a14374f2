#pragma once

#include "photos/shot_table.h"
#include "sidecars/xmp_sidecar.h"

#include <functional>
#include <string>
#include <vector>

namespace pelamira {

// How a new sidecar is named: after each file of the shot ("IMG_1234.CR2.xmp", "IMG_1234.JPG.xmp",
// as darktable and digiKam name them), or after the shot's base name ("IMG_1234.xmp", as
// Lightroom and Capture One do). Existing sidecars are updated whatever their names.
enum class SidecarNaming { PerFile, Base };

// A shot as the sidecar writer needs it, taken on the window's thread (paths as listed).
struct SidecarJob {
    std::vector<std::string> files; // the JPEG and the raw files
    std::vector<std::string> listed; // the sidecars the listing found
    SidecarChoices choices;
};
SidecarJob sidecarJob(const Shot& shot, SidecarChoices choices);

// The shot's sidecars as they are on disk now: those listed that are still there, and any at the
// usual names ("<base>.xmp", "<file name>.xmp") that came since; links and other non-files count
// (they are there, and refused when written).
std::vector<std::string> existingSidecars(const std::vector<std::string>& files, const std::vector<std::string>& listed);
// The sidecars a shot without any gets.
std::vector<std::string> newSidecarPaths(const std::vector<std::string>& files, SidecarNaming naming);

struct SidecarOutcome {
    enum class Kind {
        Written, // written (new, or changed)
        Unchanged, // already held the choices
        Unparsable, // no XMP: left as it is
        Refused, // a symbolic link or no regular file: nothing written through it
        Failed, // could not be read or written (error: the errno)
    };
    Kind kind = Kind::Unchanged;
    std::string path;
    int error = 0;
};

// Reads the sidecar (never through a link), puts the choices in and writes it back atomically (a
// temporary file in the same folder renamed over it, keeping its permissions); a sidecar that is
// not there is created when `create` allows it, never over a file that appears meanwhile. A
// read-only sidecar is refused as the system would (EACCES).
SidecarOutcome writeSidecar(const std::string& path, const SidecarChoices& choices, bool create);

// Every sidecar of the shot: the existing ones updated, else new ones made (none for a shot
// without choices).
std::vector<SidecarOutcome> writeShotSidecars(const SidecarJob& job, SidecarNaming naming);

// The sidecars of many shots, as writeShotSidecars() writes them one shot after the other, with
// the writing of each (its temporary file, sync and rename) on a thread of the batch's own beside
// the reading and changing of the next ones. `jobDone` hears each job whose sidecars are made.
std::vector<SidecarOutcome> writeSidecarBatch(
    const std::vector<SidecarJob>& jobs, SidecarNaming naming, const std::function<void()>& jobDone = {});

// writeSidecar() in its two parts: the sidecar read and changed, then written.
struct PreparedSidecar {
    SidecarOutcome outcome;
    bool write = false;
    std::string bytes;
    unsigned mode = 0;
    bool replace = false;
    SidecarChoices choices;
    bool create = false;
};
PreparedSidecar prepareSidecar(const std::string& path, const SidecarChoices& choices, bool create);
SidecarOutcome commitSidecar(PreparedSidecar prepared);

} // namespace pelamira
