#pragma once

#include <QImage>
#include <QSize>

#include <string>

namespace pelamira {

// The camera's own small JPEG of a photo (CameraHeader::thumbnail) as a picture to show until the
// photo is decoded: RGB32, in the photo's stored orientation, with the black bands that cameras
// add to fit their 4:3 (or other) thumbnail format cut away, so that it has the proportions of
// `photo` (the stored size). Null when the bytes are no sound JPEG (any decoder warning: data cut
// short, damaged entropy data), when their picture is larger than kMaxStandInSide on a side, or
// when it has no colour model libjpeg turns into RGB.
QImage cameraStandIn(const std::string& jpeg, QSize photo);

// The part of a camera thumbnail that shows the photo: the whole thumbnail, or (when dark bands
// fill its sides beyond the photo's proportions) the middle part in those proportions.
QRect standInContent(const QImage& thumbnail, QSize photo);

constexpr int kMaxStandInSide = 1024;

} // namespace pelamira
