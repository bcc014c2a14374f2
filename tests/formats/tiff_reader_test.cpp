#include "formats/tiff_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {
namespace {

// A TIFF structure written in either byte order: the header, then whatever the test puts.
class TiffBytes {
public:
    explicit TiffBytes(bool bigEndian)
        : bigEndian_(bigEndian)
    {
        bytes += bigEndian ? "MM" : "II";
        put16(42);
        put32(8);
    }
    void put16(unsigned v)
    {
        const char a = static_cast<char>(v >> 8), b = static_cast<char>(v & 0xFF);
        bytes += bigEndian_ ? std::string { a, b } : std::string { b, a };
    }
    void put32(std::uint32_t v)
    {
        put16(bigEndian_ ? v >> 16 : v & 0xFFFF);
        put16(bigEndian_ ? v & 0xFFFF : v >> 16);
    }
    // An entry whose four value bytes are `value` (as the type lays them out when they fit).
    void entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
    {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    }
    // An entry whose values fit in it and are written as they come (two SHORTs, four BYTEs).
    void inlineEntry(unsigned tag, unsigned type, std::uint32_t count, const std::string& values)
    {
        put16(tag);
        put16(type);
        put32(count);
        bytes += values + std::string(4 - values.size(), '\0');
    }
    std::string bytes;

private:
    bool bigEndian_;
};

// The reader over a buffer of exactly the structure's size, so a read past it is caught by the
// sanitizers.
struct Exact {
    explicit Exact(const std::string& bytes)
        : data(new unsigned char[bytes.size() + 1])
        , size(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::optional<TiffReader> open() const { return TiffReader::open(data.get(), size); }
    std::unique_ptr<unsigned char[]> data;
    std::size_t size;
};

std::vector<TiffEntry> entries(const TiffReader& tiff, std::uint64_t directory)
{
    std::vector<TiffEntry> all;
    tiff.forEachEntry(directory, [&](const TiffEntry& e) {
        all.push_back(e);
        return true;
    });
    return all;
}

TEST(TiffReaderTest, ReadsEveryKindOfValueInBothByteOrders)
{
    for (const bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TiffBytes t(bigEndian);
        // Directory at 8 with 11 entries, its link at 8 + 2 + 132 = 142, values from 146 on.
        t.put16(11);
        t.inlineEntry(0x0001, tiff::kByte, 3, "\x07\x08\x09");
        t.inlineEntry(0x0002, tiff::kAscii, 3, std::string("ab\0", 3));
        t.entry(0x0003, tiff::kAscii, 12, 146); // "Hello\0world\0" at 146
        t.entry(0x0004, tiff::kShort, 3, 158); // 3 SHORTs at 158
        t.entry(0x0005, tiff::kLong, 1, 0x01020304);
        t.entry(0x0006, tiff::kLong, 2, 164); // 2 LONGs at 164
        t.entry(0x0007, tiff::kRational, 2, 172); // 2 RATIONALs at 172
        t.entry(0x0008, tiff::kSignedRational, 1, 188); // at 188
        t.entry(0x0009, tiff::kSignedLong, 1, 0xFFFFFFFE);
        t.entry(0x000A, tiff::kIfd, 1, 196);
        t.entry(0x000B, 99, 1, 5); // a type of unknown size
        t.put32(196); // the next directory
        t.bytes += std::string("Hello\0world\0", 12);
        t.put16(1);
        t.put16(2);
        t.put16(65535);
        t.put32(70000);
        t.put32(0xFFFFFFFF);
        t.put32(1);
        t.put32(250);
        t.put32(28);
        t.put32(10);
        t.put32(static_cast<std::uint32_t>(-7));
        t.put32(3);
        ASSERT_EQ(t.bytes.size(), 196u);
        t.put16(1); // the second directory: one SSHORT of -2, no next one
        if (bigEndian)
            t.inlineEntry(0x0100, tiff::kSignedShort, 1, "\xFF\xFE");
        else
            t.inlineEntry(0x0100, tiff::kSignedShort, 1, "\xFE\xFF");
        t.put32(0);

        const Exact exact(t.bytes);
        const auto tiff = exact.open();
        ASSERT_TRUE(tiff);
        EXPECT_EQ(tiff->bigEndian(), bigEndian);
        ASSERT_EQ(tiff->firstDirectory(), 8u);
        const auto first = entries(*tiff, 8);
        ASSERT_EQ(first.size(), 11u);
        EXPECT_TRUE(tiff->wholeDirectory(8));
        EXPECT_EQ(tiff->nextDirectory(8), 196u);

        EXPECT_EQ(tiff->unsignedValue(first[0], 0), 7u);
        EXPECT_EQ(tiff->unsignedValue(first[0], 2), 9u);
        EXPECT_EQ(tiff->unsignedValue(first[0], 3), std::nullopt) << "past the count";
        EXPECT_EQ(tiff->ascii(first[1]), "ab");
        EXPECT_EQ(tiff->ascii(first[2]), "Hello") << "up to the first NUL";
        EXPECT_EQ(tiff->ascii(first[4]), std::nullopt) << "no text";
        EXPECT_EQ(tiff->unsignedValue(first[3], 0), 1u);
        EXPECT_EQ(tiff->unsignedValue(first[3], 2), 65535u);
        EXPECT_EQ(tiff->integerValue(first[3], 1), 2);
        EXPECT_EQ(tiff->unsignedValue(first[4]), 0x01020304u);
        EXPECT_EQ(tiff->unsignedValue(first[5], 0), 70000u);
        EXPECT_EQ(tiff->unsignedValue(first[5], 1), 0xFFFFFFFFu);
        EXPECT_EQ(tiff->rational(first[6], 0), (TiffRational { 1, 250 }));
        EXPECT_EQ(tiff->rational(first[6], 1), (TiffRational { 28, 10 }));
        EXPECT_EQ(tiff->rational(first[7]), (TiffRational { -7, 3 }));
        EXPECT_EQ(tiff->rational(first[4]), std::nullopt) << "a LONG is no fraction";
        EXPECT_EQ(tiff->integerValue(first[8]), -2);
        EXPECT_EQ(tiff->unsignedValue(first[8]), std::nullopt) << "signed";
        EXPECT_EQ(tiff->unsignedValue(first[9]), 196u);
        EXPECT_EQ(tiff->valuesAt(first[10]), std::nullopt);
        EXPECT_EQ(tiff->unsignedValue(first[10]), std::nullopt);

        const auto second = entries(*tiff, 196);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].tag, 0x0100u);
        EXPECT_EQ(tiff->integerValue(second[0]), -2);
        EXPECT_EQ(tiff->nextDirectory(196), 0u);
    }
}

TEST(TiffReaderTest, NothingOutsideTheStructureIsEverRead)
{
    TiffBytes t(false);
    t.put16(3);
    t.entry(0x0001, tiff::kLong, 2, 50); // values at 50..57: the last four bytes lie outside
    t.entry(0x0002, tiff::kAscii, 0xFFFFFFFF, 8); // a count beyond everything
    t.entry(0x0003, tiff::kRational, 1, 0xFFFFFFFC); // an offset that wraps
    t.put32(0xFFFF0000); // a next directory far outside
    t.put32(0x11223344);
    ASSERT_EQ(t.bytes.size(), 8u + 2 + 36 + 4 + 4);
    const Exact exact(t.bytes);
    const auto tiff = exact.open();
    ASSERT_TRUE(tiff);
    const auto all = entries(*tiff, 8);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(tiff->unsignedValue(all[0], 0), std::nullopt);
    EXPECT_EQ(tiff->ascii(all[1]), std::nullopt);
    EXPECT_EQ(tiff->rational(all[2]), std::nullopt);
    EXPECT_EQ(tiff->nextDirectory(8), 0xFFFF0000u);
    EXPECT_EQ(tiff->entryCount(0xFFFF0000u), std::nullopt);
    EXPECT_TRUE(entries(*tiff, 0xFFFFFFFFFFull).empty());

    // A directory that claims more entries than there are bytes: the whole ones are visited, its
    // link lies outside.
    std::string cut = t.bytes;
    cut[8] = 9;
    const Exact cutExact(cut);
    const auto cutTiff = cutExact.open();
    EXPECT_EQ(entries(*cutTiff, 8).size(), 3u);
    EXPECT_FALSE(cutTiff->wholeDirectory(8));
    EXPECT_EQ(cutTiff->nextDirectory(8), std::nullopt);
    EXPECT_EQ(cutTiff->entry(8, 3), std::nullopt);

    // A visit that stops.
    int visited = 0;
    tiff->forEachEntry(8, [&](const TiffEntry&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);
}

TEST(TiffReaderTest, OnlyATiffHeaderOpens)
{
    const std::string good = TiffBytes(true).bytes;
    EXPECT_TRUE(Exact(good).open());
    EXPECT_TRUE(Exact(TiffBytes(false).bytes).open());
    for (const std::string& bad : { std::string(), good.substr(0, 7), "MI" + good.substr(2),
             good.substr(0, 3) + '+' + good.substr(4), std::string("II\0\x2A\x08\0\0\0", 8) }) {
        EXPECT_FALSE(Exact(bad).open()) << bad;
    }
    EXPECT_FALSE(TiffReader::open(nullptr, 8));
}

} // namespace
} // namespace pelamira
