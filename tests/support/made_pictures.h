#pragma once

#include <QImage>
#include <QSize>

#include <string>

namespace pelamira::test {

// A scene with hard edges on a mid-grey ground: blocks, discs and lines of dark and light grey
// (`contrast` levels apart from each other), a fine checked patch, and a little noise everywhere
// (as a sensor's), so that a flat part is not perfectly flat. Made the same for the same size.
QImage sharpScene(QSize size, int contrast = 160);

// The picture blurred by a Gaussian of `sigma` pixels (edges held at the border): a frame out of
// focus, or shaken.
QImage gaussianBlurred(const QImage& picture, double sigma);

// The picture as a baseline JPEG of the quality.
std::string jpegOf(const QImage& picture, int quality = 95);

} // namespace pelamira::test
