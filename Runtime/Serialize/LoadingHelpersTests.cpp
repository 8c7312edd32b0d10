// The field kinds the loading layer's classes share (strings, lists of
// strings, object references and lists of them, 128-bit hashes) through every
// pass: type trees, stream bytes in memory and file mode, the byte-swapped
// read, the checked read against stored layouts, and reference remapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/Hash128Serialize.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TestPersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Bytes 0xA0 to 0xAF, different at each position, so a swapped, shifted or missing byte shows up;
// for example, byte 9 is 0xA9.
Hash128 LoadingHelpersCountingHash()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(0xA0 + i);
    return hash;
}

// The kinds as an asset-bundle or preload record holds them.
struct LoadingHelpersRecord
{
    MIRUX_DECLARE_SERIALIZE(LoadingHelpersRecord)
    core::string m_Name;
    std::vector<core::string> m_AssetBundleNames;
    dynamic_array<PPtr<Object> > m_Assets;
    Hash128 m_Hash;
    int32_t m_After = 0;
};

template<class TransferFunction>
void LoadingHelpersRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_AssetBundleNames);
    // Transferred with kStrongPPtrMask; the remapping test checks that these flags reach the
    // functor for each element.
    transfer.Transfer(m_Assets, "m_Assets", kStrongPPtrMask);
    TRANSFER(m_Hash);
    TRANSFER(m_After);
}

// An older layout: the references were to game objects, and the hash kept
// only its first and last bytes.
struct LoadingHelpersPartialHash
{
    // Has the same type name as the current hash, so the checked read matches it as the same type
    // even though only two of the sixteen bytes are present.
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "bytes[0]");
        transfer.Transfer(last, "bytes[15]");
    }
    uint8_t first = 0;
    uint8_t last = 0;
};

// A reference as a memory copy stored it without its local identifier: 4
// bytes, so the elements no longer match the current 12-byte layout.
struct LoadingHelpersNarrowReference
{
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(instanceID, "m_FileID"); }
    int32_t instanceID = 0;
};

struct LoadingHelpersOldRecord
{
    MIRUX_DECLARE_SERIALIZE(LoadingHelpersOldRecord)
    dynamic_array<LoadingHelpersNarrowReference> m_Assets;
    // Same name as the current list of strings, but its elements are game-object references, so
    // the checked read cannot convert them.
    dynamic_array<PPtr<GameObject> > m_AssetBundleNames;
    LoadingHelpersPartialHash m_Hash;
    int32_t m_After = 0;
};

template<class TransferFunction>
void LoadingHelpersOldRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Assets);
    TRANSFER(m_AssetBundleNames);
    TRANSFER(m_Hash);
    TRANSFER(m_After);
}

// The reference IDs are negative, zero (null) and positive, and every other field holds a
// non-default value, so a field that is lost or left unread fails the comparison.
LoadingHelpersRecord LoadingHelpersSample()
{
    LoadingHelpersRecord record;
    record.m_Name = "level";
    record.m_AssetBundleNames = { core::string("ui"), core::string("sounds") };
    record.m_Assets.push_back(PPtr<Object>::FromInstanceID(-12));
    record.m_Assets.push_back(PPtr<Object>::FromInstanceID(0));
    record.m_Assets.push_back(PPtr<Object>::FromInstanceID(8));
    record.m_Hash = LoadingHelpersCountingHash();
    record.m_After = 77;
    return record;
}

// Writes through a cached writer into a memory buffer; Finish must succeed before the bytes are
// returned.
template<class T>
dynamic_array<uint8_t> LoadingHelpersWrite(T& value, uint32_t options)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(options);
    writer.GetCachedWriter().Open(&memory);
    value.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return bytes;
}

// Reader is StreamReader or SwappedStreamReader. The closing check compares Close's result with
// the buffer size, so the transfer must have consumed exactly the whole buffer.
template<class Reader, class T>
void LoadingHelpersRead(dynamic_array<uint8_t>& bytes, T& value, uint32_t options)
{
    MemoryCacheReader memory(bytes);
    Reader reader(options, kMemSerialization);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    value.Transfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
}

// Builds the layout under a root named "Base" with the type's name, giving the generator the
// object's address and size first.
template<class T>
void LoadingHelpersGenerate(T& value, TypeTree& tree)
{
    TypeTreeGenerator generator(tree, 0);
    generator.SetObjectRange(&value, sizeof(value));
    generator.BeginTransfer("Base", T::GetTypeString(), &value, kNoTransferFlags);
    value.Transfer(generator);
    generator.EndTransfer();
}

// The stored tree, not the current layout, guides the read. If BeginTransfer reports kFieldAbsent,
// the assert stops the read before Transfer. The calls must come in this order: BeginReadObject,
// BeginTransfer, Transfer, EndTransfer, EndReadObject.
template<class T>
void LoadingHelpersCheckedRead(T& value, const TypeTree& stored, dynamic_array<uint8_t>& bytes, uint32_t options)
{
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(options, kMemSerialization, stored.Root(), &memory, 0, bytes.size());
    ASSERT_NE(int(SafeTypeTreeReader::kFieldAbsent), reader.BeginTransfer("Base", T::GetTypeString(), nullptr));
    value.Transfer(reader);
    reader.EndTransfer();
    reader.EndReadObject();
}

// Plain IDs, so a failed comparison prints both lists.
std::vector<int32_t> LoadingHelpersIDs(const dynamic_array<PPtr<Object> >& references)
{
    std::vector<int32_t> ids;
    for (const PPtr<Object>& reference : references)
        ids.push_back(reference.GetInstanceID());
    return ids;
}

void LoadingHelpersExpectSame(const LoadingHelpersRecord& expected, const LoadingHelpersRecord& actual)
{
    EXPECT_STREQ(expected.m_Name.c_str(), actual.m_Name.c_str());
    // Sizes are asserted before indexing, so a shorter list stops the check instead of reading
    // past its end.
    ASSERT_EQ(expected.m_AssetBundleNames.size(), actual.m_AssetBundleNames.size());
    for (size_t i = 0; i < expected.m_AssetBundleNames.size(); ++i)
        EXPECT_STREQ(expected.m_AssetBundleNames[i].c_str(), actual.m_AssetBundleNames[i].c_str());
    EXPECT_EQ(LoadingHelpersIDs(expected.m_Assets), LoadingHelpersIDs(actual.m_Assets));
    EXPECT_EQ(0, std::memcmp(expected.m_Hash.bytes, actual.m_Hash.bytes, 16));
    EXPECT_EQ(expected.m_After, actual.m_After);
}

// Identifier n is (file n / 4, local identifier n * 10) and back.
class LoadingHelpersPersistentManager : public TestPersistentManager
{
public:
    // Integer division truncates toward zero: -12 gives file -3 and local identifier -120, 8 gives
    // 2 and 80, and 0 gives 0 and 0.
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        FileReference reference;
        reference.fileIndex = instanceID / 4;
        reference.pathID = int64_t(instanceID) * 10;
        return reference;
    }
    // Only the local identifier is used on the way back: -120 / 10 gives -12.
    int32_t FileReferenceToInstanceID(const FileReference& reference) override { return int32_t(reference.pathID / 10); }

};

// Little-endian or big-endian image of a record, built by hand.
class LoadingHelpersImage
{
public:
    explicit LoadingHelpersImage(bool bigEndian) : m_BigEndian(bigEndian) {}

    LoadingHelpersImage& U32(uint32_t value) { return Number(&value, 4); }
    LoadingHelpersImage& U64(uint64_t value) { return Number(&value, 8); }
    // Writes the length, then the characters, then zeros until the whole buffer is a multiple of
    // 4: "level" takes 4 + 5 bytes, padded to 12.
    LoadingHelpersImage& Str(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // The sixteen bytes are appended as they are, whatever the byte order, as with the stored
    // hash.
    LoadingHelpersImage& Hash(const Hash128& hash)
    {
        bytes.insert(bytes.end(), hash.bytes, hash.bytes + 16);
        return *this;
    }

    // Copies the bytes into the array type the readers take.
    dynamic_array<uint8_t> Bytes() const
    {
        dynamic_array<uint8_t> result(kMemSerialization);
        result.assign(bytes.data(), bytes.data() + bytes.size());
        return result;
    }

    std::vector<uint8_t> bytes;

private:
    // Copies the value's bytes, then appends them in order, or reversed when m_BigEndian is set;
    // size must be at most 8, the size of raw.
    LoadingHelpersImage& Number(const void* value, size_t size)
    {
        uint8_t raw[8];
        std::memcpy(raw, value, size);
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(m_BigEndian ? raw[size - 1 - i] : raw[i]);
        return *this;
    }

    bool m_BigEndian;
};

// The sample in file mode: references as (id / 4, id * 10).
LoadingHelpersImage LoadingHelpersFileImage(bool bigEndian)
{
    LoadingHelpersImage image(bigEndian);
    image.Str("level").U32(2).Str("ui").Str("sounds");
    // Three references, each a 4-byte file then an 8-byte local identifier: -12 as (-3, -120), 0
    // as (0, 0), and 8 as (2, 80).
    image.U32(3).U32(uint32_t(-3)).U64(uint64_t(-120)).U32(0).U64(0).U32(2).U64(80);
    image.Hash(LoadingHelpersCountingHash()).U32(77);
    return image;
}
}

TEST(LoadingHelpers, TypeTreesOfTheSharedKinds)
{
    LoadingHelpersRecord record;
    TypeTree tree(kMemTypeTree);
    LoadingHelpersGenerate(record, tree);

    struct Case
    {
        const char* path;
        const char* type;
        int32_t byteSize;
        bool isArray;
        bool aligned;
    };
    // A byte size of -1 marks a variable-size node. Only the Array nodes carry the align flag. A
    // reference is 12 bytes: the 4-byte m_FileID plus the 8-byte m_PathID.
    const Case cases[] = {
        { "m_Name", "string", -1, false, false },
        { "m_Name.Array", "Array", -1, true, true },
        { "m_Name.Array.size", "int", 4, false, false },
        { "m_Name.Array.data", "char", 1, false, false },
        { "m_AssetBundleNames", "vector", -1, false, false },
        { "m_AssetBundleNames.Array", "Array", -1, true, true },
        { "m_AssetBundleNames.Array.data", "string", -1, false, false },
        { "m_AssetBundleNames.Array.data.Array.data", "char", 1, false, false },
        { "m_Assets", "vector", -1, false, false },
        { "m_Assets.Array", "Array", -1, true, true },
        { "m_Assets.Array.data", "PPtr<Object>", 12, false, false },
        { "m_Assets.Array.data.m_FileID", "int", 4, false, false },
        { "m_Assets.Array.data.m_PathID", "SInt64", 8, false, false },
        { "m_Hash", "Hash128", 16, false, false },
        { "m_Hash.bytes[0]", "UInt8", 1, false, false },
        { "m_Hash.bytes[9]", "UInt8", 1, false, false },
        { "m_Hash.bytes[15]", "UInt8", 1, false, false },
        { "m_After", "int", 4, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeIterator node = tree.Root().FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.byteSize, node.GetNode()->m_ByteSize);
        EXPECT_EQ(c.isArray, node.GetNode()->m_IsArray != 0);
        EXPECT_EQ(c.aligned, (node.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0);
    }

    // The hash has exactly its sixteen bytes, in order.
    std::vector<std::string> hashChildren;
    // Walks the hash's children in order, so both their number and their order are checked.
    for (TypeTreeIterator child = tree.Root().FindChildByPath("m_Hash").FirstChild(); !child.IsNull(); child = child.Next())
        hashChildren.push_back(child.Name());
    ASSERT_EQ(16u, hashChildren.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ("bytes[" + std::to_string(i) + "]", hashChildren[size_t(i)]);
}

TEST(LoadingHelpers, StreamBytesInMemoryMode)
{
    LoadingHelpersRecord record = LoadingHelpersSample();
    dynamic_array<uint8_t> bytes = LoadingHelpersWrite(record, kIsObjectCopy);

    // Each reference is 12 bytes: the identifier itself, then 8 zeros.
    LoadingHelpersImage expected(false);
    expected.Str("level").U32(2).Str("ui").Str("sounds");
    expected.U32(3).U32(uint32_t(-12)).U64(0).U32(0).U64(0).U32(8).U64(0);
    expected.Hash(LoadingHelpersCountingHash()).U32(77);
    ASSERT_EQ(expected.bytes.size(), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected.bytes.data(), bytes.data(), bytes.size()));

    LoadingHelpersRecord back;
    // Filled with a stale reference and seven names, so the check shows the read replaces each
    // list with the stored count instead of appending.
    back.m_Assets.push_back(PPtr<Object>::FromInstanceID(5));
    back.m_AssetBundleNames.resize(7);
    LoadingHelpersRead<StreamReader>(bytes, back, kIsObjectCopy);
    LoadingHelpersExpectSame(record, back);
}

TEST(LoadingHelpers, StreamBytesInFileModeMapThroughThePersistentManager)
{
    // The expected bytes hold the references as this manager's mapping gives them; it exists here
    // before anything is written or read.
    LoadingHelpersPersistentManager manager;
    LoadingHelpersRecord record = LoadingHelpersSample();
    record.m_Assets[0] = PPtr<Object>::FromInstanceID(-12);
    record.m_Assets[2] = PPtr<Object>::FromInstanceID(8);
    dynamic_array<uint8_t> bytes = LoadingHelpersWrite(record, kReadWriteFromSerializedFile);
    const LoadingHelpersImage expected = LoadingHelpersFileImage(false);
    ASSERT_EQ(expected.bytes.size(), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected.bytes.data(), bytes.data(), bytes.size()));

    LoadingHelpersRecord back;
    LoadingHelpersRead<StreamReader>(bytes, back, kReadWriteFromSerializedFile);
    LoadingHelpersExpectSame(record, back);

    // Big-endian data: counts, lengths and references swap as whole values,
    // the hash's bytes keep their order.
    dynamic_array<uint8_t> swapped = LoadingHelpersFileImage(true).Bytes();
    LoadingHelpersRecord fromSwapped;
    // Reads the hand-built big-endian image into the same record as the little-endian bytes above.
    LoadingHelpersRead<SwappedStreamReader>(swapped, fromSwapped, kReadWriteFromSerializedFile | kSwapEndianess);
    LoadingHelpersExpectSame(record, fromSwapped);
}

TEST(LoadingHelpers, CheckedReadOfTheStoredLayout)
{
    LoadingHelpersRecord record = LoadingHelpersSample();
    TypeTree tree(kMemTypeTree);
    // The tree of the current layout serves as the stored layout for both the memory-mode read and
    // the big-endian file-mode read.
    LoadingHelpersGenerate(record, tree);
    {
        SCOPED_TRACE("memory mode");
        dynamic_array<uint8_t> bytes = LoadingHelpersWrite(record, kIsObjectCopy);
        LoadingHelpersRecord back;
        LoadingHelpersCheckedRead(back, tree, bytes, kIsObjectCopy);
        LoadingHelpersExpectSame(record, back);
    }
    {
        SCOPED_TRACE("file mode, big-endian");
        LoadingHelpersPersistentManager manager;
        dynamic_array<uint8_t> bytes = LoadingHelpersFileImage(true).Bytes();
        LoadingHelpersRecord back;
        LoadingHelpersCheckedRead(back, tree, bytes, kReadWriteFromSerializedFile | kSwapEndianess);
        LoadingHelpersExpectSame(record, back);
    }
}

// Elements of another layout are read one by one at their own positions; a
// field of another type name with no conversion keeps its value; the bytes
// of the hash that the stored layout lacks keep theirs.
TEST(LoadingHelpers, CheckedReadOfAnOlderLayout)
{
    LoadingHelpersOldRecord old;
    old.m_Assets.resize(3);
    old.m_Assets[0].instanceID = -20;
    old.m_Assets[1].instanceID = 44;
    old.m_Assets[2].instanceID = 0;
    old.m_AssetBundleNames.push_back(PPtr<GameObject>::FromInstanceID(-30));
    old.m_Hash.first = 0x11;
    old.m_Hash.last = 0xFF;
    old.m_After = 5;
    TypeTree tree(kMemTypeTree);
    // The tree generated from the old record is the stored layout that the current record is read
    // against.
    LoadingHelpersGenerate(old, tree);
    dynamic_array<uint8_t> bytes = LoadingHelpersWrite(old, kIsObjectCopy);

    LoadingHelpersRecord back;
    // Pre-filled names and hash show which values the read leaves in place.
    back.m_AssetBundleNames = { core::string("kept"), core::string("dropped") };
    back.m_Hash = LoadingHelpersCountingHash();
    LoadingHelpersCheckedRead(back, tree, bytes, kIsObjectCopy);
    // The 4-byte elements are read one by one, and each m_FileID comes back as the reference's
    // instance ID.
    EXPECT_EQ(std::vector<int32_t>({ -20, 44, 0 }), LoadingHelpersIDs(back.m_Assets));
    // The stored count holds; the element itself cannot be converted.
    ASSERT_EQ(1u, back.m_AssetBundleNames.size());
    EXPECT_STREQ("kept", back.m_AssetBundleNames[0].c_str());
    EXPECT_EQ(0x11, back.m_Hash.bytes[0]);
    EXPECT_EQ(0xFF, back.m_Hash.bytes[15]);
    // Bytes 1 to 14 are absent from the stored layout, so they keep the 0xA0 + i they were given.
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(0xA0 + i, back.m_Hash.bytes[i]) << i;
    // m_After still lands correctly after all the mismatched fields.
    EXPECT_EQ(5, back.m_After);
}

// A field whose declared class changed keeps its references.
template<class Target>
struct LoadingHelpersReferences
{
    // The type name does not depend on Target, so the older GameObject layout and the current
    // Object layout share one name.
    static const char* GetTypeString() { return "LoadingHelpersReferences"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Target);
        TRANSFER(m_List);
    }
    PPtr<Target> m_Target;
    dynamic_array<PPtr<Target> > m_List;
};

TEST(LoadingHelpers, CheckedReadKeepsReferencesStoredUnderAnotherClass)
{
    LoadingHelpersReferences<GameObject> old;
    old.m_Target = PPtr<GameObject>::FromInstanceID(-40);
    old.m_List.push_back(PPtr<GameObject>::FromInstanceID(-42));
    old.m_List.push_back(PPtr<GameObject>::FromInstanceID(0));
    TypeTree tree(kMemTypeTree);
    LoadingHelpersGenerate(old, tree);
    dynamic_array<uint8_t> bytes = LoadingHelpersWrite(old, kIsObjectCopy);

    LoadingHelpersReferences<Object> back;
    LoadingHelpersCheckedRead(back, tree, bytes, kIsObjectCopy);
    EXPECT_EQ(-40, back.m_Target.GetInstanceID());
    EXPECT_EQ(std::vector<int32_t>({ -42, 0 }), LoadingHelpersIDs(back.m_List));
}

TEST(LoadingHelpers, RemappingVisitsEachListedReferenceWithTheFieldsFlags)
{
    class Functor : public GenerateIDFunctor
    {
    public:
        // Records every ID and its flags; any nonzero ID is moved by 1000 and 0 stays 0, so -12
        // becomes 988 and 8 becomes 1008.
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
        {
            seen.push_back(instanceID);
            flags.push_back(uint32_t(metaFlags));
            return instanceID == 0 ? 0 : instanceID + 1000;
        }
        std::vector<int32_t> seen;
        std::vector<uint32_t> flags;
    };
    LoadingHelpersRecord record = LoadingHelpersSample();
    Functor functor;
    PPtrRemapper remapper(0, true);
    remapper.SetFunctor(&functor);
    record.Transfer(remapper);

    // Only m_Assets' three references are visited, in stored order, the null one included.
    EXPECT_EQ(std::vector<int32_t>({ -12, 0, 8 }), functor.seen);
    for (uint32_t flags : functor.flags)
        EXPECT_NE(0u, flags & kStrongPPtrMask);
    EXPECT_EQ(std::vector<int32_t>({ 988, 0, 1008 }), LoadingHelpersIDs(record.m_Assets));
    // Nothing else changes.
    LoadingHelpersRecord untouched = LoadingHelpersSample();
    // Copies the remapped list into a fresh sample, so ExpectSame then checks that every other
    // field is unchanged.
    untouched.m_Assets = record.m_Assets;
    LoadingHelpersExpectSame(untouched, record);
}

TEST(LoadingHelpers, ListCountsTheDataCannotHoldReadNothing)
{
    LoadingHelpersImage image(false);
    // The count 0x40000000 stands for far more elements than the few bytes that follow could hold.
    image.Str("level").U32(0x40000000).Str("ui");
    dynamic_array<uint8_t> bytes = image.Bytes();
    LoadingHelpersRecord back;
    // Pre-sized, so the empty list checked below shows the read cleared it.
    back.m_AssetBundleNames.resize(3);
    LogCapture log;
    MemoryCacheReader memory(bytes);
    StreamReader reader(kIsObjectCopy, kMemSerialization);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    back.Transfer(reader);
    reader.GetCachedReader().Close();
    EXPECT_FALSE(log.Entries().empty());
    EXPECT_STREQ("level", back.m_Name.c_str());
    // The name is read, the oversized list ends up empty, and nothing after it is read, with an
    // error logged.
    EXPECT_TRUE(back.m_AssetBundleNames.empty());
    EXPECT_TRUE(back.m_Assets.empty());
}
