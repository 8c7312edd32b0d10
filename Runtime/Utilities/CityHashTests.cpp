#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Utilities/CityHash.h"

namespace
{
// The published test data: a megabyte from the algorithm's own generator,
// row i hashing the i bytes at offset i * i.
const std::vector<uint8_t>& PublishedTestData()
{
    static std::vector<uint8_t> data;
    if (data.empty())
    {
        const uint64_t k0 = 0xc3a5c85c97cb3127ull;
        data.resize(1u << 20);
        uint64_t a = 9, b = 777;
        for (size_t i = 0; i < data.size(); ++i)
        {
            a += b;
            b += a;
            a = (a ^ (a >> 41)) * k0;
            b = (b ^ (b >> 41)) * k0 + i;
            data[i] = uint8_t(b >> 37);
        }
    }
    return data;
}

struct Row
{
    int index;
    uint64_t hash, withSeed, withSeeds;
};

void ExpectRows(const Row* rows, size_t count)
{
    // CityHash64, CityHash64WithSeed(1234567), CityHash64WithSeeds(1234567, k0).
    const std::vector<uint8_t>& data = PublishedTestData();
    for (size_t r = 0; r < count; ++r)
    {
        const Row& row = rows[r];
        const uint8_t* s = data.data() + row.index * row.index;
        EXPECT_EQ(row.hash, CityHash64(s, size_t(row.index))) << "row " << row.index;
        EXPECT_EQ(row.withSeed, CityHash64WithSeed(s, size_t(row.index), 1234567)) << "row " << row.index;
        EXPECT_EQ(row.withSeeds, CityHash64WithSeeds(s, size_t(row.index), 1234567, 0xc3a5c85c97cb3127ull)) << "row " << row.index;
    }
}

TEST(CityHashTest, PublishedVectorsOfShortInputsMatch)
{
    const Row rows[] = {
        { 0, 0x9ae16a3b2f90404full, 0x75106db890237a4aull, 0x3feac5f636039766ull },
        { 1, 0x541150e87f415e96ull, 0x1aef0d24b3148a1aull, 0xbacc300e1e82345aull },
        { 2, 0x0f3786a4b25827c1ull, 0x34ee1a2bf767bd1cull, 0x2f15ca2ebfb631f2ull },
        { 3, 0xef923a7a1af78eabull, 0x79163b1e1e9a9b18ull, 0xdf3b2aca6e1e4a30ull },
        { 4, 0x11df592596f41d88ull, 0x843ec0bce9042f9cull, 0xcce2ea1e08b1eb30ull },
    };
    ExpectRows(rows, sizeof(rows) / sizeof(rows[0]));
}

TEST(CityHashTest, LongerInputsKeepTheirPinnedHashes)
{
    // Pinned from this implementation, not taken from the published table:
    // they catch any change in the 8-, 16- and 17-byte branches.
    const Row rows[] = {
        { 8, 0xa0f10149a0e538d6ull, 0x69d008c20f87419full, 0x41b36376185b3e9eull },
        { 16, 0x03ead5f21d344056ull, 0xfb6420393cfb05c3ull, 0x407932394cbbd303ull },
        { 17, 0x6abbfde37ee03b5bull, 0x83febf188d2cc113ull, 0xcda7b62d94d5b8eeull },
    };
    ExpectRows(rows, sizeof(rows) / sizeof(rows[0]));
}

TEST(CityHashTest, EveryLengthBranchIsStableAndReadsOnlyItsBytes)
{
    // One length per branch (0-16, 17-32, 33-64, the 64-byte loop): the bytes
    // beyond the length never change the hash, and every byte inside does.
    const std::vector<uint8_t>& data = PublishedTestData();
    for (size_t length : { size_t(7), size_t(24), size_t(50), size_t(64), size_t(65), size_t(200) })
    {
        std::vector<uint8_t> copy(data.begin(), data.begin() + long(length) + 8);
        const uint64_t original = CityHash64(copy.data(), length);
        copy[length] ^= 0xff;
        EXPECT_EQ(original, CityHash64(copy.data(), length)) << length;
        for (size_t i = 0; i < length; ++i)
        {
            copy[i] ^= 1;
            EXPECT_NE(original, CityHash64(copy.data(), length)) << length << " byte " << i;
            copy[i] ^= 1;
        }
    }
}
}
