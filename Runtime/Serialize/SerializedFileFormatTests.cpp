/*
 * Checks that the serialized-file reader accepts or refuses files as the format's rules require,
 * and that the writer produces the layout the reader expects. TestBytes builds byte layouts by
 * hand, FillTestRecords builds metadata records holding only the fields a given version stores,
 * and ReadTestFile reads the way the file reader does: the header first, then the metadata block
 * at the position the header gives. Most tests write records with WriteSerializedFile, or with
 * WriteSerializedFileMetadata followed by WriteSerializedFileLayout, sometimes damage the bytes,
 * read them back, and compare the result, the refusal reason and the parsed records.
 */
#include "Runtime/Serialize/SerializedFileFormat.h"

#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeWrite.h"

namespace
{
// Hand-made bytes, so the reader is checked against a layout written
// independently of the writer.
class TestBytes
{
public:
    // bigEndian sets the byte order of every number wider than a byte that is appended later; U8,
    // Str and Fill append the same bytes in either order.
    explicit TestBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    TestBytes& U8(uint8_t value) { m_Bytes.push_back(value); return *this; }
    TestBytes& U16(uint16_t value) { return Number(value, 2); }
    TestBytes& U32(uint32_t value) { return Number(value, 4); }
    TestBytes& U64(uint64_t value) { return Number(value, 8); }
    // Appends the text together with its terminating NUL, so Str("") adds exactly one zero byte
    // and Str("abc") adds four.
    TestBytes& Str(const char* text) { m_Bytes.insert(m_Bytes.end(), text, text + strlen(text) + 1); return *this; }
    TestBytes& Fill(size_t count, uint8_t value) { m_Bytes.insert(m_Bytes.end(), count, value); return *this; }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }

private:
    // Appends the low width bytes of value. Byte i is shifted by 8*i in little-endian order or by
    // 8*(width-1-i) in big-endian order, so U16(0x1234) gives 34 12 in the first case and 12 34 in
    // the second.
    TestBytes& Number(uint64_t value, int width)
    {
        for (int i = 0; i < width; i++)
            m_Bytes.push_back(uint8_t(value >> (8 * (m_BigEndian ? width - 1 - i : i))));
        return *this;
    }

    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

// Overwrites four bytes at offset with value, most significant byte first, without checking
// bounds, so offset+4 must not exceed the array size. The acceptance cases use it to patch header
// fields: metadata size at 0, file size at 4, format version at 8 and data offset at 12, with the
// byte order flag at 16.
void PutBigEndian32(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

// A root named "Base" of the given type with one "int" child "m_Value".
TypeTree* MakeTestTree(const char* className)
{
    // The caller receives the new tree and stores it in a type entry's typeTree.
    TypeTree* tree = MIRUX_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    const uint32_t type = tree->InternString(className);
    const uint32_t name = tree->InternString("Base");
    // Adds node 1 under the root (node 0). References into Nodes() are taken only after this call,
    // so no reference is held across the step that adds a node.
    const size_t child = tree->AddChildNode(0);
    TypeTreeNode& value = tree->Nodes()[child];
    value.m_TypeStrOffset = tree->InternString("int");
    value.m_NameStrOffset = tree->InternString("m_Value");
    value.m_ByteSize = 4;
    value.m_Index = 1;
    // The child is flagged for alignment; the version 8 test expects the same flag back on the
    // child it reads.
    value.m_MetaFlag = kAlignBytesFlag;
    TypeTreeNode& root = tree->Nodes()[0];
    root.m_TypeStrOffset = type;
    root.m_NameStrOffset = name;
    root.m_ByteSize = 4;
    root.m_Index = 0;
    return tree;
}

// Fills byte i with seed+i, wrapping modulo 256, so different seeds give hashes that differ in
// every byte: seed 0x40 gives 40 41 … 4F, and seed 0x60 gives 60 … 6F.
Hash128 MakeTestHash(uint8_t seed)
{
    Hash128 hash;
    for (int i = 0; i < 16; i++)
        hash.bytes[i] = uint8_t(seed + i);
    return hash;
}

// Two types (class 1, and 114 with a script), three objects whose entries
// need alignment from version 14, a script reference and an external file;
// each field only where the version stores it. The last object ends at the
// end of the object data.
void FillTestRecords(uint32_t version, uint8_t byteOrder, SerializedFileMetadata& metadata, dynamic_array<uint8_t>& objectData)
{
    // Clear lets the same metadata be filled again, as the refusal test does three times, without
    // keeping records from the earlier fill.
    metadata.Clear();
    metadata.byteOrder = byteOrder;
    metadata.hasTypeTrees = true;
    if (version >= 7)
        metadata.engineVersion = "2017.2.0f3";

    // classIDs maps a type index to its class ID: index 0 holds class 1 and index 1 holds the
    // MonoBehaviour class.
    const int32_t classIDs[2] = { 1, int32_t(kSerializedFileMonoBehaviourClassID) };
    metadata.types.resize(2);
    for (int i = 0; i < 2; i++)
    {
        SerializedFileTypeEntry& type = metadata.types[i];
        type.classID = classIDs[i];
        type.typeTree = MakeTestTree(i == 0 ? "GameObject" : "MonoBehaviour");
        // Each field of a type is set only from the version that stores it, so a round trip
        // compares only fields the writer actually wrote: the type hash from 13, the script ID on
        // the script type from 13, the stripped flag from 16 and the type's script index from 17.
        if (version >= 13)
            type.typeHash = MakeTestHash(uint8_t(0x40 + 0x20 * i));
        if (version >= 13 && i == 1)
            type.scriptID = MakeTestHash(0xA0);
        if (version >= 16 && i == 0)
            type.isStripped = 1;
        if (version >= 17 && i == 1)
            type.scriptTypeIndex = 0;
    }

    // -7 checks that a negative identifier keeps its sign. From version 14 the third identifier,
    // 0x123456789, needs 33 bits and so checks the 64-bit field; older versions use 2.
    const int64_t identifiers[3] = { -7, 1, version >= 14 ? 0x123456789LL : 2 };
    const uint32_t sizes[3] = { 5, 7, 4 };
    const int types[3] = { 0, 1, 0 };
    // Below version 9 an object's byteStart counts from the start of the file, so the header size
    // is added. From 9 it counts from the data offset. With header size H, version 8 objects
    // therefore start at H, H+5 and H+12.
    const uint32_t base = version >= 9 ? 0u : uint32_t(kSerializedFileHeaderSize);
    uint32_t start = 0;
    for (int i = 0; i < 3; i++)
    {
        SerializedFileObjectEntry object;
        object.localIdentifier = identifiers[i];
        object.byteStart = base + start;
        object.byteSize = sizes[i];
        object.typeIndex = types[i];
        // From version 16 an object names its type by index (0 or 1). Below 16 it uses the class
        // ID of that type, 1 or the MonoBehaviour ID.
        object.typeID = version >= 16 ? uint32_t(types[i]) : uint32_t(classIDs[types[i]]);
        if (version <= 15)
            object.classID = classIDs[types[i]];
        // Objects carry their own script index only in versions 11 to 16, and only the object of
        // the script type gets index 0; the stripped flag on an object exists only in 15 and 16.
        if (version >= 11 && version <= 16 && types[i] == 1)
            object.scriptTypeIndex = 0;
        if ((version == 15 || version == 16) && i == 2)
            object.isStripped = 1;
        metadata.objects.push_back(object);
        start += sizes[i];
    }
    // The data is 5+7+4 = 16 bytes, so the last object ends exactly at the end of the data. Byte i
    // holds i*7 modulo 256, which makes neighbouring bytes differ, so a shifted object offset
    // shows up in the round-trip comparison.
    objectData.resize_uninitialized(start);
    for (uint32_t i = 0; i < start; i++)
        objectData[i] = uint8_t(i * 7);

    // Script type references start at version 11. Their identifier is wider than 32 bits from
    // version 14 (0x200000011), for the same reason as the object identifiers.
    if (version >= 11)
    {
        SerializedFileScriptTypeReference script;
        script.fileIndex = 1;
        script.localIdentifier = version >= 14 ? 0x200000011LL : 11;
        metadata.scriptTypes.push_back(script);
    }
    SerializedFileExternalReference external;
    // The GUID and type of an external are written only from version 5; the path name is written
    // in every version.
    if (version >= 5)
    {
        external.guid = MiruxGUID{{0x01020304u, 0, 14, 0xA0B0C0D0u}};
        external.type = 3;
    }
    external.pathName = "library/mirux default resources";
    metadata.externals.push_back(external);
}

struct TestRead
{
    // Holds kSerializedFileInvalid until a read runs; each path through ReadTestFile overwrites
    // it.
    SerializedFileResult result = kSerializedFileInvalid;
    SerializedFileHeader header;
    SerializedFileRefusal refusal;
};

// What the file reader does: the header at the start offset, then the
// metadata block where the header puts it.
TestRead ReadTestFile(const uint8_t* bytes, size_t size, uint64_t startOffset, uint32_t options, SerializedFileMetadata& metadata)
{
    TestRead read;
    // held is the number of bytes that lie after the start offset, or 0 when the offset is at or
    // past the end.
    const size_t held = startOffset < size ? size - size_t(startOffset) : 0;
    // Passes at most 20 bytes, plus the start offset and total size so the header check can
    // compare its file size with the bytes that are really there. With an empty remainder the
    // pointer is not moved past the end. Example: 19 bytes at offset 0 give held = 19, which ends
    // in kSerializedFileHeaderTooShort.
    read.result = ReadSerializedFileHeader(bytes + (held != 0 ? startOffset : 0), held < 20 ? held : 20, startOffset, size, read.header, read.refusal);
    if (read.result != kSerializedFileOk)
        return read;
    // The block position is relative to the file's start offset. For version 9 and later it
    // follows the header; below 9 it follows the object data, at 24 in the hand-made version 8
    // file.
    const uint8_t* block = bytes + startOffset + read.header.GetMetadataBlockStart();
    // The parser gets exactly metadataSize bytes, so any trailing surplus or shortfall in the
    // block is its to detect.
    read.result = ParseSerializedFileMetadata(read.header, block, read.header.metadataSize, options, metadata, read.refusal);
    return read;
}

TestRead ReadTestFile(const dynamic_array<uint8_t>& file, uint32_t options, SerializedFileMetadata& metadata)
{
    return ReadTestFile(file.data(), file.size(), 0, options, metadata);
}

// A block parsed under a header made for it, with 256 bytes of object data
// after it (below version 9 the block's first byte is the byte order).
TestRead ParseTestBlock(uint32_t version, uint8_t byteOrder, const std::vector<uint8_t>& block, uint32_t options, SerializedFileMetadata& metadata)
{
    // Builds a header for a block that has no file around it. fileSize leaves 256 bytes of object
    // data, so objects in hand-made blocks do not fail the bounds check.
    TestRead read;
    read.header.formatVersion = version;
    read.header.metadataSize = uint32_t(block.size());
    read.header.fileSize = uint32_t(kSerializedFileHeaderSize + block.size() + 256);
    // From version 9 the data follows the block; below 9 the data offset is 0, which matches what
    // the version 8 test expects the reader to report.
    read.header.dataOffset = version >= 9 ? uint32_t(kSerializedFileHeaderSize + block.size()) : 0;
    read.header.byteOrder = byteOrder;
    read.result = ParseSerializedFileMetadata(read.header, block.data(), block.size(), options, metadata, read.refusal);
    return read;
}

// Compares every record field one by one. Type trees are compared by structure and by root type
// name, and GUIDs and hashes by their 16 raw bytes.
void ExpectSameRecords(uint32_t version, const SerializedFileMetadata& expected, const SerializedFileMetadata& actual)
{
    EXPECT_EQ(expected.engineVersion, actual.engineVersion);
    EXPECT_EQ(expected.targetPlatform, actual.targetPlatform);
    EXPECT_EQ(expected.hasTypeTrees, actual.hasTypeTrees);
    EXPECT_EQ(expected.byteOrder, actual.byteOrder);

    ASSERT_EQ(expected.types.size(), actual.types.size());
    for (size_t i = 0; i < expected.types.size(); i++)
    {
        const SerializedFileTypeEntry& a = expected.types[i];
        const SerializedFileTypeEntry& b = actual.types[i];
        EXPECT_EQ(a.classID, b.classID) << "type " << i;
        EXPECT_EQ(a.isStripped, b.isStripped) << "type " << i;
        EXPECT_EQ(a.scriptTypeIndex, b.scriptTypeIndex) << "type " << i;
        EXPECT_EQ(0, memcmp(a.scriptID.bytes, b.scriptID.bytes, 16)) << "type " << i;
        EXPECT_EQ(0, memcmp(a.typeHash.bytes, b.typeHash.bytes, 16)) << "type " << i;
        // An ASSERT, so the trees are dereferenced below only when both are present or both are
        // absent.
        ASSERT_EQ(a.typeTree != nullptr, b.typeTree != nullptr) << "type " << i;
        if (a.typeTree != nullptr)
        {
            EXPECT_TRUE(CompareTypeTrees(a.typeTree->Root(), b.typeTree->Root())) << "type " << i;
            EXPECT_STREQ(a.typeTree->Root().Type(), b.typeTree->Root().Type()) << "type " << i;
        }
    }

    ASSERT_EQ(expected.objects.size(), actual.objects.size());
    for (size_t i = 0; i < expected.objects.size(); i++)
    {
        const SerializedFileObjectEntry& a = expected.objects[i];
        const SerializedFileObjectEntry& b = actual.objects[i];
        EXPECT_EQ(a.localIdentifier, b.localIdentifier) << "object " << i;
        EXPECT_EQ(a.byteStart, b.byteStart) << "object " << i;
        EXPECT_EQ(a.byteSize, b.byteSize) << "object " << i;
        EXPECT_EQ(a.typeID, b.typeID) << "object " << i;
        EXPECT_EQ(a.typeIndex, b.typeIndex) << "object " << i;
        EXPECT_EQ(a.classID, b.classID) << "object " << i;
        EXPECT_EQ(a.scriptTypeIndex, b.scriptTypeIndex) << "object " << i;
        EXPECT_EQ(a.isStripped, b.isStripped) << "object " << i;
    }

    ASSERT_EQ(expected.scriptTypes.size(), actual.scriptTypes.size());
    for (size_t i = 0; i < expected.scriptTypes.size(); i++)
    {
        EXPECT_EQ(expected.scriptTypes[i].fileIndex, actual.scriptTypes[i].fileIndex);
        EXPECT_EQ(expected.scriptTypes[i].localIdentifier, actual.scriptTypes[i].localIdentifier);
    }

    ASSERT_EQ(expected.externals.size(), actual.externals.size());
    for (size_t i = 0; i < expected.externals.size(); i++)
    {
        EXPECT_EQ(0, memcmp(expected.externals[i].guid.data, actual.externals[i].guid.data, 16)) << "external " << i;
        EXPECT_EQ(expected.externals[i].type, actual.externals[i].type);
        EXPECT_EQ(expected.externals[i].pathName, actual.externals[i].pathName);
    }
    (void)version;
}

// --- Acceptance -------------------------------------------------------------

struct AcceptanceCase
{
    // Shown by SCOPED_TRACE, so a failing case can be identified inside the single loop.
    const char* name;
    // Format version the case is written in and read back as.
    uint32_t version;
    // Changes to the records before writing.
    void (*editRecords)(SerializedFileMetadata&);
    // Bytes added to (positive) or cut from (negative) the metadata block.
    int blockDelta;
    // Changes to the written file.
    void (*editFile)(dynamic_array<uint8_t>&);
    // The file sits this far into the data, and this much is cut from the end.
    uint32_t startOffset;
    // Bytes removed from the end after the prefix is added, which leaves the header's file size
    // larger than the bytes available.
    uint32_t cutFromEnd;
    // Expected result and refusal reason. Passing cases expect kSerializedFileNotRefused.
    SerializedFileResult result;
    SerializedFileRefusalReason reason;
};

// Each case is applied in a fixed order: record edit, metadata write, block resize, layout write,
// file edit, start-offset prefix, end cut. Two cases also fix the order of checks. The case with
// metadata size 0xFFFFFFFF also names version 18 but still reports a bad metadata size, so that
// check comes first. In the 32-bit overflow case the object end is 0xFFFFFFF8 + 0x10 =
// 0x100000008, which wraps to 8 in 32 bits; the case requires it to be refused anyway.
const AcceptanceCase kAcceptanceCases[] = {
    { "valid version 17", 17, nullptr, 0, nullptr, 0, 0, kSerializedFileOk, kSerializedFileNotRefused },
    { "valid version 8", 8, nullptr, 0, nullptr, 0, 0, kSerializedFileOk, kSerializedFileNotRefused },
    { "19 bytes", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { f.resize_uninitialized(19); }, 0, 0, kSerializedFileInvalid, kSerializedFileHeaderTooShort },
    { "20-byte header of version 18", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { f.resize_uninitialized(20); PutBigEndian32(f, 8, 18); }, 0, 0,
      kSerializedFileTooNew, kSerializedFileVersionTooNew },
    { "metadata size 0xFFFFFFFF before too new", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 0, 0xFFFFFFFFu); PutBigEndian32(f, 8, 18); }, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadMetadataSize },
    { "format version 1", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 8, 1); }, 0, 0, kSerializedFileInvalid, kSerializedFileBadFormatVersion },
    { "one surplus metadata byte", 17, nullptr, 1, nullptr, 0, 0, kSerializedFileInvalid, kSerializedFileMetadataSurplus },
    // The external count then promises more than the bytes left.
    { "block cut inside the external references", 17, nullptr, -40, nullptr, 0, 0, kSerializedFileInvalid, kSerializedFileBadCount },
    // A string running into the block's end ends there.
    { "trailing string without its NUL", 17, nullptr, -1, nullptr, 0, 0, kSerializedFileOk, kSerializedFileNotRefused },
    { "object one byte past the file size", 17, [](SerializedFileMetadata& m) { m.objects[2].byteSize++; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileObjectOutOfBounds },
    { "object end overflowing 32 bits", 17, [](SerializedFileMetadata& m) { m.objects[0].byteStart = 0xFFFFFFF8u; m.objects[0].byteSize = 0x10; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileObjectOutOfBounds },
    { "data offset beyond the file size", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 12, uint32_t(f.size() + 1)); }, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadDataOffset },
    { "file size 0", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 4, 0); PutBigEndian32(f, 12, 0); }, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadFileSize },
    { "file size beyond the bytes available", 17, nullptr, 0, nullptr, 0, 1, kSerializedFileInvalid, kSerializedFileBadFileSize },
    { "metadata block beyond the file", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 0, uint32_t(f.size())); }, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadMetadataSize },
    { "byte order flag 2", 17, nullptr, 0, [](dynamic_array<uint8_t>& f) { f[16] = 2; }, 0, 0, kSerializedFileInvalid, kSerializedFileBadByteOrder },
    { "at a start offset", 17, nullptr, 0, nullptr, 100, 0, kSerializedFileOk, kSerializedFileNotRefused },
    { "at a start offset, one byte short", 17, nullptr, 0, nullptr, 100, 1, kSerializedFileInvalid, kSerializedFileBadFileSize },
    { "target platform 13", 17, [](SerializedFileMetadata& m) { m.targetPlatform = 13; }, 0, nullptr, 0, 0, kSerializedFileInvalid, kSerializedFileWrongTargetPlatform },
    { "object type index past the types", 17, [](SerializedFileMetadata& m) { m.objects[1].typeID = 2; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadTypeReference },
    { "object class ID naming no type", 15, [](SerializedFileMetadata& m) { m.objects[1].typeID = 999; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadTypeReference },
    { "type script index past the script types", 17, [](SerializedFileMetadata& m) { m.types[1].scriptTypeIndex = 1; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadScriptTypeIndex },
    { "object script index below -1", 13, [](SerializedFileMetadata& m) { m.objects[0].scriptTypeIndex = -2; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadScriptTypeIndex },
    { "script type in a missing external file", 17, [](SerializedFileMetadata& m) { m.scriptTypes[0].fileIndex = 2; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadScriptFileIndex },
    // Below 9 the object data has to end before the byte order byte.
    { "version 8 object up to the byte order byte", 8, nullptr, 0, nullptr, 0, 0, kSerializedFileOk, kSerializedFileNotRefused },
    { "version 8 object over the byte order byte", 8, [](SerializedFileMetadata& m) { m.objects[2].byteSize++; }, 0, nullptr, 0, 0,
      kSerializedFileInvalid, kSerializedFileObjectOutOfBounds },
    { "version 8 byte order byte 2", 8, nullptr, 0, [](dynamic_array<uint8_t>& f) { f[20 + 16] = 2; }, 0, 0, kSerializedFileInvalid, kSerializedFileBadByteOrder },
    { "version 8 metadata size 0", 8, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 0, 0); }, 0, 0, kSerializedFileInvalid, kSerializedFileBadMetadataSize },
    { "version 8 metadata larger than the file", 8, nullptr, 0, [](dynamic_array<uint8_t>& f) { PutBigEndian32(f, 0, uint32_t(f.size() + 1)); }, 0, 0,
      kSerializedFileInvalid, kSerializedFileBadMetadataSize },
    { "version 8 file size beyond the bytes available", 8, nullptr, 0, nullptr, 0, 1, kSerializedFileInvalid, kSerializedFileBadFileSize },
};

TEST(SerializedFileFormat, AcceptanceOfCraftedFiles)
{
    for (const AcceptanceCase& c : kAcceptanceCases)
    {
        SCOPED_TRACE(c.name);
        SerializedFileMetadata records;
        dynamic_array<uint8_t> objectData(kMemSerialization);
        // Every case starts from fresh little-endian records, so one case's edits never reach
        // another.
        FillTestRecords(c.version, kSerializedFileLittleEndian, records, objectData);
        if (c.editRecords != nullptr)
            c.editRecords(records);

        dynamic_array<uint8_t> block(kMemSerialization);
        ASSERT_TRUE(WriteSerializedFileMetadata(records, c.version, block));
        // A positive delta appends zero bytes, which leaves a surplus after the last record. A
        // negative delta cuts the tail of the block before the layout is written around it.
        if (c.blockDelta > 0)
            block.resize_initialized(block.size() + size_t(c.blockDelta), 0);
        else
            block.resize_uninitialized(block.size() - size_t(-c.blockDelta));
        dynamic_array<uint8_t> file(kMemSerialization);
        ASSERT_TRUE(WriteSerializedFileLayout(c.version, records.byteOrder, block, objectData.data(), objectData.size(), file));
        if (c.editFile != nullptr)
            c.editFile(file);

        dynamic_array<uint8_t> data(kMemSerialization);
        // The 0xEE prefix fills the bytes before the start offset, so the reader has to add the
        // offset rather than read the file from byte 0.
        data.resize_initialized(c.startOffset, 0xEE);
        data.insert(data.end(), file.begin(), file.end());
        data.resize_uninitialized(data.size() - c.cutFromEnd);

        SerializedFileMetadata parsed;
        const TestRead read = ReadTestFile(data.data(), data.size(), c.startOffset, 0, parsed);
        EXPECT_EQ(c.result, read.result);
        EXPECT_EQ(c.reason, read.refusal.reason);
        if (read.result == kSerializedFileOk)
            EXPECT_EQ(records.objects.size(), parsed.objects.size());
        else
            EXPECT_TRUE(parsed.types.empty() && parsed.objects.empty());
    }
}

// A refusal carries the values an error message needs: the target platform and format version, the
// engine version, or the index of the offending entry.
TEST(SerializedFileFormat, RefusalCarriesWhatTheMessagesNeed)
{
    SerializedFileMetadata records;
    dynamic_array<uint8_t> objectData(kMemSerialization);
    dynamic_array<uint8_t> file(kMemSerialization);
    SerializedFileMetadata parsed;

    FillTestRecords(17, kSerializedFileLittleEndian, records, objectData);
    // The target platform 13 is refused; the refusal reports 13 along with format version 17.
    records.targetPlatform = 13;
    ASSERT_TRUE(WriteSerializedFile(records, 17, objectData.data(), objectData.size(), file));
    TestRead read = ReadTestFile(file, 0, parsed);
    EXPECT_EQ(kSerializedFileWrongTargetPlatform, read.refusal.reason);
    EXPECT_EQ(13, read.refusal.targetPlatform);
    EXPECT_EQ(17u, read.refusal.formatVersion);

    FillTestRecords(17, kSerializedFileLittleEndian, records, objectData);
    // Without type trees the engine version is checked, so the mismatching string is refused and
    // returned in full, including the "\n3" suffix.
    records.hasTypeTrees = false;
    records.engineVersion = "2017.2.0f3\n3";
    ASSERT_TRUE(WriteSerializedFile(records, 17, objectData.data(), objectData.size(), file));
    read = ReadTestFile(file, 0, parsed);
    EXPECT_EQ(kSerializedFileEngineVersionMismatch, read.refusal.reason);
    EXPECT_EQ("2017.2.0f3\n3", read.refusal.engineVersion);

    FillTestRecords(17, kSerializedFileLittleEndian, records, objectData);
    // From version 16 typeID is a type index, and 5 lies past the two types, so object 1 is
    // refused and its index comes back as entryIndex.
    records.objects[1].typeID = 5;
    ASSERT_TRUE(WriteSerializedFile(records, 17, objectData.data(), objectData.size(), file));
    read = ReadTestFile(file, 0, parsed);
    EXPECT_EQ(kSerializedFileBadTypeReference, read.refusal.reason);
    EXPECT_EQ(1, read.refusal.entryIndex);
}

// --- Round trips ------------------------------------------------------------

TEST(SerializedFileFormat, RoundTripEveryRepresentativeVersionInBothByteOrders)
{
    // Covers the versions whose layouts differ in the records FillTestRecords writes, each in both
    // byte orders.
    const uint32_t versions[] = { 5, 8, 9, 10, 11, 13, 14, 15, 16, 17 };
    for (uint32_t version : versions)
    {
        for (uint8_t byteOrder : { kSerializedFileLittleEndian, kSerializedFileBigEndian })
        {
            SCOPED_TRACE(testing::Message() << "version " << version << " byte order " << int(byteOrder));
            SerializedFileMetadata records;
            dynamic_array<uint8_t> objectData(kMemSerialization);
            FillTestRecords(version, byteOrder, records, objectData);
            dynamic_array<uint8_t> file(kMemSerialization);
            ASSERT_TRUE(WriteSerializedFile(records, version, objectData.data(), objectData.size(), file));

            SerializedFileMetadata parsed;
            const TestRead read = ReadTestFile(file, 0, parsed);
            // Streams the refusal reason, so a failing version shows why it was refused.
            ASSERT_EQ(kSerializedFileOk, read.result) << read.refusal.reason;
            EXPECT_EQ(version, read.header.formatVersion);
            // The header's file size has to match the number of bytes the writer produced.
            EXPECT_EQ(file.size(), read.header.fileSize);
            ExpectSameRecords(version, records, parsed);

            // Every object's bytes are where its entry says.
            for (const SerializedFileObjectEntry& object : parsed.objects)
            {
                // Below version 9 the data offset is 0 and byteStart already includes the header;
                // from 9 byteStart is relative to the data offset. Both therefore give an absolute
                // file position.
                const uint32_t position = read.header.dataOffset + object.byteStart;
                // Converts back to a position in objectData by removing the header size that
                // FillTestRecords added below version 9.
                const uint32_t inData = object.byteStart - (version >= 9 ? 0u : uint32_t(kSerializedFileHeaderSize));
                // Checks the bounds before memcmp, so a bad entry fails the test instead of
                // reading past the file.
                ASSERT_LE(uint64_t(position) + object.byteSize, file.size());
                EXPECT_EQ(0, memcmp(file.data() + position, objectData.data() + inData, object.byteSize));
            }
        }
    }
}

// Below 16 an object names its type by the class ID the type entry stored,
// so a script class (negative, read as -1) is found too.
TEST(SerializedFileFormat, OldObjectsFindTheirTypeByStoredClassID)
{
    // Written as version 15, where objects name their type by class ID. The script type is stored
    // with class -3, and the objects use keys 1, -3 and 1.
    SerializedFileMetadata records;
    records.engineVersion = "2017.2.0f3";
    records.types.resize(2);
    records.types[0].classID = 1;
    records.types[0].typeTree = MakeTestTree("GameObject");
    records.types[1].classID = -3;
    records.types[1].scriptID = MakeTestHash(0x10);
    records.types[1].typeTree = MakeTestTree("MyScript");
    const uint32_t keys[3] = { 1, uint32_t(-3), 1 };
    for (uint32_t key : keys)
    {
        SerializedFileObjectEntry object;
        object.localIdentifier = int64_t(records.objects.size()) + 1;
        object.typeID = key;
        // Objects of the script type carry class 114 of their own, and that value is read back
        // unchanged.
        object.classID = key == 1 ? 1 : 114;
        records.objects.push_back(object);
    }
    dynamic_array<uint8_t> file(kMemSerialization);
    ASSERT_TRUE(WriteSerializedFile(records, 15, nullptr, 0, file));

    SerializedFileMetadata parsed;
    ASSERT_EQ(kSerializedFileOk, ReadTestFile(file, 0, parsed).result);
    // The stored -3 reads back as -1, yet object 1 still resolves to type 1 and keeps its own
    // class 114.
    EXPECT_EQ(-1, parsed.types[1].classID);
    EXPECT_EQ(0, memcmp(records.types[1].scriptID.bytes, parsed.types[1].scriptID.bytes, 16));
    EXPECT_EQ(0, parsed.objects[0].typeIndex);
    EXPECT_EQ(1, parsed.objects[1].typeIndex);
    EXPECT_EQ(114, parsed.objects[1].classID);
    EXPECT_EQ(0, parsed.objects[2].typeIndex);
}

// --- Layouts written by hand ------------------------------------------------

// Version 15 without type trees: an object entry of 25 bytes, so the next
// one starts after 3 alignment bytes; the writer must produce the same bytes.
TEST(SerializedFileFormat, Version15AlignsObjectEntriesToTheMetadataStart)
{
    // Byte ranges are offsets from the block start. The engine string is 10 characters plus NUL,
    // the platform is 4 bytes and the type-tree flag is 1, which ends at 16.
    TestBytes block;
    block.Str("2017.2.0f3").U32(9).U8(0);                        // 0..15
    // Type count 1, class 1, then the 16-byte type hash: 16 + 4 + 4 + 16 = 40.
    block.U32(1).U32(1).Fill(16, 0x5A);                          // one type, class 1, hash
    block.U32(2);                                                // object count, ends at 44
    // Identifier 8, byteStart 4, byteSize 4, typeID 4, class ID 2, script index 2 (0xFFFF) and
    // stripped 1 make 25 bytes, so the entry spans 44 to 69.
    block.U64(0x1122334455667788ull).U32(0).U32(4).U32(1).U16(1).U16(0xFFFF).U8(1); // 44..69
    // Padding brings the next entry to offset 72, a multiple of 4 counted from the block start.
    block.Fill(3, 0);                                            // to 72
    // The second entry ends at 97, and the script-type count follows at once without padding; the
    // writer has to match that byte for byte.
    block.U64(uint64_t(-2)).U32(4).U32(4).U32(1).U16(1).U16(0xFFFF).U8(1);
    block.U32(0).U32(0).Str("");                                 // script types, externals, trailing string

    SerializedFileMetadata parsed;
    const TestRead read = ParseTestBlock(15, kSerializedFileLittleEndian, block.Bytes(), 0, parsed);
    ASSERT_EQ(kSerializedFileOk, read.result) << read.refusal.reason;
    ASSERT_EQ(2u, parsed.objects.size());
    EXPECT_EQ(0x1122334455667788ll, parsed.objects[0].localIdentifier);
    EXPECT_EQ(-2, parsed.objects[1].localIdentifier);
    EXPECT_EQ(4u, parsed.objects[1].byteStart);
    EXPECT_EQ(1, parsed.objects[1].isStripped);
    EXPECT_FALSE(parsed.hasTypeTrees);

    dynamic_array<uint8_t> written(kMemSerialization);
    ASSERT_TRUE(WriteSerializedFileMetadata(parsed, 15, written));
    // Writing the parsed records has to reproduce the hand-made block exactly, padding included.
    ASSERT_EQ(block.Size(), written.size());
    EXPECT_EQ(0, memcmp(block.Bytes().data(), written.data(), written.size()));

    // Without the padding the second identifier would be read from the wrong bytes.
    std::vector<uint8_t> unpadded = block.Bytes();
    // Removes the three padding bytes at 69..71, so the second entry is read three bytes early and
    // the parse fails.
    unpadded.erase(unpadded.begin() + 69, unpadded.begin() + 72);
    EXPECT_EQ(kSerializedFileInvalid, ParseTestBlock(15, kSerializedFileLittleEndian, unpadded, 0, parsed).result);
}

// Version 13: 32-bit identifiers (widened with their sign), no padding, the
// 4 skipped bytes after the types, a script index per object.
TEST(SerializedFileFormat, Version13HasNarrowIdentifiersWithoutPadding)
{
    TestBytes block;
    block.Str("2017.2.0f3").U32(9).U8(0);
    block.U32(1).U32(1).Fill(16, 0x5A);
    block.U32(0xDEADBEEF);                                       // skipped
    block.U32(2);
    // A version 13 object entry is 20 bytes: 4-byte identifier, byteStart, byteSize, typeID,
    // 2-byte class ID and 2-byte script index, with no stripped flag.
    block.U32(uint32_t(-5)).U32(0).U32(3).U32(1).U16(1).U16(0xFFFF);   // 20 bytes
    block.U32(6).U32(3).U32(1).U32(1).U16(1).U16(0xFFFF);
    block.U32(0).U32(0).Str("");

    SerializedFileMetadata parsed;
    const TestRead read = ParseTestBlock(13, kSerializedFileLittleEndian, block.Bytes(), 0, parsed);
    ASSERT_EQ(kSerializedFileOk, read.result) << read.refusal.reason;
    ASSERT_EQ(2u, parsed.objects.size());
    // The 32-bit 0xFFFFFFFB is widened with its sign to -5.
    EXPECT_EQ(-5, parsed.objects[0].localIdentifier);
    EXPECT_EQ(6, parsed.objects[1].localIdentifier);
    EXPECT_EQ(3u, parsed.objects[1].byteStart);
    // The 16-bit 0xFFFF script index reads back as -1.
    EXPECT_EQ(-1, parsed.objects[1].scriptTypeIndex);
}

// Version 8, big-endian: the metadata at the end behind the byte order byte,
// the header's data offset and flag byte ignored, every number swapped, each
// GUID word too, a nested type tree.
TEST(SerializedFileFormat, Version8BigEndianFileWithMetadataAtTheEnd)
{
    // The metadata block is built big-endian. Its first byte is the byte order flag, which below
    // version 9 lies inside the block.
    TestBytes metadata(true);
    metadata.U8(kSerializedFileBigEndian);
    metadata.Str("2017.2.0f3").U32(9);
    metadata.U32(1).U32(1);                                      // one type, class 1
    // Each node is a type string and a name string followed by six 32-bit fields. The first is the
    // byte size and the last is the child count: 1 for the root and 0 for the child.
    metadata.Str("Thing").Str("Base").U32(4).U32(0).U32(0).U32(1).U32(0).U32(1); // root with one child
    metadata.Str("int").Str("m_Value").U32(4).U32(1).U32(0).U32(1).U32(0x4000).U32(0);
    metadata.U32(0);                                             // skipped
    // One object: identifier -9, byteStart 20 (absolute, just past the 20-byte header), size 4 and
    // typeID 1, followed by two 16-bit fields.
    metadata.U32(1).U32(uint32_t(-9)).U32(20).U32(4).U32(1).U16(1).U16(0);
    // One external: an empty string, four GUID words, type 3, then the path.
    metadata.U32(1).Str("").U32(0x01020304).U32(0).U32(14).U32(0xA0B0C0D0).U32(3).Str("library/mirux default resources");
    metadata.Str("");

    // The file is the 20-byte header, the object's 4 bytes and then the metadata.
    const uint32_t fileSize = uint32_t(20 + 4 + metadata.Size());
    TestBytes file(true);
    // Header fields are always big-endian. The data offset 0xDEADBEEF and flag byte 7 are set to
    // values the reader must ignore below version 9.
    file.U32(uint32_t(metadata.Size())).U32(fileSize).U32(8).U32(0xDEADBEEF).U8(7).Fill(3, 0);
    file.U32(0x0BADF00D);                                        // the object's 4 bytes
    std::vector<uint8_t> bytes = file.Bytes();
    bytes.insert(bytes.end(), metadata.Bytes().begin(), metadata.Bytes().end());

    SerializedFileMetadata parsed;
    const TestRead read = ReadTestFile(bytes.data(), bytes.size(), 0, 0, parsed);
    ASSERT_EQ(kSerializedFileOk, read.result) << read.refusal.reason;
    // Below version 9 the reported data offset is 0, whatever the header field held.
    EXPECT_EQ(0u, read.header.dataOffset);
    // 24 = the 20-byte header plus the 4 bytes of object data in front of the metadata.
    EXPECT_EQ(24u, read.header.GetMetadataBlockStart());
    EXPECT_EQ(kSerializedFileBigEndian, parsed.byteOrder);
    ASSERT_EQ(1u, parsed.objects.size());
    EXPECT_EQ(-9, parsed.objects[0].localIdentifier);
    EXPECT_EQ(20u, parsed.objects[0].byteStart);
    EXPECT_EQ(4u, parsed.objects[0].byteSize);
    ASSERT_EQ(1u, parsed.externals.size());
    const MiruxGUID expected = {{0x01020304u, 0, 14, 0xA0B0C0D0u}};
    // Comparing against a GUID built from the same four words shows that each 32-bit word was
    // swapped on its own.
    EXPECT_EQ(0, memcmp(expected.data, parsed.externals[0].guid.data, 16));
    EXPECT_EQ(3, parsed.externals[0].type);
    EXPECT_EQ("library/mirux default resources", parsed.externals[0].pathName);
    ASSERT_NE(nullptr, parsed.types[0].typeTree);
    const TypeTreeIterator value = parsed.types[0].typeTree->Root().FindChildByPath("m_Value");
    ASSERT_FALSE(value.IsNull());
    EXPECT_EQ(4, value.GetNode()->m_ByteSize);
    // The fifth node field, 0x4000, comes back as the child's meta flag and equals
    // kAlignBytesFlag.
    EXPECT_EQ(uint32_t(kAlignBytesFlag), value.GetNode()->m_MetaFlag);
}

// --- Script identifiers -----------------------------------------------------

TEST(SerializedFileFormat, ScriptClassesCarry32HashBytes)
{
    // hasScriptID says whether a type of this class and version writes 16 script-ID bytes in
    // addition to its hash; readClassID is the class ID expected back.
    struct Case { uint32_t version; int32_t classID; int32_t readClassID; bool hasScriptID; };
    const Case cases[] = {
        { 12, 114, 114, false },
        { 13, 114, 114, true },
        { 13, 1, 1, false },
        { 15, -5, -1, true },   // below 16 a negative class reads as -1
        { 16, -5, -5, false },
        { 17, -1, -1, true },
        { 17, 115, 115, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " class " << c.classID);
        SerializedFileMetadata records;
        records.engineVersion = "x";
        // Type trees are written only below version 13; from 13 the type hash is present instead,
        // so the block stays readable without trees.
        records.hasTypeTrees = c.version < 13;
        records.types.resize(1);
        records.types[0].classID = c.classID;
        if (c.version < 13)
            records.types[0].typeTree = MakeTestTree("Thing");
        if (c.hasScriptID)
            records.types[0].scriptID = MakeTestHash(0x70);
        if (c.version >= 13)
            records.types[0].typeHash = MakeTestHash(0x30);
        dynamic_array<uint8_t> block(kMemSerialization);
        ASSERT_TRUE(WriteSerializedFileMetadata(records, c.version, block));
        // Writing the same records again with class 1 gives a baseline; the size difference
        // isolates the bytes the class ID adds, 16 when a script ID is written and 0 otherwise.
        records.types[0].classID = 1;
        dynamic_array<uint8_t> plain(kMemSerialization);
        ASSERT_TRUE(WriteSerializedFileMetadata(records, c.version, plain));
        EXPECT_EQ(c.hasScriptID ? 16u : 0u, block.size() - plain.size());

        SerializedFileMetadata parsed;
        std::vector<uint8_t> bytes(block.begin(), block.end());
        const TestRead read = ParseTestBlock(c.version, kSerializedFileLittleEndian, bytes, 0, parsed);
        ASSERT_EQ(kSerializedFileOk, read.result) << read.refusal.reason;
        EXPECT_EQ(c.readClassID, parsed.types[0].classID);
        // When no script ID was written, the parsed one has to match the unset value in the
        // records.
        EXPECT_EQ(0, memcmp(records.types[0].scriptID.bytes, parsed.types[0].scriptID.bytes, 16));
        EXPECT_EQ(0, memcmp(records.types[0].typeHash.bytes, parsed.types[0].typeHash.bytes, 16));
    }
}

// --- Engine version ---------------------------------------------------------

TEST(SerializedFileFormat, EngineVersionRule)
{
    // Per the table, the exact string is accepted, as is that string or any other text followed by
    // "\n2". A different suffix, a trailing newline or space, another string without "\n2", or an
    // empty string is refused.
    struct Case { const char* version; bool accepted; };
    const Case cases[] = {
        { "2017.2.0f3", true },
        { "2017.2.0f3\n2", true },
        { "other\n2", true },
        { "2017.2.0f3\n3", false },
        { "2017.2.0f3\n22", false },
        { "2017.2.0f3\n2\n", false },
        { "2017.2.0f4", false },
        { "2017.2.0f3 ", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, IsSerializedFileEngineVersionAccepted(c.version)) << c.version;
}

TEST(SerializedFileFormat, EngineVersionIsCheckedOnlyForObjectsWithoutTypeTrees)
{
    struct Case { const char* name; bool hasTypeTrees; bool hasObjects; uint32_t options; SerializedFileResult result; };
    // Only objects without type trees and without the built-in resources option are refused. Type
    // trees, no objects, or the option each skip the engine version check.
    const Case cases[] = {
        { "objects without trees", false, true, 0, kSerializedFileInvalid },
        { "built-in resources", false, true, kIsBuiltinResourcesFile, kSerializedFileOk },
        { "no objects", false, false, 0, kSerializedFileOk },
        { "with type trees", true, true, 0, kSerializedFileOk },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedFileMetadata records;
        dynamic_array<uint8_t> objectData(kMemSerialization);
        FillTestRecords(17, kSerializedFileLittleEndian, records, objectData);
        // This version string is refused by the engine version rule, so any case that reads
        // successfully must have skipped the check.
        records.engineVersion = "2017.2.0f3\n3";
        records.hasTypeTrees = c.hasTypeTrees;
        if (!c.hasObjects)
            records.objects.clear();
        dynamic_array<uint8_t> file(kMemSerialization);
        ASSERT_TRUE(WriteSerializedFile(records, 17, objectData.data(), objectData.size(), file));
        SerializedFileMetadata parsed;
        const TestRead read = ReadTestFile(file, c.options, parsed);
        EXPECT_EQ(c.result, read.result);
        // A passing case reports no refusal; the one failing case reports the engine version
        // mismatch.
        EXPECT_EQ(c.result == kSerializedFileOk ? kSerializedFileNotRefused : kSerializedFileEngineVersionMismatch, read.refusal.reason);
    }
}

// --- Bounds -----------------------------------------------------------------

// A count is refused before anything is allocated for it: 2^31 - 1 type
// entries in a 40-byte block fail at once.
TEST(SerializedFileFormat, CountsAreBoundedByTheBytesLeft)
{
    // Each case places its count after the bytes listed in before, so the count sits where the
    // parser expects that list's length.
    struct Case { const char* name; uint32_t version; std::vector<uint8_t> before; uint32_t count; };
    TestBytes prefix17;
    // Empty engine string, platform 9 and no type trees. The later prefixes each add a zero count
    // for one list that comes earlier.
    prefix17.Str("").U32(9).U8(0);
    TestBytes noTypes17 = prefix17;
    noTypes17.U32(0);
    TestBytes noObjects17 = noTypes17;
    noObjects17.U32(0);
    TestBytes noScripts17 = noObjects17;
    noScripts17.U32(0);
    TestBytes noTypes4;
    // The version 4 prefix is the byte order byte followed by zero type and object counts; version
    // 4 has no script types.
    noTypes4.U8(kSerializedFileLittleEndian).U32(0).U32(0);
    const Case cases[] = {
        { "types", 17, prefix17.Bytes(), 0x7FFFFFFFu },
        { "negative types", 17, prefix17.Bytes(), 0xFFFFFFFFu },
        { "objects", 17, noTypes17.Bytes(), 0x7FFFFFFFu },
        { "script types", 17, noObjects17.Bytes(), 0x10000000u },
        { "externals", 17, noScripts17.Bytes(), 0x7FFFFFFFu },
        // Version 4 externals are a bare path each.
        { "version 4 externals", 4, noTypes4.Bytes(), 0x7FFFFFFFu },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = c.before;
        // The count is appended little-endian to match the byte order passed below.
        for (int i = 0; i < 4; i++)
            block.push_back(uint8_t(c.count >> (8 * i)));
        // The block is padded to 40 bytes, so each count claims far more entries than the bytes
        // left; 0xFFFFFFFF also checks a count that is negative as a signed value.
        block.resize(40, 0);
        SerializedFileMetadata parsed;
        const TestRead read = ParseTestBlock(c.version, kSerializedFileLittleEndian, block, 0, parsed);
        EXPECT_EQ(kSerializedFileInvalid, read.result);
        EXPECT_EQ(kSerializedFileBadCount, read.refusal.reason);
    }
}

TEST(SerializedFileFormat, BlockEndingInsideAnItemIsTruncated)
{
    // One type entry that fits exactly, then no object count.
    TestBytes block;
    // Empty engine string, platform, no trees, type count 1, then one type entry: class 1,
    // stripped byte 0, script index 0xFFFF and a 16-byte hash. The block ends right after it, so
    // the object count is missing.
    block.Str("").U32(9).U8(0).U32(1).U32(1).U8(0).U16(0xFFFF).Fill(16, 0);
    SerializedFileMetadata parsed;
    TestRead read = ParseTestBlock(17, kSerializedFileLittleEndian, block.Bytes(), 0, parsed);
    // A missing field after a complete item is reported as truncation, not as a bad count.
    EXPECT_EQ(kSerializedFileMetadataTruncated, read.refusal.reason);

    // Alignment bytes that would run past the end.
    TestBytes padded;
    // No types, one object, and a single byte left. With one byte remaining, the object count is
    // refused outright as a bad count.
    padded.Str("").U32(9).U8(0).U32(0).U32(1).U8(0);
    read = ParseTestBlock(17, kSerializedFileLittleEndian, padded.Bytes(), 0, parsed);
    EXPECT_EQ(kSerializedFileBadCount, read.refusal.reason);
    // 20 more bytes make the block 35 bytes, enough for the count check. The entry would start at
    // 14 but is aligned to 16, and from there the bytes left are too few, so it is truncated.
    padded.Fill(20, 0);
    read = ParseTestBlock(17, kSerializedFileLittleEndian, padded.Bytes(), 0, parsed);
    EXPECT_EQ(kSerializedFileMetadataTruncated, read.refusal.reason);
}

TEST(SerializedFileFormat, UnreadableTypeTreeNamesItsEntry)
{
    SerializedFileMetadata records;
    dynamic_array<uint8_t> objectData(kMemSerialization);
    // Version 11 is used because it stores a full type tree for each type.
    FillTestRecords(11, kSerializedFileLittleEndian, records, objectData);
    dynamic_array<uint8_t> block(kMemSerialization);
    ASSERT_TRUE(WriteSerializedFileMetadata(records, 11, block));
    // The second type's nested tree starts after the first; from there on no
    // string is terminated.
    dynamic_array<uint8_t> firstTree(kMemSerialization);
    // Writes the first tree alone to find how many bytes it occupies inside the block.
    WriteTypeTree(*records.types[0].typeTree, firstTree, 11, false);
    // The offset is the engine string's 11 bytes, three 4-byte fields, the first tree, and the
    // second type's 4-byte field.
    const size_t secondTree = 11 + 4 + 4 + 4 + firstTree.size() + 4;
    // From the second tree onwards every byte is 'x', so none of its strings has a terminating
    // NUL.
    for (size_t i = secondTree; i < block.size(); i++)
        block[i] = 'x';
    dynamic_array<uint8_t> file(kMemSerialization);
    ASSERT_TRUE(WriteSerializedFileLayout(11, 0, block, objectData.data(), objectData.size(), file));

    SerializedFileMetadata parsed;
    const TestRead read = ReadTestFile(file, 0, parsed);
    EXPECT_EQ(kSerializedFileInvalid, read.result);
    EXPECT_EQ(kSerializedFileBadTypeTree, read.refusal.reason);
    // The refusal names type entry 1, the second type, whose tree could not be read.
    EXPECT_EQ(1, read.refusal.entryIndex);
}
}
