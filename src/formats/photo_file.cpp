#include "formats/photo_file.h"

#include "platform/app_error.h"

#include <cerrno>

namespace pelamira {

RegularFile openPhotoFile(const std::string& path)
{
    // Never blocks: a FIFO named like a photo is opened without waiting and refused.
    RegularFile file = openRegularFile(path, Links::Follow);
    if (!file) {
        if (file.error == ENOENT || file.error == ENOTDIR)
            throw AppError(formatMessage(kPhotoNotFound, path));
        throw AppError(formatMessage(kPhotoCannotOpen, path));
    }
    return file;
}

} // namespace pelamira
