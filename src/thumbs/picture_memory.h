#pragma once

#include <QImage>

namespace pelamira {

// An RGB32 picture for a decoder to write into. A large one (a photo for the view: 13 MB at 3/8 of
// 24 MP) lives in memory mapped for it alone, in huge pages where the system offers them: written
// for the first time in 4 KiB pages, such a picture costs thousands of page faults, a tenth of its
// decode. Null when the memory cannot be had.
QImage newPicture(int width, int height);

} // namespace pelamira
