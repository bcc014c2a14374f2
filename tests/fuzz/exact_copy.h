#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pelamira::fuzz {

// The prefix and the input in a buffer of exactly their size, so that AddressSanitizer sees any
// read past its end.
inline std::unique_ptr<unsigned char[]> exactCopy(
    const std::uint8_t* data, std::size_t size, const char* prefix = "", std::size_t prefixSize = 0)
{
    const std::size_t total = prefixSize + size;
    std::unique_ptr<unsigned char[]> exact(new unsigned char[total == 0 ? 1 : total]);
    if (prefixSize > 0)
        std::memcpy(exact.get(), prefix, prefixSize);
    if (size > 0)
        std::memcpy(exact.get() + prefixSize, data, size);
    return exact;
}

} // namespace pelamira::fuzz
