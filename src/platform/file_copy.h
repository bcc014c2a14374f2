#pragma once

#include <string>

namespace pelamira {

// Copies the bytes of the source file to the destination path.
//
// The destination is created, or emptied when it exists, with ordinary permissions (0666 less the
// umask; the source's mode is not carried over), and it keeps the time of copying as its
// modification time. Missing folders are not created. It is written in place rather than through
// a temporary file, because the copy is meant to replace an earlier copy of the same name.
//
// Returns false and sets *reason (when given) to a short text for the user, ending with the
// system's error text, when the source cannot be opened, the destination cannot be created, or
// reading or writing stops part-way; a destination that was created or emptied is then removed,
// so that no partial copy is left. A destination that is the source itself (for example a hard
// link to it) is refused without touching either, and so is a destination that is a symbolic link:
// nothing is written through a link (a source that is a link is read through it).
bool copyFile(const std::string& source, const std::string& destination, std::string* reason);

// The same copy to the file `name` inside the open folder `folderFd`.
bool copyFileAt(const std::string& source, int folderFd, const std::string& name, std::string* reason);

} // namespace pelamira
