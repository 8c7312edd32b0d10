/*
 * Checks that StreamedResource compares equal only when the source path, offset and size all
 * match, and that its stream passes produce and accept one fixed stored form.
 * StreamedResourceBytes builds that form by hand, so each test can compare the writer's output
 * with it or feed known bytes to a reader. The tests cover a plain write-then-read round trip, a
 * byte-swapped read, and the type tree generator, whose tree the checked reader then reads against
 * in both byte orders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Sets the three fields directly, so the tests never go through a serialization pass to build
// their inputs.
StreamedResource MakeStreamedResource(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = source;
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}

// The stored form in the given byte order: length, characters, padding to 4,
// then the two 64-bit numbers.
dynamic_array<uint8_t> StreamedResourceBytes(const char* source, uint64_t offset, uint64_t size, bool bigEndian)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // Appends the low `width` bytes of value, most significant first when bigEndian: put(0x0102,
    // 4) gives 02 01 00 00 little-endian and 00 00 01 02 big-endian.
    auto put = [&](uint64_t value, int width) {
        for (int i = 0; i < width; i++)
        {
            const int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
            bytes.push_back(uint8_t(value >> shift));
        }
    };
    const size_t length = strlen(source);
    put(length, 4);
    for (size_t i = 0; i < length; i++)
        bytes.push_back(uint8_t(source[i]));
    // Padding counts from the start of the buffer: "Data/a.resource" gives 4 + 15 = 19 bytes and
    // one zero is added; "abcd" and "" are already at 8 and 4 bytes and get none.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    put(offset, 8);
    put(size, 8);
    return bytes;
}

TEST(StreamedResource, EqualWhenSourceOffsetAndSizeAllAgree)
{
    const StreamedResource base = MakeStreamedResource("Data/a.resource", 16, 32);
    EXPECT_TRUE(base == MakeStreamedResource("Data/a.resource", 16, 32));
    EXPECT_FALSE(base != MakeStreamedResource("Data/a.resource", 16, 32));
    // Each variant differs from base in exactly one field. The last one is a prefix of the path,
    // so matching only a prefix must not count as equal.
    const StreamedResource others[] = {
        MakeStreamedResource("Data/b.resource", 16, 32),
        MakeStreamedResource("Data/a.resource", 17, 32),
        MakeStreamedResource("Data/a.resource", 16, 33),
        MakeStreamedResource("Data/a.resourc", 16, 32),
    };
    for (const StreamedResource& other : others)
        EXPECT_TRUE(base != other) << other.m_Source.c_str() << " " << other.m_Offset << " " << other.m_Size;
    // A default-constructed resource must equal an empty path with a zero offset and size.
    EXPECT_TRUE(StreamedResource() == MakeStreamedResource("", 0, 0));
}

TEST(StreamedResource, StreamPassesWriteTheStoredFormAndReadItBack)
{
    // The first case uses values wider than 32 bits, so any truncation would show. The empty path
    // has no characters and no padding. "abcd" ends exactly on a 4-byte boundary.
    const StreamedResource cases[] = {
        MakeStreamedResource("Data/sharedassets0.resource", 0x0102030405060708ULL, 0xFFFFFFFF00000001ULL),
        MakeStreamedResource("", 0, 0),
        MakeStreamedResource("abcd", 4, 5),
    };
    for (const StreamedResource& original : cases)
    {
        StreamedResource written = original;
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&sink);
        writer.Transfer(written, "m_Resource");
        // Finish must succeed before bytes holds the complete output; an ASSERT failure ends the
        // test here.
        ASSERT_TRUE(writer.GetCachedWriter().Finish());

        const dynamic_array<uint8_t> expected = StreamedResourceBytes(original.m_Source.c_str(), original.m_Offset, original.m_Size, false);
        ASSERT_EQ(expected.size(), bytes.size()) << original.m_Source.c_str();
        EXPECT_EQ(0, memcmp(expected.data(), bytes.data(), bytes.size())) << original.m_Source.c_str();

        // The reader starts from non-default values, so a field the read leaves untouched makes
        // the final comparison fail.
        StreamedResource read = MakeStreamedResource("stale", 9, 9);
        MemoryCacheReader source(bytes);
        StreamReader reader(kNoTransferInstructionFlags, kMemSerialization);
        reader.GetCachedReader().Open(&source, 0, bytes.size());
        reader.Transfer(read, "m_Resource");
        // Close is expected to report the full byte count, so the read must consume the whole
        // stored form and nothing more.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
        EXPECT_TRUE(read == original) << original.m_Source.c_str();
    }
}

TEST(StreamedResource, SwappedDataSwapsOffsetAndSizeAsWholeValues)
{
    // All eight bytes of the offset differ, and the size's two 32-bit halves differ, so swapping
    // the halves separately (which gives 0x0000000200000001) would not pass as a whole-value swap.
    dynamic_array<uint8_t> bytes = StreamedResourceBytes("level0.resS", 0x1122334455667788ULL, 0x0000000100000002ULL, true);
    StreamedResource read;
    MemoryCacheReader source(bytes);
    SwappedStreamReader reader(kSwapEndianess, kMemSerialization);
    reader.GetCachedReader().Open(&source, 0, bytes.size());
    reader.Transfer(read, "m_Resource");
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
    EXPECT_TRUE(read == MakeStreamedResource("level0.resS", 0x1122334455667788ULL, 0x0000000100000002ULL));
}

TEST(StreamedResource, TypeTreeDescribesThreeFieldsAndChecksReadsAgainstIt)
{
    StreamedResource resource;
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    // The tree is generated from a default resource; its layout does not depend on the field
    // values.
    generator.Transfer(resource, "m_Resource");

    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("StreamedResource", root.Type());
    // A byte size of -1 marks a variable-size field (the string and its array); the count takes 4
    // bytes, each char 1, each UInt64 8.
    const struct
    {
        const char* path;
        const char* type;
        int32_t byteSize;
    } fields[] = {
        { "m_Source", "string", -1 },
        { "m_Source.Array", "Array", -1 },
        { "m_Source.Array.size", "int", 4 },
        { "m_Source.Array.data", "char", 1 },
        { "m_Offset", "UInt64", 8 },
        { "m_Size", "UInt64", 8 },
    };
    for (const auto& field : fields)
    {
        const TypeTreeIterator node = root.FindChildByPath(field.path);
        ASSERT_FALSE(node.IsNull()) << field.path;
        EXPECT_STREQ(field.type, node.Type()) << field.path;
        EXPECT_EQ(field.byteSize, node.GetNode()->m_ByteSize) << field.path;
    }
    // The first and last children fix the visit order: the path first, the size last.
    EXPECT_STREQ("m_Source", root.FirstChild().Name());
    EXPECT_STREQ("m_Size", root.FirstChild().LastSibling().Name());

    // Checked reads of both byte orders against that tree.
    const StreamedResource expected = MakeStreamedResource("Data/music.resource", 0x0A0B0C0D0E0F1011ULL, 77);
    // false reads little-endian bytes with options 0; true reads big-endian bytes with
    // kSwapEndianess set.
    for (bool swapped : { false, true })
    {
        dynamic_array<uint8_t> bytes = StreamedResourceBytes(expected.m_Source.c_str(), expected.m_Offset, expected.m_Size, swapped);
        MemoryCacheReader source(bytes);
        const uint32_t options = swapped ? uint32_t(kSwapEndianess) : 0u;
        SafeTypeTreeReader reader(options);
        // The read is checked against the generated tree's root, so the stored names and types
        // must match what the generator recorded.
        reader.BeginReadObject(options, kMemSerialization, tree.Root(), &source, 0, bytes.size());
        StreamedResource read;
        reader.Transfer(read, "m_Resource");
        reader.EndReadObject();
        EXPECT_TRUE(read == expected) << "swapped " << swapped << ": " << read.m_Source.c_str() << " " << read.m_Offset << " " << read.m_Size;
    }
}
}
