#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pelamira {

// The lines of a selection, held in blocks that copies share until one of them changes a block:
// a copy of a list of millions of lines (the one a save writes on another thread, the one kept to
// tell what is unsaved) costs a pointer per block, and a change after it copies one block. Two
// lists that share blocks compare equal over those blocks without reading them.
//
// A copy may be read on another thread while the original is changed on its own: a block is only
// ever written by a list that holds it alone.
class SelectLines {
public:
    static constexpr std::size_t kBlockShift = 10;
    static constexpr std::size_t kBlockSize = std::size_t { 1 } << kBlockShift;

    SelectLines() = default;
    explicit SelectLines(std::vector<std::string> lines);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string& operator[](std::size_t i) const
    {
        return (*blocks_[i >> kBlockShift])[i & (kBlockSize - 1)];
    }
    const std::string& back() const { return (*this)[size_ - 1]; }

    // Line i becomes `line`.
    void set(std::size_t i, std::string line);
    void push_back(std::string line);
    void pop_back();
    void clear();

    std::vector<std::string> toVector() const;
    // How many blocks the lines are held in, and how many of them the other list holds too at the
    // same place (all of them for a copy not changed since).
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t blocksSharedWith(const SelectLines& other) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        const_iterator(const SelectLines* lines, std::size_t at)
            : lines_(lines)
            , at_(at)
        {
        }
        reference operator*() const { return (*lines_)[at_]; }
        pointer operator->() const { return &(*lines_)[at_]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        const SelectLines* lines_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = std::size_t;

    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size_ }; }

    friend bool operator==(const SelectLines& a, const SelectLines& b);
    friend bool operator==(const SelectLines& a, const std::vector<std::string>& b);

private:
    using Block = std::vector<std::string>;
    // The block of line i, for writing: copied first when another list shares it.
    Block& ownBlock(std::size_t block);

    std::vector<std::shared_ptr<Block>> blocks_;
    std::size_t size_ = 0;
};

} // namespace pelamira
