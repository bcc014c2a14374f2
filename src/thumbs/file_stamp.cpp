/*
 * Turns one stat call into a size and a single nanosecond count; any failure gives the -1 stamp.
 */
#include "thumbs/file_stamp.h"

#include <sys/stat.h>

namespace pelamira {

FileStamp stampOf(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return { static_cast<long long>(st.st_size),
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec };
}

} // namespace pelamira
