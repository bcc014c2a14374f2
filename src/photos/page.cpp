/*
 * Arithmetic between the cells of a grid page and the positions of the photo list. A page holds
 * just its start and the grid's shape; the photo count comes in with each question. No method
 * changes the page: moved returns a new one.
 */
#include "photos/page.h"

#include <algorithm>

namespace pelamira {

Page::Page(std::int32_t start, int colCount, int rowCount)
    : start_(start)
    , colCount_(colCount)
    , rowCount_(rowCount)
{
}

long long Page::photoIndex(int col, int row) const
{
    return static_cast<long long>(colCount_) * row + start_ + col;
}

bool Page::showsPhoto(int col, int row, std::size_t photoCount) const
{
    const long long index = photoIndex(col, row);
    return index >= 0 && index < static_cast<long long>(photoCount);
}

bool Page::cellOf(long long photoIndex, int& col, int& row) const
{
    const long long offset = photoIndex - start_;
    // The column test also guards the divisions below. With start 24 and 4 columns, photo 30 has
    // offset 6 and so column 2, row 1. On false, col and row stay untouched.
    if (colCount_ <= 0 || offset < 0 || offset >= perPage())
        return false;
    col = static_cast<int>(offset % colCount_);
    row = static_cast<int>(offset / colCount_);
    return true;
}

long long Page::first(std::size_t photoCount) const
{
    return std::clamp<long long>(start_, 0, static_cast<long long>(photoCount));
}

long long Page::end(std::size_t photoCount) const
{
    // first() as the lower bound keeps the range from turning inside out: with 35 photos and 12
    // per page, start 30 ends at 35, and start 40 gives the empty [35, 35).
    return std::clamp<long long>(
        static_cast<long long>(start_) + perPage(), first(photoCount), static_cast<long long>(photoCount));
}

bool Page::hasPrevious() const
{
    return static_cast<long long>(start_) - perPage() >= 0;
}

bool Page::hasNext(std::size_t photoCount) const
{
    // The count is made signed before the subtraction, so that no photos give -1 instead of
    // wrapping round.
    return static_cast<long long>(start_) + perPage() <= static_cast<long long>(photoCount) - 1;
}

Page Page::moved(int direction) const
{
    return Page(static_cast<std::int32_t>(start_ + direction * perPage()), colCount_, rowCount_);
}

long long Page::number() const
{
    if (perPage() <= 0)
        return 1;
    return static_cast<long long>(start_) / perPage() + 1;
}

long long Page::total(std::size_t photoCount, int perPage)
{
    if (perPage <= 0)
        return 0;
    const auto per = static_cast<std::size_t>(perPage);
    return static_cast<long long>((photoCount + per - 1) / per);
}

std::string Page::label(std::size_t photoCount) const
{
    return "頁次 " + std::to_string(number()) + " / " + std::to_string(total(photoCount, perPage()));
}

} // namespace pelamira
