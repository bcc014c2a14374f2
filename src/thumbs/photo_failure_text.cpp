/*
 * Adds an empty-file note to the wrong-format message when stat finds a regular file of zero
 * bytes; any other message is returned unchanged.
 */
#include "thumbs/photo_failure_text.h"

#include "formats/photo_file.h"
#include "platform/files.h"

#include <sys/stat.h>

namespace pelamira {

std::string photoFailureText(const std::string& path, const std::string& message)
{
    struct stat st { };
    if (message == kPhotoWrongFormat && isSystemPath(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size == 0)
        return message + "（這是 0 位元組的空檔案）";
    return message;
}

} // namespace pelamira
