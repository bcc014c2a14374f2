/*
 * Lines sit in shared blocks of 1024, and a block is copied only when it is to be written while
 * another list holds it. Each block but the last is full, so a shift and a mask find a line. set,
 * push_back and pop_back reach the block through ownBlock, which keeps other holders' lines
 * unchanged.
 */
#include "photos/select_lines.h"

#include <atomic>

namespace pelamira {

SelectLines::SelectLines(std::vector<std::string> lines)
{
    blocks_.reserve((lines.size() + kBlockSize - 1) / kBlockSize);
    for (std::size_t start = 0; start < lines.size(); start += kBlockSize) {
        const std::size_t end = std::min(lines.size(), start + kBlockSize);
        auto block = std::make_shared<Block>();
        block->reserve(kBlockSize);
        for (std::size_t i = start; i < end; ++i)
            block->push_back(std::move(lines[i]));
        blocks_.push_back(std::move(block));
    }
    size_ = lines.size();
}

SelectLines::Block& SelectLines::ownBlock(std::size_t block)
{
    std::shared_ptr<Block>& held = blocks_[block];
    if (held.use_count() != 1) {
        auto copy = std::make_shared<Block>();
        // Reserved before the assignment, so that lines added to the copy later find room without
        // moving the others.
        copy->reserve(kBlockSize);
        *copy = *held;
        held = std::move(copy);
    } else {
        // The last other holder (a save on another thread) has let go: what it read comes before
        // what is written now.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *held;
}

void SelectLines::set(std::size_t i, std::string line)
{
    ownBlock(i >> kBlockShift)[i & (kBlockSize - 1)] = std::move(line);
}

void SelectLines::push_back(std::string line)
{
    // A multiple of the block size means that there is no block yet or that the last one is full.
    if ((size_ & (kBlockSize - 1)) == 0) {
        auto block = std::make_shared<Block>();
        block->reserve(kBlockSize);
        blocks_.push_back(std::move(block));
    }
    ownBlock(blocks_.size() - 1).push_back(std::move(line));
    ++size_;
}

void SelectLines::pop_back()
{
    // The list must not be empty here.
    ownBlock(blocks_.size() - 1).pop_back();
    --size_;
    // An emptied block has to go: push_back would otherwise begin another one behind it, and the
    // new line would be looked up in the empty block.
    if ((size_ & (kBlockSize - 1)) == 0)
        blocks_.pop_back();
}

void SelectLines::clear()
{
    blocks_.clear();
    size_ = 0;
}

std::vector<std::string> SelectLines::toVector() const
{
    std::vector<std::string> lines;
    lines.reserve(size_);
    for (const auto& block : blocks_)
        lines.insert(lines.end(), block->begin(), block->end());
    return lines;
}

std::size_t SelectLines::blocksSharedWith(const SelectLines& other) const
{
    std::size_t shared = 0;
    for (std::size_t k = 0; k < blocks_.size() && k < other.blocks_.size(); ++k)
        shared += blocks_[k] == other.blocks_[k] ? 1 : 0;
    return shared;
}

bool operator==(const SelectLines& a, const SelectLines& b)
{
    if (a.size_ != b.size_)
        return false;
    // Equal sizes mean equally cut blocks, so comparing them pairwise is enough; the contents are
    // read only where the pointers differ.
    for (std::size_t k = 0; k < a.blocks_.size(); ++k)
        if (a.blocks_[k] != b.blocks_[k] && *a.blocks_[k] != *b.blocks_[k])
            return false;
    return true;
}

bool operator==(const SelectLines& a, const std::vector<std::string>& b)
{
    if (a.size_ != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace pelamira
