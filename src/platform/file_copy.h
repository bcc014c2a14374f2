#pragma once

#include <string>

namespace pelamira {

// Copies the bytes of the source file to a new file at the destination path.
//
// The destination is always a new file: it is created exclusively, so an existing file, folder or
// symbolic link there (even one that points nowhere) is left as it is and the copy is refused;
// nothing is ever written over or through anything that was there. It gets ordinary permissions
// (0666 less the umask; the source's mode is not carried over) and the source's modification
// time. Missing folders are not created. A path holding a NUL byte is refused (EINVAL).
//
// Returns false and sets *reason (when given) to a short text for the user, ending with the
// system's error text where there is one, and *error (when given) to the error number (EEXIST for
// an existing destination, ENOSPC or EDQUOT for a full disk), when the source cannot be opened, the
// destination cannot be created, or reading or writing stops part-way; the file this call created
// is then removed, so that no partial copy is left.
bool copyFile(
    const std::string& source, const std::string& destination, std::string* reason, int* error = nullptr);

// The same copy to the new file `name` inside the open folder `folderFd`.
bool copyFileAt(const std::string& source, int folderFd, const std::string& name, std::string* reason,
    int* error = nullptr);

} // namespace pelamira
