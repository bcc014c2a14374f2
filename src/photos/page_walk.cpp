#include "photos/page_walk.h"

#include <algorithm>

namespace pelamira {

std::optional<PageWalk::Target> PageWalk::step(
    const Page& page, std::size_t photoCount, int col, int row, Key key)
{
    if (photoCount == 0 || page.perPage() <= 0)
        return std::nullopt;
    const int lastCol = page.colCount() - 1;
    const int lastRow = page.rowCount() - 1;
    const long long lastPhoto = static_cast<long long>(photoCount) - 1;
    const long long here = page.photoIndex(col, row);
    const bool hasNext = page.hasNext(photoCount);
    const bool hasPrevious = page.hasPrevious();
    const std::int32_t next = hasNext ? page.moved(+1).start() : 0;
    const std::int32_t previous = hasPrevious ? page.moved(-1).start() : 0;

    // The cell of a photo on the page starting at `start`; a photo past the last one gives the
    // last one's cell.
    const auto photoOn = [&](std::int32_t start, long long index) -> std::optional<Target> {
        const Page target(start, page.colCount(), page.rowCount());
        int c = 0;
        int r = 0;
        if (!target.cellOf(std::min(index, lastPhoto), c, r))
            return std::nullopt;
        return Target { start, c, r };
    };
    const auto cellOn = [&](std::int32_t start, int c, int r) {
        return photoOn(start, Page(start, page.colCount(), page.rowCount()).photoIndex(c, r));
    };

    std::optional<Target> target;
    switch (key) {
    case Key::Right:
        // On to the next photo: the start of the next row, or of the next page.
        if (here + 1 > lastPhoto)
            return std::nullopt;
        if (row < lastRow)
            target = cellOn(page.start(), 0, row + 1);
        else if (hasNext)
            target = cellOn(next, 0, 0);
        break;
    case Key::Left:
        // Back to the photo before: the end of the row above (from past the last photo, the last
        // photo), or of the previous page.
        if (row > 0)
            target = photoOn(page.start(), here - 1);
        else if (hasPrevious)
            target = cellOn(previous, lastCol, lastRow);
        break;
    case Key::Down:
        if (hasNext)
            target = cellOn(next, col, 0);
        break;
    case Key::Up:
        if (hasPrevious)
            target = cellOn(previous, col, lastRow);
        break;
    case Key::PageDown:
        if (hasNext)
            target = cellOn(next, col, row);
        break;
    case Key::PageUp:
        if (hasPrevious)
            target = cellOn(previous, col, row);
        break;
    case Key::FirstPhoto:
        target = photoOn(0, 0);
        break;
    case Key::LastPhoto: {
        // The page that the next-page button reaches, however many presses away.
        const long long offset = lastPhoto - page.start();
        const long long pages = offset / page.perPage() - (offset % page.perPage() < 0 ? 1 : 0);
        const auto start
            = static_cast<std::int32_t>(std::max<long long>(0, page.start() + pages * page.perPage()));
        target = photoOn(start, lastPhoto);
        break;
    }
    }
    if (target && target->start == page.start() && target->col == col && target->row == row)
        return std::nullopt;
    return target;
}

} // namespace pelamira
