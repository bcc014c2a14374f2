#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelamira {

// The photos of one page of the grid: the page starts at photo `start` (PageStart) and the grid
// has colCount x rowCount cells. Cell (col, row) shows photo colCount * row + start + col when
// that index lies within the photo list.
class Page {
public:
    Page(std::int32_t start, int colCount, int rowCount);

    std::int32_t start() const { return start_; }
    int colCount() const { return colCount_; }
    int rowCount() const { return rowCount_; }
    int perPage() const { return colCount_ * rowCount_; }

    // Photo index of a cell; computed wide, so a page near the end of the int range cannot wrap.
    long long photoIndex(int col, int row) const;
    // The cell's position on the page (the photo index less start).
    int slotIndex(int col, int row) const { return colCount_ * row + col; }
    // True when the cell shows one of `photoCount` photos.
    bool showsPhoto(int col, int row, std::size_t photoCount) const;
    // The cell that shows the photo, when it is on this page.
    bool cellOf(long long photoIndex, int& col, int& row) const;

    // The photos on the page: [first, end), cut to the photo list (empty when the page shows none).
    long long first(std::size_t photoCount) const;
    long long end(std::size_t photoCount) const;

    // Whether a page lies before or after this one (the page buttons' tests).
    bool hasPrevious() const;
    bool hasNext(std::size_t photoCount) const;
    // The page one page before or after (direction -1 or +1).
    Page moved(int direction) const;

    // 1-based page number: start / perPage, truncated, plus 1.
    long long number() const;
    // Pages needed for the photos: the quotient rounded up; 0 for no photos.
    static long long total(std::size_t photoCount, int perPage);
    // "頁次 <number> / <total>".
    std::string label(std::size_t photoCount) const;

private:
    std::int32_t start_;
    int colCount_;
    int rowCount_;
};

} // namespace pelamira
