#pragma once

#include <QtGlobal>

#include <cstdio>
#include <jpeglib.h>

namespace pelamira {

// The libjpeg output space whose four bytes per pixel are a QImage::Format_RGB32 word (0xffRRGGBB
// in native byte order), padding byte set to 0xff: decoded rows go into the image as they are.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
inline constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX;
#else
inline constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

} // namespace pelamira
