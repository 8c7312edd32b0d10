// The serialized file reader over files made by SerializedFileWriter: what it
// opens and refuses (with which message), the per-object type fix-ups of old
// versions, the class remapping, and how objects are read (plain, checked,
// byte-swapped) with the mismatch reports.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"

// ---------------------------------------------------------------------------
// Test classes

// An int, a string, an int array and a float; an object made to stand for
// the class's former layout has m_Old in place of the float.
class SerializedFileTestThing : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(SerializedFileTestThing, Object)
public:
    // Forwards the label and creation mode to Object unchanged; the fields start at their in-class
    // initial values, not at the ones Reset sets.
    SerializedFileTestThing(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    // One field order serves every transfer kind: the base class's fields, then m_Value, m_Text,
    // m_Numbers, and a last field picked by m_WithOldField. An object with that flag set therefore
    // generates a type tree and bytes that differ from the current layout only in the final 4-byte
    // field. That is how the tests build a former layout of the same class.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The check is made at compile time, so only a StreamReader needs GetCachedReader. On a
        // read it records the reader's resource image at index 0 before any field is read, so a
        // test can see which image the file passed down.
        if constexpr (std::is_same<TransferFunction, StreamReader>::value)
            m_SeenImage = transfer.GetCachedReader().GetResourceImage(0);
        TRANSFER(m_Value);
        TRANSFER(m_Text);
        TRANSFER(m_Numbers);
        // m_WithOldField itself is never transferred. It only shapes the layout of the object it
        // is set on, and a read object keeps whatever value it had, which is false for a new one.
        if (m_WithOldField)
            TRANSFER(m_Old);
        else
            TRANSFER(m_Ratio);
    }
    // Each transfer kind the tests use is routed to the object root transfer; only the generator
    // override below does anything more.
    void VirtualTransfer(StreamWriter& transfer) override { transfer.TransferObjectRoot(*this); }
    void VirtualTransfer(StreamReader& transfer) override { transfer.TransferObjectRoot(*this); }
    void VirtualTransfer(PPtrRemapper& transfer) override { transfer.TransferObjectRoot(*this); }
    // Only this override counts. s_GeneratorRuns therefore rises once for each type tree generated
    // for either test class, whether GenerateTypeTree asks for it or the reader does while
    // comparing layouts.
    void VirtualTransfer(TypeTreeGenerator& transfer) override
    {
        ++s_GeneratorRuns;
        transfer.TransferObjectRoot(*this);
    }
    void VirtualTransfer(SafeTypeTreeReader& transfer) override { transfer.TransferObjectRoot(*this); }

    // Gives values that differ both from the in-class initializers and from
    // FillSerializedFileTestThing, so a field a read leaves untouched can be told apart. After a
    // checked read of the former layout, m_Ratio is expected to be 0.5.
    void Reset() override
    {
        m_Value = -1;
        m_Ratio = 0.5f;
        m_Old = 0;
    }

    int32_t m_Value = 0;
    core::string m_Text;
    // Allocated under kMemSerialization; Transfer writes it as a count followed by the elements,
    // as the hand-built big-endian bytes show.
    dynamic_array<int32_t> m_Numbers{kMemSerialization};
    int32_t m_Old = 0;
    float m_Ratio = 0.0f;
    // Chooses m_Old or m_Ratio in Transfer; it is set only on objects meant to stand for the
    // former layout.
    bool m_WithOldField = false;
    // Null until a StreamReader transfer stores resource image 0 of the file being read.
    ResourceImage* m_SeenImage = nullptr;

    // Tests read it as a difference between before and after, so runs made by other tests do not
    // matter.
    static int s_GeneratorRuns;
};

// Another class with the same serialized form.
class SerializedFileTestOther : public SerializedFileTestThing
{
    // Adds no fields, so its type tree and bytes match SerializedFileTestThing's and only its
    // registered class ID differs. This lets the tests change an object's class without changing
    // its layout.
    MIRUX_DECLARE_OBJECT_CLASS(SerializedFileTestOther, SerializedFileTestThing)
public:
    SerializedFileTestOther(MemLabelIdentifier label, ObjectCreationMode mode) : SerializedFileTestThing(label, mode) {}
};

// Static storage for the two type records and for the generator counter, which starts at zero.
Type SerializedFileTestThing::s_TypeRecord;
Type SerializedFileTestOther::s_TypeRecord;
int SerializedFileTestThing::s_GeneratorRuns = 0;

enum
{
    // The persistent class IDs the two classes are registered under, which the built files store
    // in their type entries and in object class fields.
    kSerializedFileTestThingClassID = 29301,
    kSerializedFileTestOtherClassID = 29302,
};

// Registers the class under its ID with no type flags, so files that store that ID resolve to this
// class.
void SerializedFileTestThing::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SerializedFileTestThing>("SerializedFileTestThing", "", kSerializedFileTestThingClassID, kTypeNoFlags));
}

void SerializedFileTestOther::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SerializedFileTestOther>("SerializedFileTestOther", "", kSerializedFileTestOtherClassID, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_SerializedFileTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<SerializedFileTestThing, SerializedFileTestOther>);

// Keeps the message of each error entry in logged order and drops every other log type. A test can
// then compare the exact list of errors while other messages are ignored.
std::vector<std::string> SerializedFileTestErrors(const LogCapture& log)
{
    std::vector<std::string> errors;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeError)
            errors.push_back(entry.message);
    }
    return errors;
}

// Objects made for a test, destroyed with it.
template<class T>
struct SerializedFileTestObject
{
    // Creates the object with NewObject and destroys it with DestroySingleObject when the wrapper
    // leaves scope. Every use is a local in one test body, so each test's objects die with that
    // test.
    SerializedFileTestObject() : object(NewObject<T>()) {}
    ~SerializedFileTestObject() { DestroySingleObject(object); }
    T* operator->() { return object; }
    T& operator*() { return *object; }
    T* object;
};

// Sets every field that either layout writes, so the bytes come out known whether or not
// m_WithOldField is set. For value 3, m_Numbers becomes {30, -7}, m_Old becomes 99 and m_Ratio
// becomes 2.25. Returning the same object lets the call feed SerializedFileTestBytesOf directly.
SerializedFileTestThing& FillSerializedFileTestThing(SerializedFileTestThing& thing, int32_t value)
{
    thing.m_Value = value;
    thing.m_Text = "hello";
    thing.m_Numbers.clear();
    thing.m_Numbers.push_back(value * 10);
    thing.m_Numbers.push_back(-7);
    thing.m_Old = 99;
    thing.m_Ratio = 2.25f;
    return thing;
}

// Writes only the object's own bytes, in the layout its m_WithOldField selects, with
// kReadWriteFromSerializedFile. The builder places these bytes in a file's data block.
dynamic_array<uint8_t> SerializedFileTestBytesOf(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToMemory(object, bytes, kReadWriteFromSerializedFile);
    return bytes;
}

// Generates the tree of the object's current layout with no transfer instruction flags. Tests
// store it as a type entry's tree or compare stored trees against it.
TypeTree SerializedFileTestTreeOf(Object& object)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    return tree;
}

// The bytes of a SerializedFileTestThing (without m_Old) in big-endian order,
// written by hand.
dynamic_array<uint8_t> SerializedFileTestBigEndianThing(int32_t value, const char* text, const std::vector<int32_t>& numbers, float ratio)
{
    // Lays out, in order, m_Value, the string's length, its characters padded with zeros to a
    // 4-byte boundary, the array count, each element, and then the float's bit pattern.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // Emits the word's bytes from the top byte down, so 0x01020304 becomes 01 02 03 04.
    auto put32 = [&bytes](uint32_t word) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(word >> shift));
    };
    put32(uint32_t(value));
    put32(uint32_t(strlen(text)));
    for (const char* c = text; *c != 0; ++c)
        bytes.push_back(uint8_t(*c));
    // Padding depends on the total so far. With "swap", the value, the length and 4 characters
    // make 12 bytes and nothing is added; "abc" would make 11 bytes and get one zero.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    put32(uint32_t(numbers.size()));
    for (int32_t number : numbers)
        put32(uint32_t(number));
    // Copies the float's bits into an integer rather than converting its value, so 1.5f keeps its
    // IEEE bit pattern.
    uint32_t ratioBits;
    memcpy(&ratioBits, &ratio, 4);
    put32(ratioBits);
    return bytes;
}

// One type tree node: appended below the node at parentLevel.
void AddSerializedFileTestNode(TypeTree& tree, uint8_t parentLevel, const char* type, const char* name, int32_t byteSize, uint32_t metaFlags = 0)
{
    // Interns both strings first, then adds the node, and only afterwards takes a reference to it.
    // The node stores the string offsets, not the strings.
    const uint32_t typeOffset = tree.InternString(type);
    const uint32_t nameOffset = tree.InternString(name);
    const size_t position = tree.AddChildNode(parentLevel);
    TypeTreeNode& node = tree.Nodes()[position];
    node.m_TypeStrOffset = typeOffset;
    node.m_NameStrOffset = nameOffset;
    node.m_ByteSize = byteSize;
    node.m_MetaFlag = metaFlags;
}

// A script component's layout as old files store it: a 12-byte reference,
// an aligned byte, then (when asked for) the 8-byte script reference.
TypeTree SerializedFileTestScriptTree(bool withScript)
{
    // A new tree already holds a root node, which is named here rather than added. The fields sit
    // at m_GameObject 0 to 12, m_Enabled at 12 padded to 16 by the align flag, m_Script 16 to 24
    // and m_Tail 24 to 28, for 28 bytes. Without m_Script, m_Tail moves to 16 and the total is 20.
    TypeTree tree(kMemTypeTree);
    const uint32_t typeOffset = tree.InternString("MonoBehaviour");
    const uint32_t nameOffset = tree.InternString("Base");
    tree.Nodes()[0].m_TypeStrOffset = typeOffset;
    tree.Nodes()[0].m_NameStrOffset = nameOffset;
    AddSerializedFileTestNode(tree, 0, "PPtr<GameObject>", "m_GameObject", 12);
    AddSerializedFileTestNode(tree, 0, "UInt8", "m_Enabled", 1, kAlignBytesFlag);
    if (withScript)
        AddSerializedFileTestNode(tree, 0, "PPtr<MonoScript>", "m_Script", 8);
    AddSerializedFileTestNode(tree, 0, "int", "m_Tail", 4);
    return tree;
}

// The object bytes of SerializedFileTestScriptTree: the script pair at 16.
dynamic_array<uint8_t> SerializedFileTestScriptBytes(int32_t fileIndex, int32_t localIdentifier, bool bigEndian = false)
{
    // Twenty-eight zero bytes, matching the with-script layout, with the fileIndex word at offset
    // 16 and the localIdentifier word at 20. For bigEndian, each word's bytes are reversed before
    // the copy.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_initialized(28, 0);
    uint32_t pair[2] = {uint32_t(fileIndex), uint32_t(localIdentifier)};
    if (bigEndian)
    {
        pair[0] = __builtin_bswap32(pair[0]);
        pair[1] = __builtin_bswap32(pair[1]);
    }
    memcpy(bytes.data() + 16, pair, sizeof(pair));
    return bytes;
}

// Builds a file's records and object data, and writes it.
class SerializedFileTestBuilder
{
public:
    // Starts with the current engine version, so the reader's version rule passes unless a test
    // overwrites it; type trees and little-endian order are the defaults.
    explicit SerializedFileTestBuilder(bool hasTypeTrees = true, uint8_t byteOrder = kSerializedFileLittleEndian) : m_Data(kMemSerialization)
    {
        m_Metadata.engineVersion = kSerializedFileEngineVersion;
        m_Metadata.hasTypeTrees = hasTypeTrees;
        m_Metadata.byteOrder = byteOrder;
    }

    // The entry's position; the tree is copied, hashByte fills the hash's first byte.
    uint32_t AddType(int32_t classID, const TypeTree* tree, uint8_t hashByte = 0)
    {
        // The tree is stored only when the file has type trees; with hasTypeTrees false the entry
        // carries just its class ID and hash. The version 16 and 17 tests pass the returned
        // position as an object's typeID, while the version 15 and 10 tests pass a class ID there
        // instead.
        SerializedFileTypeEntry entry;
        entry.classID = classID;
        entry.typeHash.bytes[0] = hashByte;
        if (tree != nullptr && m_Metadata.hasTypeTrees)
            entry.typeTree = MIRUX_NEW(TypeTree, kMemTypeTree)(*tree);
        m_Metadata.types.push_back(entry);
        return uint32_t(m_Metadata.types.size() - 1);
    }

    // byteSize is the bytes' length plus sizeDelta; the data stays inside the file.
    SerializedFileObjectEntry& AddObject(int64_t localIdentifier, uint32_t typeID, const dynamic_array<uint8_t>& bytes, int32_t sizeDelta = 0)
    {
        SerializedFileObjectEntry entry;
        entry.localIdentifier = localIdentifier;
        // byteStart counts from the start of the data block; Bytes shifts it for versions that
        // count from the file's first byte.
        entry.byteStart = uint32_t(m_Data.size());
        entry.byteSize = uint32_t(int64_t(bytes.size()) + sizeDelta);
        entry.typeID = typeID;
        m_Data.insert(m_Data.end(), bytes.begin(), bytes.end());
        // A positive sizeDelta adds that many zeros, so the larger declared size still ends inside
        // the data. A negative one leaves this loop idle and only shortens byteSize, while the
        // bytes are still written in full.
        for (int32_t i = 0; i < sizeDelta; i++)
            m_Data.push_back(0);
        // Each next object starts on an 8-byte boundary, so a 28-byte object at 0 puts the next
        // one at 32.
        while (m_Data.size() % 8 != 0)
            m_Data.push_back(0);
        m_Metadata.objects.push_back(entry);
        // Callers set classID, scriptTypeIndex or isStripped on the returned entry straight away,
        // before adding another object.
        return m_Metadata.objects.back();
    }

    // Exposed so tests can set the engine version, target platform, external files or script
    // references, or corrupt entries, before Bytes writes them.
    SerializedFileMetadata& Metadata() { return m_Metadata; }

    // Below version 9 object starts count from the file's first byte, and the
    // data follows the 20-byte header.
    dynamic_array<uint8_t> Bytes(uint32_t version)
    {
        // Every start is shifted for the metadata write and shifted back afterwards, so the
        // builder's offsets stay relative to the data block and Bytes can be called again. An
        // object at data offset 32 would be written as 52 below version 9. The tests use versions
        // 10 to 17, where the shift is zero.
        const uint32_t shift = version >= 9 ? 0u : uint32_t(kSerializedFileHeaderSize);
        for (SerializedFileObjectEntry& object : m_Metadata.objects)
            object.byteStart += shift;
        dynamic_array<uint8_t> block(kMemSerialization);
        EXPECT_TRUE(WriteSerializedFileMetadata(m_Metadata, version, block));
        for (SerializedFileObjectEntry& object : m_Metadata.objects)
            object.byteStart -= shift;

        // The layout write gets the metadata block and the unshifted data. A failed write is
        // recorded by EXPECT_TRUE without stopping the test, which then gets whatever the call
        // left in file.
        dynamic_array<uint8_t> file(kMemSerialization);
        EXPECT_TRUE(WriteSerializedFileLayout(version, m_Metadata.byteOrder, block, m_Data.data(), m_Data.size(), file));
        return file;
    }

private:
    SerializedFileMetadata m_Metadata;
    dynamic_array<uint8_t> m_Data;
};

// Releases the reader it holds.
struct SerializedFileHandle
{
    // Constructs the reader with kMemSerialization and ends it with Release rather than delete
    // when the handle leaves scope.
    SerializedFileHandle() : file(MIRUX_NEW(SerializedFile, kMemSerialization)(kMemSerialization)) {}
    ~SerializedFileHandle() { file->Release(); }
    SerializedFile* operator->() { return file; }
    SerializedFile* file;
};

class SerializedFileTest : public TemporaryFolderTest
{
protected:
    SerializedFileTest() : TemporaryFolderTest("mirux-serializedfile") {}

    // Creates an async read manager only when none exists and remembers doing so, so TearDown
    // destroys only a manager this fixture made. The manager is set up before the temporary folder
    // and destroyed before the folder is torn down.
    void SetUp() override
    {
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_CreatedManager = true;
        }
        TemporaryFolderTest::SetUp();
    }

    void TearDown() override
    {
        if (m_CreatedManager)
            DestroyAsyncReadManager();
        TemporaryFolderTest::TearDown();
    }

    // Writes into the fixture's temporary folder. With the default name, every save in a test
    // overwrites the same level0 file, and each loop iteration releases its reader before the next
    // save.
    core::string Save(const dynamic_array<uint8_t>& bytes, const char* name = "level0")
    {
        const core::string path((m_Root + "/" + name).c_str());
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
        return path;
    }

    core::string Save(SerializedFileTestBuilder& builder, uint32_t version, const char* name = "level0")
    {
        return Save(builder.Bytes(version), name);
    }

    // Opens the whole file with the given options and resource images and returns InitializeRead's
    // result code. Tests compare that code with kOpened, kInvalid, kFormatTooNew or kFileTooLarge;
    // the remaining arguments are the same in every test.
    int Open(SerializedFileHandle& handle, const core::string& path, uint32_t options = 0,
        const SerializedFileResourceImages& images = SerializedFileResourceImages())
    {
        return handle->InitializeRead(path, images, 7168, false, options, 0, SerializedFile::kWholeFile);
    }

    // "Invalid serialized file. File: \"<path>\"" and the like.
    static std::string Quoted(const char* prefix, const core::string& path)
    {
        return std::string(prefix) + "File: \"" + path.c_str() + "\"";
    }

    // Set only when SetUp created the manager.
    bool m_CreatedManager = false;
};
}

// ---------------------------------------------------------------------------
// Opening and queries

TEST_F(SerializedFileTest, OpensAFileAndAnswersForItsObjects)
{
    // Four objects across three type entries, added in ascending identifier order -4, 3, 9, 12 so
    // that the file is valid. Class 88888 is registered by no class, so its entry resolves to a
    // placeholder type that keeps the stored ID.
    SerializedFileTestObject<SerializedFileTestThing> thing;
    SerializedFileTestObject<SerializedFileTestOther> other;
    const TypeTree thingTree = SerializedFileTestTreeOf(*thing);
    const TypeTree otherTree = SerializedFileTestTreeOf(*other);

    SerializedFileTestBuilder builder;
    const uint32_t thingType = builder.AddType(kSerializedFileTestThingClassID, &thingTree, 1);
    const uint32_t otherType = builder.AddType(kSerializedFileTestOtherClassID, &otherTree, 2);
    const uint32_t unknownType = builder.AddType(88888, &thingTree, 3);
    builder.AddObject(-4, otherType, SerializedFileTestBytesOf(FillSerializedFileTestThing(*other, 4)));
    builder.AddObject(3, thingType, SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 3)));
    // Object 9 uses unfilled bytes, since only its type is queried and never its fields.
    builder.AddObject(9, unknownType, SerializedFileTestBytesOf(*thing));
    builder.AddObject(12, thingType, SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 12)));

    SerializedFileHandle file;
    ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 17)));

    // Queries go by identifier, not position. 4 lies between stored identifiers and is absent, 5
    // has no type, and the highest identifier is 12 even though -4 comes first.
    EXPECT_TRUE(file->IsAvailable(3));
    EXPECT_FALSE(file->IsAvailable(4));
    EXPECT_EQ(TypeOf<SerializedFileTestOther>(), file->GetTypeOfObject(-4));
    EXPECT_EQ(nullptr, file->GetTypeOfObject(5));
    ASSERT_NE(nullptr, file->GetTypeOfObject(9));
    EXPECT_EQ(88888, file->GetTypeOfObject(9)->GetPersistentTypeID());
    EXPECT_EQ(12, file->GetHighestLocalIdentifier());

    // The placeholder class has no factory, so its object is left out.
    dynamic_array<int64_t> identifiers(kMemTempAlloc);
    file->GetAllLocalIdentifiers(identifiers);
    EXPECT_EQ((std::vector<int64_t>{-4, 3, 12}), std::vector<int64_t>(identifiers.begin(), identifiers.end()));

    const Type* type = nullptr;
    SerializedFileScriptTypeReference script;
    MemLabelIdentifier label = kMemTempAlloc;
    // label starts at kMemTempAlloc, so the check shows the call overwrites it. An object with no
    // script reference reports fileIndex -1 and localIdentifier 0.
    ASSERT_TRUE(file->GetObjectInfo(12, type, script, label));
    EXPECT_EQ(TypeOf<SerializedFileTestThing>(), type);
    EXPECT_EQ(-1, script.fileIndex);
    EXPECT_EQ(0, script.localIdentifier);
    EXPECT_EQ(kMemSerialization, label);
    EXPECT_FALSE(file->GetObjectInfo(13, type, script, label));
}

TEST_F(SerializedFileTest, EmptyAndMissingFiles)
{
    // A builder with no types or objects still makes a file that opens; its highest identifier is
    // then 0 and its identifier list is empty.
    SerializedFileTestBuilder builder;
    SerializedFileHandle empty;
    ASSERT_EQ(SerializedFile::kOpened, Open(empty, Save(builder, 17)));
    EXPECT_EQ(0, empty->GetHighestLocalIdentifier());
    dynamic_array<int64_t> identifiers(kMemTempAlloc);
    empty->GetAllLocalIdentifiers(identifiers);
    EXPECT_TRUE(identifiers.empty());

    // The failed open is judged only by its kInvalid result; whatever it logs is captured but not
    // compared.
    LogCapture log;
    SerializedFileHandle missing;
    EXPECT_EQ(SerializedFile::kInvalid, Open(missing, core::string((m_Root + "/absent").c_str())));
}

TEST_F(SerializedFileTest, FormatVersionAboveTheNewestIsTooNewWithoutAMessage)
{
    SerializedFileTestBuilder builder;
    // Builds a valid version 17 file, then sets byte 11 to 18, above the newest version. The open
    // must stop with kFormatTooNew and log no error at all.
    dynamic_array<uint8_t> bytes = builder.Bytes(17);
    bytes[11] = 18;
    LogCapture log;
    SerializedFileHandle file;
    EXPECT_EQ(SerializedFile::kFormatTooNew, Open(file, Save(bytes)));
    EXPECT_TRUE(SerializedFileTestErrors(log).empty());
}

TEST_F(SerializedFileTest, UnderlyingFilesOf4GiBOrMoreAreRefused)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    // No type trees, so the object is read plainly against its class's current layout.
    SerializedFileTestBuilder builder(false);
    builder.AddObject(1, builder.AddType(kSerializedFileTestThingClassID, nullptr), SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 1)));
    const core::string path = Save(builder, 17);

    // Sparse: the serialized file stays at the start, the rest reads as zeros.
    ASSERT_EQ(0, truncate(path.c_str(), off_t(0xFFFFFFFFll)));
    {
        // With the file extended to 4294967295 bytes, one below 4 GiB, the reader still opens it
        // and the object still reads. The scope releases this reader before the file grows again.
        SerializedFileHandle file;
        EXPECT_EQ(SerializedFile::kOpened, Open(file, path));
        SerializedFileTestObject<SerializedFileTestThing> back;
        file->ReadObject(1, 0, true, nullptr, nullptr, *back);
        EXPECT_EQ(1, back->m_Value);
    }

    // One byte more, 4294967296, crosses the limit: the open returns kFileTooLarge and logs
    // exactly one error naming both sizes and the path.
    ASSERT_EQ(0, truncate(path.c_str(), off_t(0x100000000ll)));
    LogCapture log;
    SerializedFileHandle file;
    EXPECT_EQ(SerializedFile::kFileTooLarge, Open(file, path));
    const std::string expected = std::string("Serialized file size of ") + FormatBytes(0x100000000ll).c_str() + " (4294967296 bytes) exceeds maximum. File name: "
        + path.c_str() + ".  Serialized files over " + FormatBytes(0xFFFFFFFFll).c_str() + " (4294967295 bytes) cannot be loaded by the player.  "
        "Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting "
        "the maximum texture sizes.";
    EXPECT_EQ(std::vector<std::string>{expected}, SerializedFileTestErrors(log));
}

TEST_F(SerializedFileTest, EngineVersionRuleAppliesOnlyToFilesWithObjectsAndWithoutTypeTrees)
{
    struct Case
    {
        const char* version;
        bool withObject;
        bool builtin;
        int result;
    };
    // Four cases on files without type trees. Two engine versions share their text before the
    // newline and differ after it. The refused one is accepted again when opened as built-in
    // resources, and a file with no objects opens under an unrelated version.
    const Case cases[] = {
        {"2017.2.0f3\n2", true, false, SerializedFile::kOpened},
        {"2017.2.0f3\n3", true, false, SerializedFile::kInvalid},
        {"2017.2.0f3\n3", true, true, SerializedFile::kOpened},
        {"5.6.1f1", false, false, SerializedFile::kOpened},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.version) + (test.withObject ? " with an object" : "") + (test.builtin ? " as built-in resources" : ""));
        SerializedFileTestObject<SerializedFileTestThing> thing;
        // A fresh builder for each case, with the case's version string replacing the current one.
        // The type entry is added even when no object uses it.
        SerializedFileTestBuilder builder(false);
        builder.Metadata().engineVersion = test.version;
        const uint32_t type = builder.AddType(kSerializedFileTestThingClassID, nullptr);
        if (test.withObject)
            builder.AddObject(1, type, SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 1)));
        const core::string path = Save(builder, 17);

        LogCapture log;
        SerializedFileHandle file;
        // Built-in resources are opened by passing kIsBuiltinResourcesFile as the option flags;
        // every other case passes none.
        ASSERT_EQ(test.result, Open(file, path, test.builtin ? uint32_t(kIsBuiltinResourcesFile) : 0u));
        if (test.result != SerializedFile::kOpened)
        {
            // The message names the path, the expected version text and the stored version
            // verbatim, newline included.
            const std::string expected = std::string("Invalid serialized file version. File: \"") + path.c_str()
                + "\". Expected version: 2017.2.0f3. Actual version: " + test.version + ".";
            EXPECT_EQ(std::vector<std::string>{expected}, SerializedFileTestErrors(log));
            continue;
        }
        EXPECT_TRUE(SerializedFileTestErrors(log).empty());
        if (test.builtin)
        {
            // Objects of the built-in resources are read with hide flags 63.
            SerializedFileTestObject<SerializedFileTestThing> back;
            file->ReadObject(1, 0, true, nullptr, nullptr, *back);
            EXPECT_EQ(1, back->m_Value);
            EXPECT_EQ(63u, back->GetHideFlags());
        }
    }
}

TEST_F(SerializedFileTest, FilesForAnotherTargetPlatformAreRefused)
{
    SerializedFileTestBuilder builder;
    // A stored target platform the reader does not accept. The open fails with kInvalid and the
    // message gives the stored value, 13, without a path.
    builder.Metadata().targetPlatform = 13;
    LogCapture log;
    SerializedFileHandle file;
    EXPECT_EQ(SerializedFile::kInvalid, Open(file, Save(builder, 17)));
    EXPECT_EQ(std::vector<std::string>{"The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                       "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
                                       "File's Build target is: 13\n"},
        SerializedFileTestErrors(log));
}

// Faults the layout leaves to the reader: each is refused with its message.
TEST_F(SerializedFileTest, InconsistentTablesAreRefusedWithAMessage)
{
    // Every case shares one valid tree and one object's bytes; only the tables built around them
    // are at fault.
    SerializedFileTestObject<SerializedFileTestThing> thing;
    const TypeTree tree = SerializedFileTestTreeOf(*thing);
    const dynamic_array<uint8_t> bytes = SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 1));

    struct Case
    {
        const char* name;
        uint32_t version;
        // Captureless lambdas, which convert to this plain function pointer, build each case's
        // tables.
        void (*build)(SerializedFileTestBuilder& builder, const TypeTree& tree, const dynamic_array<uint8_t>& bytes);
        const char* message; // followed by "File: \"<path>\""
    };
    const Case cases[] = {
        {"objects out of order", 17,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             const uint32_t type = b.AddType(kSerializedFileTestThingClassID, &t);
             // Identifiers 5 then 3 break ascending order.
             b.AddObject(5, type, o);
             b.AddObject(3, type, o);
         },
         "Invalid serialized file: its objects are not sorted by local identifier. "},
        {"an identifier twice", 17,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             const uint32_t type = b.AddType(kSerializedFileTestThingClassID, &t);
             // A repeated identifier gets the same message as a descending pair, so the order must
             // be strictly ascending.
             b.AddObject(4, type, o);
             b.AddObject(4, type, o);
         },
         "Invalid serialized file: its objects are not sorted by local identifier. "},
        {"a type index past the types", 17,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             // Only entry 0 exists, yet the object names entry 1.
             b.AddType(kSerializedFileTestThingClassID, &t);
             b.AddObject(1, 1, o);
         },
         "Invalid serialized file: object entry 0 names a type entry the file does not hold. "},
        {"a class-ID key no type carries", 15,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             b.AddType(kSerializedFileTestThingClassID, &t);
             // At version 15 the object's typeID is matched against class IDs. Here it names the
             // other test class, which no entry carries, and the message is the same as for an
             // index past the types.
             b.AddObject(1, kSerializedFileTestOtherClassID, o).classID = kSerializedFileTestOtherClassID;
         },
         "Invalid serialized file: object entry 0 names a type entry the file does not hold. "},
        {"an object's script index past the references", 16,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             // At version 16 the script index lives on the object; index 0 fails because the file
             // holds no script type references.
             b.AddObject(1, b.AddType(kSerializedFileTestThingClassID, &t), o).scriptTypeIndex = 0;
         },
         "Invalid serialized file: entry 0 names a script type reference the file does not hold. "},
        {"a type's script index past the references", 17,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             const uint32_t type = b.AddType(kSerializedFileTestThingClassID, &t);
             // At version 17 the script index lives on the type entry; 2 points past the empty
             // reference list.
             b.Metadata().types[type].scriptTypeIndex = 2;
             b.AddObject(1, type, o);
         },
         "Invalid serialized file: entry 0 names a script type reference the file does not hold. "},
        {"a script reference to an absent external file", 17,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             b.AddObject(1, b.AddType(kSerializedFileTestThingClassID, &t), o);
             // Script reference {1, 7} names external file 1 while the file lists no external
             // files.
             b.Metadata().scriptTypes.push_back(SerializedFileScriptTypeReference{1, 7});
         },
         "Invalid serialized file: script type reference 0 names an external file the file does not hold. "},
        {"objects of one entry stripped and not", 16,
         [](SerializedFileTestBuilder& b, const TypeTree& t, const dynamic_array<uint8_t>& o) {
             const uint32_t type = b.AddType(kSerializedFileTestThingClassID, &t);
             b.AddObject(1, type, o);
             // One version 16 entry is used by two objects, one stripped and one not; this mix
             // gets only the generic message.
             b.AddObject(2, type, o).isStripped = 1;
         },
         "Invalid serialized file. "},
    };
    for (const Case& test : cases)
    {
        // Each case saves its file over the last one and expects kInvalid with exactly one error:
        // the case's message with the quoted path appended.
        SCOPED_TRACE(test.name);
        SerializedFileTestBuilder builder;
        test.build(builder, tree, bytes);
        const core::string path = Save(builder, test.version);
        LogCapture log;
        SerializedFileHandle file;
        EXPECT_EQ(SerializedFile::kInvalid, Open(file, path));
        EXPECT_EQ(std::vector<std::string>{Quoted(test.message, path)}, SerializedFileTestErrors(log));
    }
}

// ---------------------------------------------------------------------------
// Type fix-ups of old versions and class remapping

TEST_F(SerializedFileTest, Version15SplitsAnEntryByScriptIndexAndFixesObjectClasses)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    const TypeTree tree = SerializedFileTestTreeOf(*thing);
    const dynamic_array<uint8_t> bytes = SerializedFileTestBytesOf(*thing);

    SerializedFileTestBuilder builder;
    // Two script references, with local identifiers 50 and 60. The three type entries get hash
    // bytes 0x5A, 0x11 and 0x22, so a copied hash can be traced back to its source.
    builder.Metadata().scriptTypes.push_back(SerializedFileScriptTypeReference{0, 50});
    builder.Metadata().scriptTypes.push_back(SerializedFileScriptTypeReference{0, 60});
    builder.AddType(114, &tree, 0x5A);
    builder.AddType(kSerializedFileTestThingClassID, &tree, 0x11);
    builder.AddType(-3, &tree, 0x22);
    // Objects 1 and 2 share the class-114 entry but name different script references, so one entry
    // cannot serve both.
    SerializedFileObjectEntry& first = builder.AddObject(1, 114, bytes);
    first.classID = 114;
    first.scriptTypeIndex = 0;
    SerializedFileObjectEntry& second = builder.AddObject(2, 114, bytes);
    second.classID = 114;
    second.scriptTypeIndex = 1;
    // Stored under the test class's key, but of the other class.
    builder.AddObject(3, kSerializedFileTestThingClassID, bytes).classID = kSerializedFileTestOtherClassID;
    // A script class's entry (stored negative) takes the object's class.
    builder.AddObject(4, uint32_t(-3), bytes).classID = 114;

    SerializedFileHandle file;
    ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 15)));
    const dynamic_array<SerializedFile::SerializedType>& types = file->GetTypes();
    const dynamic_array<SerializedFile::ObjectInfo>& objects = file->GetObjects();
    ASSERT_EQ(4u, objects.size());
    // Two entries are added to the three stored: one for the second script index and one for the
    // changed class.
    ASSERT_EQ(5u, types.size());

    // Object 1 keeps entry 0, which takes its script index 0.
    EXPECT_EQ(0u, objects[0].typeIndex);
    EXPECT_EQ(0, types[0].scriptTypeIndex);
    // Object 2 gets entry 3, a copy of entry 0 with its own tree, equal in content but not shared.
    // It keeps entry 0's hash and enabled comparison but takes script index 1, so GetObjectInfo
    // reports its script as {0, 60}.
    const SerializedFile::SerializedType& split = types[objects[1].typeIndex];
    EXPECT_EQ(3u, objects[1].typeIndex);
    EXPECT_EQ(114, split.type->GetPersistentTypeID());
    EXPECT_EQ(1, split.scriptTypeIndex);
    ASSERT_NE(nullptr, split.typeTree);
    EXPECT_NE(types[0].typeTree, split.typeTree);
    EXPECT_TRUE(CompareTypeTrees(types[0].typeTree->Root(), split.typeTree->Root()));
    EXPECT_EQ(0x5A, split.typeHash.bytes[0]);
    EXPECT_EQ(1, split.enableTypeTreeCompare);

    const Type* type = nullptr;
    SerializedFileScriptTypeReference script;
    MemLabelIdentifier label;
    ASSERT_TRUE(file->GetObjectInfo(2, type, script, label));
    EXPECT_EQ(0, script.fileIndex);
    EXPECT_EQ(60, script.localIdentifier);

    // Object 3 gets entry 4, which has the other test class, the 0x11 hash of the entry it was
    // stored under, and comparison turned off.
    const SerializedFile::SerializedType& fixed = types[objects[2].typeIndex];
    EXPECT_EQ(4u, objects[2].typeIndex);
    EXPECT_EQ(TypeOf<SerializedFileTestOther>(), fixed.type);
    EXPECT_EQ(0, fixed.enableTypeTreeCompare);
    EXPECT_EQ(0x11, fixed.typeHash.bytes[0]);

    // Object 4 stays on entry 2, which now carries class 114 with comparison off instead of the
    // negative ID.
    EXPECT_EQ(2u, objects[3].typeIndex);
    EXPECT_EQ(114, types[2].type->GetPersistentTypeID());
    EXPECT_EQ(0, types[2].enableTypeTreeCompare);
}

TEST_F(SerializedFileTest, OldClassesAreReadAsTheirCurrentClasses)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    const TypeTree tree = SerializedFileTestTreeOf(*thing);
    const dynamic_array<uint8_t> bytes = SerializedFileTestBytesOf(*thing);
    struct Case
    {
        int32_t stored;
        int32_t current; // -1: no class
    };
    // Each pair is a stored class ID and the ID the reader is expected to resolve it to. 240 is
    // kept as it is, and the negative ID resolves to no type.
    const Case cases[] = {{241, 240}, {243, 273}, {245, 272}, {1011, 319}, {1012, 319}, {1046, 1055}, {1054, 1055}, {-5, -1}, {240, 240}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.stored);
        SerializedFileTestBuilder builder;
        // Each case stores one object of that class, with hash byte 7 and the thing's tree.
        builder.AddObject(1, builder.AddType(test.stored, &tree, 7), bytes);
        SerializedFileHandle file;
        ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 17)));
        const Type* type = file->GetTypeOfObject(1);
        if (test.current == -1)
            EXPECT_EQ(nullptr, type);
        else
        {
            ASSERT_NE(nullptr, type);
            EXPECT_EQ(test.current, type->GetPersistentTypeID());
        }
        // A remapped object keeps the stored layout to read against.
        const SerializedFile::SerializedType& entry = file->GetTypes()[file->GetObjects()[0].typeIndex];
        ASSERT_NE(nullptr, entry.typeTree);
        // The stored hash stays as well, whatever the class becomes.
        EXPECT_EQ(7, entry.typeHash.bytes[0]);
    }
}

TEST_F(SerializedFileTest, Version10TakesScriptReferencesFromTheObjectBytes)
{
    const TypeTree tree = SerializedFileTestScriptTree(true);
    // Both byte orders must give the same references, since SerializedFileTestScriptBytes reverses
    // the pair's words exactly when the file is flagged big-endian.
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFileTestBuilder builder(true, uint8_t(bigEndian ? kSerializedFileBigEndian : kSerializedFileLittleEndian));
        SerializedFileExternalReference builtin;
        // A file index of 1 needs at least one listed external file, as the refused-reference case
        // with no externals shows; the built-in resources are listed first here.
        builtin.pathName = "library/mirux default resources";
        builder.Metadata().externals.push_back(builtin);
        SerializedFileExternalReference other;
        other.pathName = "sharedassets0.assets";
        builder.Metadata().externals.push_back(other);
        builder.AddType(114, &tree);
        // The pairs stored in the object bytes are (1, 12000), (0, 77), (2, 12000) and (0, 77).
        // Each distinct pair is kept once, giving three script references, and objects 2 and 4 end
        // up sharing one type entry.
        builder.AddObject(1, 114, SerializedFileTestScriptBytes(1, 12000, bigEndian)).classID = 114;
        builder.AddObject(2, 114, SerializedFileTestScriptBytes(0, 77, bigEndian)).classID = 114;
        builder.AddObject(3, 114, SerializedFileTestScriptBytes(2, 12000, bigEndian)).classID = 114;
        builder.AddObject(4, 114, SerializedFileTestScriptBytes(0, 77, bigEndian)).classID = 114;

        SerializedFileHandle file;
        ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 10)));
        const dynamic_array<SerializedFileScriptTypeReference>& scripts = file->GetScriptTypeReferences();
        ASSERT_EQ(3u, scripts.size());

        // The built-in terrain script's components are terrains.
        ASSERT_NE(nullptr, file->GetTypeOfObject(1));
        EXPECT_EQ(218, file->GetTypeOfObject(1)->GetPersistentTypeID());
        // The same local identifier in the other external file is not the built-in script, so
        // object 3 stays class 114.
        EXPECT_EQ(114, file->GetTypeOfObject(3)->GetPersistentTypeID());

        const Type* type = nullptr;
        SerializedFileScriptTypeReference script;
        MemLabelIdentifier label;
        for (int64_t identifier : {2, 4})
        {
            ASSERT_TRUE(file->GetObjectInfo(identifier, type, script, label));
            EXPECT_EQ(0, script.fileIndex);
            EXPECT_EQ(77, script.localIdentifier);
        }
        ASSERT_TRUE(file->GetObjectInfo(3, type, script, label));
        EXPECT_EQ(2, script.fileIndex);
        EXPECT_EQ(12000, script.localIdentifier);
        EXPECT_EQ(file->GetObjects()[1].typeIndex, file->GetObjects()[3].typeIndex);
    }
}

TEST_F(SerializedFileTest, Version10ScriptReferencesThatCannotBeTakenAreRefused)
{
    struct Case
    {
        const char* name;
        bool treeHasScript;
        int32_t fileIndex;
        uint32_t byteSize;
        const char* message; // path appended when it ends with a space
    };
    // In two cases the pair cannot be located and the error is logged without a path. In the other
    // two it is located but names no valid file, and the error carries the quoted path.
    const Case cases[] = {
        {"no m_Script field", false, 0, 28, "Script extraction failure"},
        {"the pair past the object's bytes", true, 0, 20, "Script extraction failure"},
        {"an external file the file does not list", true, 1, 28, "Invalid serialized file: object 1 has a script reference the file cannot hold. "},
        {"a negative file index", true, -1, 28, "Invalid serialized file: object 1 has a script reference the file cannot hold. "},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const TypeTree tree = SerializedFileTestScriptTree(test.treeHasScript);
        SerializedFileTestBuilder builder;
        builder.AddType(114, &tree);
        // sizeDelta is the wanted byte size minus 28. For 20 it is -8, so the declared object ends
        // at 20 and cuts off the pair at 16 to 24. The no-m_Script tree totals 20 bytes while 28
        // are declared.
        const dynamic_array<uint8_t> bytes = SerializedFileTestScriptBytes(test.fileIndex, 5);
        builder.AddObject(1, 114, bytes, int32_t(test.byteSize) - int32_t(bytes.size())).classID = 114;
        const core::string path = Save(builder, 10);
        LogCapture log;
        SerializedFileHandle file;
        EXPECT_EQ(SerializedFile::kInvalid, Open(file, path));
        const std::string message = test.message;
        // Messages ending in a space get the quoted path appended; the others stand alone.
        const std::string expected = message.back() == ' ' ? Quoted(test.message, path) : message;
        EXPECT_EQ(std::vector<std::string>{expected}, SerializedFileTestErrors(log));
    }
}

TEST_F(SerializedFileTest, FindOrAddTypeReusesMatchingEntriesAndCopiesHashedTemplates)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    const TypeTree tree = SerializedFileTestTreeOf(*thing);
    SerializedFileTestBuilder builder;
    // Entry 0 is the test class with hash byte 9, entry 1 is the other class with hash byte 0, and
    // the one object uses entry 0.
    builder.AddType(kSerializedFileTestThingClassID, &tree, 9);
    builder.AddType(kSerializedFileTestOtherClassID, &tree, 0);
    builder.AddObject(1, 0, SerializedFileTestBytesOf(*thing));
    SerializedFileHandle file;
    ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 17)));

    const Type* thingType = TypeOf<SerializedFileTestThing>();
    // With false as the second argument, the thing's existing entry 0 is found for both
    // last-argument values. With true, a new entry 2 is added once and then found again.
    EXPECT_EQ(0, file->FindOrAddType(thingType, false, -1, -1));
    EXPECT_EQ(0, file->FindOrAddType(thingType, false, -1, 0));
    EXPECT_EQ(2, file->FindOrAddType(thingType, true, -1, -1));
    EXPECT_EQ(2, file->FindOrAddType(thingType, true, -1, 0));

    // A template of another class never matches; a hashed one lends its tree.
    const int32_t copied = file->FindOrAddType(TypeOf<SerializedFileTestOther>(), false, -1, 0);
    // The other class gets a new entry 3 rather than entry 1, and it carries entry 0's tree and
    // hash byte 9.
    EXPECT_EQ(3, copied);
    const SerializedFile::SerializedType& entry = file->GetTypes()[size_t(copied)];
    ASSERT_NE(nullptr, entry.typeTree);
    EXPECT_TRUE(CompareTypeTrees(tree.Root(), entry.typeTree->Root()));
    EXPECT_EQ(9, entry.typeHash.bytes[0]);

    // These arguments add entry 4 with no tree and a layoutState of -1.
    const int32_t bare = file->FindOrAddType(thingType, false, 0, 1);
    EXPECT_EQ(4, bare);
    EXPECT_EQ(nullptr, file->GetTypes()[size_t(bare)].typeTree);
    EXPECT_EQ(-1, file->GetTypes()[size_t(bare)].layoutState);
}

// ---------------------------------------------------------------------------
// Reading objects

TEST_F(SerializedFileTest, EqualLayoutsAreReadPlainWithTheFilesResourceImages)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    // The stored tree equals the current layout, so reads are expected to be plain.
    const TypeTree tree = SerializedFileTestTreeOf(*thing);
    SerializedFileTestBuilder builder;
    const uint32_t type = builder.AddType(kSerializedFileTestThingClassID, &tree, 1);
    builder.AddObject(1, type, SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 1)));
    builder.AddObject(2, type, SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 2)));
    const core::string path = Save(builder, 17);

    // A six-byte file beside level0 is wrapped as resource image 0, and the reader is expected to
    // hand that same pointer to each object's transfer.
    const core::string imagePath((m_Root + "/level0.resG").c_str());
    ASSERT_TRUE(WriteBytesToFile("pixels", 6, imagePath));
    SerializedFileResourceImages images;
    images.images[0] = MIRUX_NEW(ResourceImage, kMemFile)(imagePath);
    SerializedFileHandle file;
    ASSERT_EQ(SerializedFile::kOpened, Open(file, path, 0, images));

    LogCapture log;
    // Counted from here, both reads together generate one tree. The first read compares the
    // layouts, and the entry then keeps kLayoutEqual.
    const int generatorRuns = SerializedFileTestThing::s_GeneratorRuns;
    for (int64_t identifier : {1, 2})
    {
        SerializedFileTestObject<SerializedFileTestThing> back;
        const TypeTree* storedTree = nullptr;
        bool readWithTypeTree = true;
        // readWithTypeTree starts true and storedTree starts null, so both writes are visible: the
        // read is plain, yet storedTree still points at entry 0's tree. With these arguments the
        // object comes back persistent with hide flags 0.
        file->ReadObject(identifier, 0, true, &storedTree, &readWithTypeTree, *back);
        EXPECT_EQ(int32_t(identifier), back->m_Value);
        EXPECT_EQ("hello", std::string(back->m_Text.c_str()));
        EXPECT_EQ((std::vector<int32_t>{int32_t(identifier) * 10, -7}), std::vector<int32_t>(back->m_Numbers.begin(), back->m_Numbers.end()));
        EXPECT_EQ(2.25f, back->m_Ratio);
        EXPECT_FALSE(readWithTypeTree);
        EXPECT_EQ(file->GetTypes()[0].typeTree, storedTree);
        EXPECT_TRUE(back->IsPersistent());
        EXPECT_EQ(0u, back->GetHideFlags());
        EXPECT_EQ(images.images[0], back->m_SeenImage);
    }
    // The layouts are compared once per entry.
    EXPECT_EQ(generatorRuns + 1, SerializedFileTestThing::s_GeneratorRuns);
    EXPECT_EQ(SerializedFile::kLayoutEqual, file->GetTypes()[0].layoutState);
    EXPECT_TRUE(SerializedFileTestErrors(log).empty());
}

TEST_F(SerializedFileTest, DifferingLayoutsAreReadCheckedFromDefaults)
{
    SerializedFileTestObject<SerializedFileTestThing> former;
    // The stored layout has m_Old where the current one has m_Ratio, and its bytes carry value 5
    // and m_Old 99.
    former->m_WithOldField = true;
    const TypeTree formerTree = SerializedFileTestTreeOf(*former);
    const dynamic_array<uint8_t> bytes = SerializedFileTestBytesOf(FillSerializedFileTestThing(*former, 5));

    struct Case
    {
        const char* name;
        bool compare;  // the entry's compare flag (cleared by a version-15 fix-up)
        int32_t sizeDelta;
        bool reported;
    };
    const Case cases[] = {
        {"exact size", true, 0, false},
        {"fewer bytes consumed than stored", true, 4, false},
        {"without comparison", false, 0, false},
        {"more bytes stored than the object holds", true, -4, true},
        {"a field read past the object's end", true, -8, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        SerializedFileTestBuilder builder;
        // Version 15 clears the compare flag of an entry whose class the object changes.
        builder.AddType(kSerializedFileTestOtherClassID, &formerTree, 1);
        // The object's classID is either the entry's own class, which keeps comparison on, or the
        // test class, which the fix-up uses to turn comparison off.
        builder.AddObject(1, kSerializedFileTestOtherClassID, bytes, test.sizeDelta).classID =
            test.compare ? kSerializedFileTestOtherClassID : kSerializedFileTestThingClassID;
        SerializedFileHandle file;
        ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 15)));

        SerializedFileTestObject<SerializedFileTestThing> back;
        // Set to 7, so getting 0.5 back shows the read reset the object before filling it, rather
        // than leaving the field as it was.
        back->m_Ratio = 7.0f;
        LogCapture log;
        const TypeTree* storedTree = nullptr;
        bool readWithTypeTree = false;
        // Every case reads with the type tree, even the one with comparison off, and with these
        // arguments the object stays non-persistent.
        file->ReadObject(1, 1, false, &storedTree, &readWithTypeTree, *back);
        EXPECT_TRUE(readWithTypeTree);
        ASSERT_NE(nullptr, storedTree);
        EXPECT_TRUE(CompareTypeTrees(formerTree.Root(), storedTree->Root()));
        EXPECT_FALSE(back->IsPersistent());
        EXPECT_EQ("hello", std::string(back->m_Text.c_str()));
        // The stored layout has no m_Ratio: it keeps the value Reset gave it.
        EXPECT_EQ(0.5f, back->m_Ratio);
        const std::vector<std::string> errors = SerializedFileTestErrors(log);
        // Declaring 4 bytes more than the checked read consumes goes unreported; only reads that
        // run past the declared size log an error.
        if (!test.reported)
        {
            EXPECT_EQ(5, back->m_Value);
            EXPECT_EQ(std::vector<std::string>{}, errors);
            continue;
        }
        // A checked read that runs past the declared size is reported as one byte more than that
        // size. With N bytes written and sizeDelta -4, the message reads N-3 against an expected
        // N-4. Only the last error is compared.
        const std::string expected = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
            file->GetTypeOfObject(1)->GetName(), int(bytes.size()) + test.sizeDelta + 1, int(bytes.size()) + test.sizeDelta).c_str();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(expected, errors.back());
    }
}

TEST_F(SerializedFileTest, PlainReadsThatConsumeAnotherSizeAreReported)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    const dynamic_array<uint8_t> bytes = SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 8));
    // The test class's bytes at its current layout, read plainly from a file without type trees,
    // with the declared size 4 above or 4 below them.
    const int32_t size = int32_t(bytes.size());
    struct Case
    {
        int32_t sizeDelta;
        int32_t reportedRead;
    };
    // Past the object's end the read stops, counted as one byte more.
    const Case cases[] = {{4, size}, {-4, size - 3}};
    // Unlike the checked read, a plain read reports both directions. For a 40-byte object, +4
    // gives "Read 40 bytes but expected 44" and -4 gives "Read 37 bytes but expected 36"; m_Value
    // still comes back 8 each time.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sizeDelta);
        SerializedFileTestBuilder builder(false);
        builder.AddObject(1, builder.AddType(kSerializedFileTestThingClassID, nullptr), bytes, test.sizeDelta);
        SerializedFileHandle file;
        ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 17)));

        SerializedFileTestObject<SerializedFileTestThing> back;
        LogCapture log;
        bool readWithTypeTree = true;
        file->ReadObject(1, 0, true, nullptr, &readWithTypeTree, *back);
        EXPECT_FALSE(readWithTypeTree);
        EXPECT_EQ(8, back->m_Value);
        const std::vector<std::string> errors = SerializedFileTestErrors(log);
        ASSERT_FALSE(errors.empty());
        const std::string expected = FormatString("Mismatched serialization in the builtin class 'SerializedFileTestThing'. (Read %d bytes but expected %d bytes)",
            int(test.reportedRead), int(size + test.sizeDelta)).c_str();
        EXPECT_EQ(expected, errors.back());
    }
}

TEST_F(SerializedFileTest, BigEndianFilesAreReadSwapped)
{
    SerializedFileTestObject<SerializedFileTestThing> current;
    const TypeTree currentTree = SerializedFileTestTreeOf(*current);
    SerializedFileTestObject<SerializedFileTestThing> former;
    former->m_WithOldField = true;
    const TypeTree formerTree = SerializedFileTestTreeOf(*former);

    struct Case
    {
        const char* name;
        bool hasTypeTrees;
        bool formerLayout;
    };
    // Without type trees the read is plain; with the current tree it is equal and plain; with the
    // former tree it is checked. All three must undo the byte order.
    const Case cases[] = {{"without type trees", false, false}, {"equal layout", true, false}, {"differing layout", true, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        SerializedFileTestBuilder builder(test.hasTypeTrees, kSerializedFileBigEndian);
        const uint32_t type = builder.AddType(kSerializedFileTestThingClassID, test.formerLayout ? &formerTree : &currentTree);
        // Each value changes if its bytes are reversed, so a read without swapping would not give
        // it back. The words follow the layout without m_Old.
        dynamic_array<uint8_t> bytes = SerializedFileTestBigEndianThing(-300000, "swap", {1, -2, 0x01020304}, 1.5f);
        if (test.formerLayout)
        {
            // m_Old in place of m_Ratio.
            const uint8_t old[4] = {0, 0, 0, 42};
            // The final word becomes big-endian 42. The former layout reads it as m_Old, so
            // m_Ratio is left at its reset value of 0.5.
            memcpy(bytes.end() - 4, old, 4);
        }
        builder.AddObject(7, type, bytes);
        SerializedFileHandle file;
        ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 17)));
        // The file's big-endian flag makes the reader report itself as swapped.
        EXPECT_TRUE(file->IsSwapped());

        SerializedFileTestObject<SerializedFileTestThing> back;
        LogCapture log;
        bool readWithTypeTree = false;
        file->ReadObject(7, 0, true, nullptr, &readWithTypeTree, *back);
        EXPECT_EQ(test.formerLayout, readWithTypeTree);
        EXPECT_EQ(-300000, back->m_Value);
        EXPECT_EQ("swap", std::string(back->m_Text.c_str()));
        EXPECT_EQ((std::vector<int32_t>{1, -2, 0x01020304}), std::vector<int32_t>(back->m_Numbers.begin(), back->m_Numbers.end()));
        EXPECT_EQ(test.formerLayout ? 0.5f : 1.5f, back->m_Ratio);
        EXPECT_EQ(std::vector<std::string>{}, SerializedFileTestErrors(log));
    }
}

TEST_F(SerializedFileTest, ReadingAnAbsentObjectLeavesItAlone)
{
    SerializedFileTestObject<SerializedFileTestThing> thing;
    const TypeTree tree = SerializedFileTestTreeOf(*thing);
    SerializedFileTestBuilder builder;
    builder.AddObject(1, builder.AddType(kSerializedFileTestThingClassID, &tree), SerializedFileTestBytesOf(FillSerializedFileTestThing(*thing, 1)));
    SerializedFileHandle file;
    // Opened as built-in resources, whose read objects otherwise get hide flags 63.
    ASSERT_EQ(SerializedFile::kOpened, Open(file, Save(builder, 17), kIsBuiltinResourcesFile));

    SerializedFileTestObject<SerializedFileTestThing> back;
    back->m_Value = 31;
    const TypeTree* storedTree = &tree;
    bool readWithTypeTree = true;
    // Identifier 2 is not in the file. The object keeps m_Value 31 and stays non-persistent with
    // hide flags 0. storedTree keeps the pointer passed in, readWithTypeTree is set to false, and
    // the entry's layout is never compared.
    file->ReadObject(2, 0, true, &storedTree, &readWithTypeTree, *back);
    EXPECT_EQ(31, back->m_Value);
    EXPECT_FALSE(back->IsPersistent());
    EXPECT_EQ(0u, back->GetHideFlags());
    EXPECT_EQ(&tree, storedTree);
    EXPECT_FALSE(readWithTypeTree);
    EXPECT_EQ(SerializedFile::kLayoutNotCompared, file->GetTypes()[0].layoutState);
}

TEST(SerializedFileMismatchReport, NamesTheClassAsFarAsItIsKnown)
{
    // A plain TEST without the fixture; only the report function is called, with hand-built types.
    // One is a placeholder with only a persistent ID; the other is a script type with ID 114, a
    // class name and a factory.
    SerializedFileTestObject<SerializedFileTestThing> thing;
    Type placeholder;
    placeholder.persistentTypeID = 4711;
    Type script;
    script.persistentTypeID = 114;
    script.className = "MonoBehaviour";
    script.factory = &ProduceNothing;

    LogCapture log;
    // The arguments run type, expected size, read size, object, so (nullptr, 12, 8) gives "Read 8
    // bytes but expected 12 bytes" for an unknown class.
    ReportMismatchedSerialization(nullptr, 12, 8, *thing);
    // A registered type is named as a builtin class; the placeholder, with no class name set, is
    // named by its type id.
    ReportMismatchedSerialization(TypeOf<SerializedFileTestThing>(), 12, 16, *thing);
    ReportMismatchedSerialization(&placeholder, 12, 8, *thing);
    // The script type gets the script wording; with no name query set, it says the script is
    // unknown or not yet loaded.
    ReportMismatchedSerialization(&script, 12, 8, *thing);
    // A query that names the script changes the wording to "probably Game.Player?". It is cleared
    // straight after, so later reports do not use it.
    SetMismatchedScriptNameQuery([](Object&, core::string& name) {
        name = "Game.Player";
        return true;
    });
    ReportMismatchedSerialization(&script, 12, 8, *thing);
    SetMismatchedScriptNameQuery(nullptr);

    const std::string scriptTail = ") has a different serialization layout when loading. (Read 8 bytes but expected 12 bytes)\n"
                                   "Did you #ifdef MIRUX_EDITOR a section of your serialized properties in any of your scripts?";
    EXPECT_EQ((std::vector<std::string>{
                  "Mismatched serialization in an unknown class. (Read 8 bytes but expected 12 bytes)",
                  "Mismatched serialization in the builtin class 'SerializedFileTestThing'. (Read 16 bytes but expected 12 bytes)",
                  "Mismatched serialization in the unknown class with type id '4711'. (Read 8 bytes but expected 12 bytes)",
                  "A script behaviour (script unknown or not yet loaded" + scriptTail,
                  "A script behaviour (probably Game.Player?" + scriptTail,
              }),
        SerializedFileTestErrors(log));
    // Each report is logged against the instance ID of the object passed in.
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(thing->GetInstanceID(), entry.instanceID);
}
