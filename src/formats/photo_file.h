#pragma once

#include "platform/regular_file.h"

#include <string>

namespace pelamira {

// The reasons a photo's file is refused, in the words the program has always used for them.
inline constexpr char kPhotoNotFound[] = "File \"%s\" does not exist";
inline constexpr char kPhotoCannotOpen[] = "Unable to open file \"%s\"";
inline constexpr char kPhotoWrongFormat[] = "Wrong image format";
inline constexpr char kPhotoBroken[] = "JPEG error";

// Opens a photo's file (a JPEG or a camera's raw file; a link the user made is followed) without
// ever blocking, or throws AppError "File "%s" does not exist" when nothing is there and
// "Unable to open file "%s"" for anything else (no permission, no regular file).
RegularFile openPhotoFile(const std::string& path);

} // namespace pelamira
