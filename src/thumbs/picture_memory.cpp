#include "thumbs/picture_memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace pelamira {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a picture takes the heap as any other: a huge page would be mostly empty.
constexpr std::size_t kOwnMappingBytes = std::size_t(4) << 20;

struct Mapping {
    void* base;
    std::size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
}

QImage mappedPicture(int width, int height, std::size_t bytes)
{
    auto* mapping = new (std::nothrow) Mapping { nullptr, bytes + kHugePage };
    if (!mapping)
        return {};
    // A huge page more than needed, so that the picture can begin on a huge page's boundary.
    void* base = ::mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        delete mapping;
        return {};
    }
    mapping->base = base;
    const auto start = (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    auto* bits = reinterpret_cast<uchar*>(start);
    ::madvise(bits, bytes, MADV_HUGEPAGE); // a hint: without huge pages the picture still works
    QImage picture(bits, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGB32, unmap, mapping);
    if (picture.isNull())
        unmap(mapping);
    return picture;
}

#endif

} // namespace

QImage newPicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes >= kOwnMappingBytes)
        return mappedPicture(width, height, bytes);
#endif
    return QImage(width, height, QImage::Format_RGB32);
}

} // namespace pelamira
