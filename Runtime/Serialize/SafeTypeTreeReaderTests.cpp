/*
 * Tests of the type-tree-checked reader: each test builds a stored type tree node by node with
 * SafeStoredLayout and matching hand-written bytes with SafeStoredBytes, then runs a small
 * serializable struct's Transfer against both through SafeReadStored. The checks cover which
 * fields are read, converted, renamed or left at their starting values, and what gets logged. The
 * fixture registers the primitive conversions before each test. Cases cover stored order and
 * absent fields, number and class-number conversions, ignored type names, former names, arrays
 * with fixed and variable element sizes, byte swapping, corrupt counts, huge skips, references,
 * raw blocks, versions and the object root.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/ConversionRegistry.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TestPersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A stored type tree built node by node, as a file would hold it.
class SafeStoredLayout
{
public:
    // The root gets byte size -1, so it has no fixed size; SafeReadStored relies on this when it
    // asserts that entering the root gives kFieldReadMembers rather than kFieldReadWhole.
    explicit SafeStoredLayout(const char* rootType, const char* rootName = "Base")
    {
        // Nodes hold offsets into the tree's string table, so both names are interned first and
        // their offsets stored.
        const uint32_t type = m_Tree.InternString(rootType);
        const uint32_t name = m_Tree.InternString(rootName);
        TypeTreeNode& root = m_Tree.Nodes()[0];
        root.m_TypeStrOffset = type;
        root.m_NameStrOffset = name;
        root.m_ByteSize = -1;
    }

    // `level` is the depth below the root (root 0), and AddChildNode takes the parent's depth,
    // level - 1. Nodes are appended in call order, so a layout must be written depth first: each
    // node after its parent and after the whole subtree of the sibling before it.
    SafeStoredLayout& Node(int level, const char* type, const char* name, int32_t byteSize, uint32_t metaFlags = 0,
                           bool isArray = false, int16_t version = 1)
    {
        const uint32_t typeOffset = m_Tree.InternString(type);
        const uint32_t nameOffset = m_Tree.InternString(name);
        const size_t index = m_Tree.AddChildNode(uint8_t(level - 1));
        TypeTreeNode& node = m_Tree.Nodes()[index];
        node.m_TypeStrOffset = typeOffset;
        node.m_NameStrOffset = nameOffset;
        node.m_ByteSize = byteSize;
        // The meta flags carry the align flags the reader follows when it computes positions;
        // `version` defaults to 1, which ComparesVersionsWithTheStoredNode varies.
        node.m_MetaFlag = metaFlags;
        node.m_IsArray = isArray ? 1 : 0;
        node.m_Version = version;
        return *this;
    }

    // An "Array" with its "size"; the caller adds the "data" element at level + 1.
    SafeStoredLayout& Array(int level, const char* type = "Array", uint32_t metaFlags = kAlignBytesFlag)
    {
        // The array node has no fixed size and is marked as an array; its "size" is a 4-byte int
        // read as the element count.
        Node(level, type, "Array", -1, metaFlags, true);
        return Node(level + 1, "int", "size", 4);
    }

    // A string as the engine stores it: an aligned "Array" of "char".
    SafeStoredLayout& String(int level, const char* name)
    {
        // Matches SafeStoredBytes::Str: a 4-byte count, one byte per char, then padding to 4 from
        // the aligned "Array".
        Node(level, "string", name, -1, kAnyChildUsesAlignBytesFlag);
        Array(level + 1, "Array", kAlignBytesFlag | kHideInEditorMask);
        return Node(level + 2, "char", "data", 1);
    }

    // A "vector"; the caller adds the element "data" at level + 2.
    SafeStoredLayout& Vector(int level, const char* name)
    {
        // A vector node holds only its "Array"; the flag on the vector says some child aligns.
        Node(level, "vector", name, -1, kAnyChildUsesAlignBytesFlag);
        return Array(level + 1);
    }

    const TypeTree& Tree() const { return m_Tree; }

private:
    TypeTree m_Tree;
};

// Object bytes written by hand, after 8 bytes of another object so that
// positions are absolute.
class SafeStoredBytes
{
public:
    // The object's bytes start 8 bytes into the buffer. Because 8 is a multiple of 4, padding
    // measured from the buffer start matches padding measured from the object start.
    enum { kDataStart = 8 };

    explicit SafeStoredBytes(bool bigEndian = false) : m_BigEndian(bigEndian)
    {
        // Filler bytes that the reader is never given as part of the object.
        for (int i = 0; i < kDataStart; ++i)
            m_Bytes.push_back(0xEE);
    }

    // Single bytes have no byte order, so U8 never swaps.
    SafeStoredBytes& U8(uint8_t value) { return Raw(&value, 1); }
    SafeStoredBytes& U16(uint16_t value) { return Number(value); }
    SafeStoredBytes& U32(uint32_t value) { return Number(value); }
    SafeStoredBytes& U64(uint64_t value) { return Number(value); }
    // Floating-point values go through the integer writers, so big-endian buffers swap their bits
    // too.
    SafeStoredBytes& F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    SafeStoredBytes& F64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return U64(bits);
    }
    // The length comes first, then the characters with no terminator, padded with zeros to 4. For
    // example, "abcde" takes 4 + 5 bytes plus 3 bytes of padding, 12 in all.
    SafeStoredBytes& Str(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        Raw(text, std::strlen(text));
        return Align();
    }
    SafeStoredBytes& Align()
    {
        // The padding is measured from the buffer start; see kDataStart.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }

    dynamic_array<uint8_t>& Bytes() { return m_Bytes; }

private:
    template<class T>
    SafeStoredBytes& Number(T value)
    {
        // Copies the value's bytes in host order; for a big-endian buffer it reverses them, so a
        // reader given kSwapEndianess must reverse them back.
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (m_BigEndian)
        {
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        }
        return Raw(bytes, sizeof(T));
    }
    SafeStoredBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            m_Bytes.push_back(bytes[i]);
        return *this;
    }

    bool m_BigEndian;
    dynamic_array<uint8_t> m_Bytes;
};

// Runs a class's Transfer against the stored layout and bytes. `prepare`
// (optional) adjusts the reader after its set-up.
template<class T, class Prepare>
void SafeReadStored(T& object, const SafeStoredLayout& layout, SafeStoredBytes& bytes, uint32_t options, Prepare prepare)
{
    // The source spans the whole buffer, filler included; the reader is limited to [kDataStart,
    // end) by the start and size passed below.
    MemoryCacheReader source(bytes.Bytes());
    SafeTypeTreeReader reader;
    reader.BeginReadObject(options, kMemTempAlloc, layout.Tree().Root(), &source, SafeStoredBytes::kDataStart,
                           bytes.Bytes().size() - SafeStoredBytes::kDataStart);
    // Runs after BeginReadObject because set-up resets per-read settings such as the rename table.
    prepare(reader);
    // Enters the root by hand, as a "Base" node of the struct's type string. ASSERT_EQ returns
    // from this helper when the root is not entered with members.
    ASSERT_EQ(SafeTypeTreeReader::kFieldReadMembers, reader.BeginTransfer("Base", T::GetTypeString(), nullptr));
    object.Transfer(reader);
    reader.EndTransfer();
    reader.EndReadObject();
}

template<class T>
void SafeReadStored(T& object, const SafeStoredLayout& layout, SafeStoredBytes& bytes, uint32_t options = 0)
{
    // A no-op adjustment for tests that need the reader as set up.
    SafeReadStored(object, layout, bytes, options, [](SafeTypeTreeReader&) {});
}

// Substring search over the captured log messages; tests use it to check for specific error texts.
bool SafeLogMentions(const LogCapture& log, const char* text)
{
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

class SafeTypeTreeReaderTest : public ::testing::Test
{
protected:
    // Conversions such as int to float and class numbers to Type* come from this registration.
    void SetUp() override { RegisterPrimitiveConversions(); }
};

struct SafeOrderRecord
{
    MIRUX_DECLARE_SERIALIZE(SafeOrderRecord)
    int32_t m_A = 0;
    int32_t m_B = 0;
    // 77 is kept only when the data lacks m_C.
    int32_t m_C = 77;
    // Starts true, so a false value can only come from DidReadLastField.
    bool foundC = true;
};

template<class TransferFunction>
void SafeOrderRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_A);
    TRANSFER(m_B);
    TRANSFER(m_C);
    // DidReadLastField reflects only m_C, the last field begun.
    foundC = transfer.DidReadLastField();
}

// Stored order is m_B, m_Dropped, m_A while the class asks for m_A, m_B, m_C. Positions: m_B at 8,
// the dropped string at 12 (4-byte count, 5 chars, 3 padding bytes), m_A at 24. Reaching m_A means
// skipping the string by its stored count. m_C is absent, so it keeps 77 and nothing is logged.
TEST_F(SafeTypeTreeReaderTest, FindsFieldsOutOfStoredOrderSkipsDroppedOnesAndKeepsDefaultsOfMissingOnes)
{
    SafeStoredLayout layout("SafeOrderRecord");
    layout.Node(1, "int", "m_B", 4).String(1, "m_Dropped").Node(1, "int", "m_A", 4);
    SafeStoredBytes bytes;
    bytes.U32(2).Str("abcde").U32(1);

    LogCapture log;
    SafeOrderRecord record;
    SafeReadStored(record, layout, bytes);

    EXPECT_EQ(1, record.m_A);
    EXPECT_EQ(2, record.m_B);
    EXPECT_EQ(77, record.m_C);
    EXPECT_FALSE(record.foundC);
    EXPECT_TRUE(log.Entries().empty());
}

template<class T>
struct SafeOneField
{
    // The stored node's type is chosen per case while the requested type is T's, so one struct
    // exercises every conversion pair.
    MIRUX_DECLARE_SERIALIZE(SafeOneField)
    T m_Value;
};

template<class T>
template<class TransferFunction>
void SafeOneField<T>::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
}

// The requested field starts at `initial`; the stored one has `storedType`.
template<class T>
T SafeReadOneField(const char* storedType, int32_t storedSize, SafeStoredBytes& bytes, T initial, uint32_t options = 0)
{
    // A single stored child "m_Value"; `initial` is preset so a case that reads nothing shows up
    // as the unchanged value.
    SafeStoredLayout layout("SafeOneField");
    layout.Node(1, storedType, "m_Value", storedSize);
    SafeOneField<T> object;
    object.m_Value = initial;
    SafeReadStored(object, layout, bytes, options);
    return object.m_Value;
}

TEST_F(SafeTypeTreeReaderTest, ConvertsStoredNumbersToTheRequestedType)
{
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(-3.0f, SafeReadOneField<float>("int", 4, bytes.U32(uint32_t(-3)), 0.0f));
    }
    {
        SafeStoredBytes bytes;
        // Stored int 0xFFFFFFFF is -1 and is sign-extended to 64 bits.
        EXPECT_EQ(int64_t(-1), SafeReadOneField<int64_t>("int", 4, bytes.U32(0xFFFFFFFFu), 0));
    }
    {
        SafeStoredBytes bytes;
        // The same bits stored as unsigned int are zero-extended instead: 4294967295.
        EXPECT_EQ(int64_t(4294967295), SafeReadOneField<int64_t>("unsigned int", 4, bytes.U32(0xFFFFFFFFu), 0));
    }
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(uint64_t(4294967295u), SafeReadOneField<uint64_t>("unsigned int", 4, bytes.U32(0xFFFFFFFFu), 0));
    }
    {
        SafeStoredBytes bytes;
        // One stored byte, padded to 4 so the object stays 4-aligned; 0xFE as SInt8 is -2.
        EXPECT_EQ(-2, SafeReadOneField<int32_t>("SInt8", 1, bytes.U8(0xFE).Align(), 0));
    }
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(65535, SafeReadOneField<int32_t>("UInt16", 2, bytes.U16(0xFFFF).Align(), 0));
    }
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(int16_t(255), SafeReadOneField<int16_t>("UInt8", 1, bytes.U8(0xFF).Align(), 0));
    }
    {
        SafeStoredBytes bytes;
        // A narrower target keeps the low byte of the stored value: 0x12345678 gives 0x78.
        EXPECT_EQ(0x78, SafeReadOneField<uint8_t>("int", 4, bytes.U32(0x12345678u), 0));
    }
    {
        // Non-zero above the low bytes is still true.
        SafeStoredBytes bytes;
        EXPECT_TRUE(SafeReadOneField<bool>("UInt64", 8, bytes.U64(uint64_t(1) << 40), false));
    }
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(1, SafeReadOneField<int32_t>("bool", 1, bytes.U8(1).Align(), 0));
    }
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(1.5, SafeReadOneField<double>("float", 4, bytes.F32(1.5f), 0.0));
    }
    {
        SafeStoredBytes bytes;
        EXPECT_EQ(2.25f, SafeReadOneField<float>("double", 8, bytes.F64(2.25), 0.0f));
    }
    {
        SafeStoredBytes bytes(true);
        // A big-endian SInt16 -5 is swapped back first, then sign-extended to int64_t.
        EXPECT_EQ(int64_t(-5), SafeReadOneField<int64_t>("SInt16", 2, bytes.U16(uint16_t(-5)).Align(), 0, kSwapEndianess));
    }
    {
        // No conversion for the pair: the field keeps its value.
        SafeStoredBytes bytes;
        // float to int is not a registered pair, so BeginTransfer returns kFieldNeedsConversion
        // with no converter and TransferWithTypeString leaves the field at 99.
        EXPECT_EQ(99, SafeReadOneField<int32_t>("float", 4, bytes.F32(4.0f), 99));
    }
}

struct SafeTypeField
{
    // The starting value is the field's own address: not null and no registered Type, so a case
    // where no conversion ran cannot pass as an expected result.
    MIRUX_DECLARE_SERIALIZE(SafeTypeField)
    const Type* m_Type = reinterpret_cast<const Type*>(&m_Type);
};

template<class TransferFunction>
void SafeTypeField::Transfer(TransferFunction& transfer)
{
    // "Type*" has no direct reader; a value arrives only through a registered conversion from the
    // stored number type.
    ConversionFunction convert = nullptr;
    const int result = transfer.BeginTransfer("m_Type", "Type*", &convert);
    if (result < 0 && convert != nullptr)
        convert(&m_Type, transfer);
    // A non-zero result, including -1, opened the field and must be closed.
    if (result != 0)
        transfer.EndTransfer();
}

TEST_F(SafeTypeTreeReaderTest, StoredClassNumbersBecomeTypes)
{
    struct Case
    {
        const char* storedType;
        int32_t size;
        uint32_t value;
        const Type* expected;
    };
    // All-ones values in 2 or 4 bytes give null; 0 gives Object's type; an unregistered number
    // gives the registry's placeholder, which is the same pointer when requested again.
    const Case cases[] = {
        { "UInt16", 2, 0xFFFF, nullptr },
        { "SInt16", 2, 0xFFFF, nullptr },
        { "int", 4, 0xFFFFFFFFu, nullptr },
        { "unsigned int", 4, 0xFFFFFFFFu, nullptr },
        { "UInt16", 2, 0, TypeOf<Object>() },
        { "int", 4, 0, TypeOf<Object>() },
        { "UInt16", 2, 54321, TypeRegistry::Get().GetTypeOrPlaceholder(54321) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.storedType) + " " + std::to_string(c.value));
        SafeStoredLayout layout("SafeTypeField");
        layout.Node(1, c.storedType, "m_Type", c.size);
        SafeStoredBytes bytes;
        // A 2-byte value is padded to keep the 4-byte layout.
        if (c.size == 2)
            bytes.U16(uint16_t(c.value)).Align();
        else
            bytes.U32(c.value);
        SafeTypeField field;
        SafeReadStored(field, layout, bytes);
        EXPECT_EQ(c.expected, field.m_Type);
    }
    // The placeholder is what the conversion returned for 54321 above.
    EXPECT_STREQ("[UNREGISTERED]", TypeRegistry::Get().GetTypeOrPlaceholder(54321)->GetName());
}

TEST(ConversionRegistryTest, HoldsExactlyThePrimitivePairs)
{
    ConversionRegistry registry;
    // Registered twice: the count of 79 below shows that repeats add nothing.
    RegisterPrimitiveConversions(registry);
    RegisterPrimitiveConversions(registry);

    // 7 named pairs plus 8 stored × 9 requested integer pairs (72, identity pairs included) give
    // the 79 checked below.
    std::vector<std::pair<std::string, std::string> > expected = {
        { "float", "double" }, { "double", "float" }, { "int", "float" },
        { "SInt16", "Type*" }, { "UInt16", "Type*" }, { "int", "Type*" }, { "unsigned int", "Type*" },
    };
    const char* const stored[] = { "UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool" };
    const char* const requested[] = { "UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool" };
    for (const char* from : stored)
    {
        for (const char* to : requested)
            expected.emplace_back(from, to);
    }

    EXPECT_EQ(79u, registry.GetCount());
    for (const std::pair<std::string, std::string>& pair : expected)
    {
        // Keys compare as text, not as pointers.
        EXPECT_NE(nullptr, registry.FindConverter(pair.first.c_str(), pair.second.c_str())) << pair.first << " -> " << pair.second;
    }
    // SInt64 is not among the stored integer types, and neither int to double nor float to int is
    // registered.
    const char* const absent[][2] = { { "SInt64", "int" }, { "int", "double" }, { "char", "int" }, { "float", "int" }, { "Type*", "int" } };
    for (const auto& pair : absent)
        EXPECT_EQ(nullptr, registry.FindConverter(pair[0], pair[1])) << pair[0] << " -> " << pair[1];
}

// Both results start at 99 and convertOffered at true, so each must be overwritten by the
// Transfer.
struct SafeRecordHolder
{
    MIRUX_DECLARE_SERIALIZE(SafeRecordHolder)
    int32_t x = 0;
    int32_t y = 0;
    core::string label;
    int result = 99;
    int resultWithoutFlag = 99;
    bool convertOffered = true;
};

template<class TransferFunction>
void SafeRecordHolder::Transfer(TransferFunction& transfer)
{
    ConversionFunction convert = nullptr;
    // Stored OldRecord against requested NewRecord with no registered conversion: -1 with a null
    // converter.
    resultWithoutFlag = transfer.BeginTransfer("m_Record", "NewRecord", &convert);
    convertOffered = convert != nullptr;
    // Even the -1 result opened the field, and it must be closed before the same field is begun
    // again.
    if (resultWithoutFlag != 0)
        transfer.EndTransfer();

    // With the flag, the differing type name is ignored and the field counts as present: 2 when
    // the stored node has a fixed size, otherwise 1.
    result = transfer.BeginTransfer("m_Record", "NewRecord", &convert, kSafeTransferIgnoreTypeName);
    // kFieldReadWhole is also positive, so members are still read by name in both cases.
    if (result > 0)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(label);
    }
    if (result != 0)
        transfer.EndTransfer();
}

TEST_F(SafeTypeTreeReaderTest, IgnoringTheTypeNameReadsARecordOfAnotherTypeAsPresent)
{
    {
        SafeStoredLayout layout("SafeRecordHolder");
        // An 8-byte fixed size with two ints gives kFieldReadWhole; "label" is not stored and
        // stays empty.
        layout.Node(1, "OldRecord", "m_Record", 8).Node(2, "int", "x", 4).Node(2, "int", "y", 4);
        SafeStoredBytes bytes;
        bytes.U32(3).U32(4);
        SafeRecordHolder holder;
        SafeReadStored(holder, layout, bytes);
        EXPECT_EQ(SafeTypeTreeReader::kFieldNeedsConversion, holder.resultWithoutFlag);
        EXPECT_FALSE(holder.convertOffered);
        EXPECT_EQ(SafeTypeTreeReader::kFieldReadWhole, holder.result);
        EXPECT_EQ(3, holder.x);
        EXPECT_EQ(4, holder.y);
    }
    {
        SafeStoredLayout layout("SafeRecordHolder");
        // A variable size (-1) because of the string gives kFieldReadMembers; "y" is absent and
        // keeps 0.
        layout.Node(1, "OldRecord", "m_Record", -1, kAnyChildUsesAlignBytesFlag).Node(2, "int", "x", 4).String(2, "label");
        SafeStoredBytes bytes;
        bytes.U32(5).Str("hi");
        SafeRecordHolder holder;
        SafeReadStored(holder, layout, bytes);
        EXPECT_EQ(SafeTypeTreeReader::kFieldReadMembers, holder.result);
        EXPECT_EQ(5, holder.x);
        EXPECT_EQ(0, holder.y);
        EXPECT_STREQ("hi", holder.label.c_str());
    }
}

struct SafeRenamed
{
    MIRUX_DECLARE_SERIALIZE(SafeRenamed)
    int32_t m_Current = 0;
    int32_t m_Other = 0;
};

template<class TransferFunction>
void SafeRenamed::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Current);
    TRANSFER(m_Other);
}

TEST_F(SafeTypeTreeReaderTest, FormerNamesMatchOnlyInTheRestartedSearch)
{
    // Process-wide rename keyed by the requested type name "SafeRenamed": a stored m_Former may
    // stand for m_Current.
    RegisterRenamedField("SafeRenamed", "m_Former", "m_Current");
    {
        SafeStoredLayout layout("SafeRenamed");
        // The in-order search for m_Current reaches the end; the restarted search accepts m_Former
        // (11). m_Other is then found at 12.
        layout.Node(1, "int", "m_Former", 4).Node(1, "int", "m_Other", 4);
        SafeStoredBytes bytes;
        bytes.U32(11).U32(12);
        SafeRenamed object;
        SafeReadStored(object, layout, bytes);
        EXPECT_EQ(11, object.m_Current);
        EXPECT_EQ(12, object.m_Other);
    }
    {
        // The first, in-order search passes the former name by and finds the
        // current one.
        SafeStoredLayout layout("SafeRenamed");
        layout.Node(1, "int", "m_Former", 4).Node(1, "int", "m_Current", 4);
        SafeStoredBytes bytes;
        bytes.U32(21).U32(22);
        SafeRenamed object;
        SafeReadStored(object, layout, bytes);
        EXPECT_EQ(22, object.m_Current);
    }
    {
        // Renames are keyed by the requested type name: a read's own table,
        // under the name the transfer set for its field.
        RenamedFieldRegistry perRead;
        perRead.RegisterRenamedField("ScriptClass", "m_Older", "m_Other");
        SafeStoredLayout layout("SafeRenamed");
        layout.Node(1, "int", "m_Current", 4).Node(1, "int", "m_Older", 4);
        SafeStoredBytes bytes;
        bytes.U32(31).U32(32);
        SafeRenamed object;
        // Through SafeReadStored the root's type name stays "SafeRenamed", so the "ScriptClass"
        // entry never matches and m_Other keeps 0.
        SafeReadStored(object, layout, bytes, 0, [&](SafeTypeTreeReader& reader) { reader.SetPerReadRenames(&perRead); });
        EXPECT_EQ(0, object.m_Other);

        SafeRenamed renamed;
        MemoryCacheReader source(bytes.Bytes());
        SafeTypeTreeReader reader;
        reader.BeginReadObject(0, kMemTempAlloc, layout.Tree().Root(), &source, SafeStoredBytes::kDataStart,
                               bytes.Bytes().size() - SafeStoredBytes::kDataStart);
        reader.SetPerReadRenames(&perRead);
        // The root is entered by hand because SetCurrentTypeName applies to the current field and
        // so must follow this BeginTransfer, which the prepare hook cannot do.
        reader.BeginTransfer("Base", "SafeRenamed", nullptr);
        reader.SetCurrentTypeName("ScriptClass");
        renamed.Transfer(reader);
        reader.EndTransfer();
        reader.EndReadObject();
        EXPECT_EQ(31, renamed.m_Current);
        EXPECT_EQ(32, renamed.m_Other);
    }
}

struct SafeNamedValue
{
    MIRUX_DECLARE_SERIALIZE(SafeNamedValue)
    core::string m_Name;
    int32_t m_Value = 0;
};

template<class TransferFunction>
void SafeNamedValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Value);
}

// Holds only m_Value, for reading elements whose stored layout still has m_Name.
struct SafeValueOnly
{
    MIRUX_DECLARE_SERIALIZE(SafeNamedValue)
    int32_t m_Value = 0;
};

template<class TransferFunction>
void SafeValueOnly::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
}

template<class Element>
struct SafeList
{
    MIRUX_DECLARE_SERIALIZE(SafeList)
    std::vector<Element> m_Items;
};

template<class Element>
template<class TransferFunction>
void SafeList<Element>::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Items);
}

// Each element's size depends on its name, so the position of element i can be found only by
// walking elements 0 to i - 1. For example, "a" takes 8 + 4 bytes, "eeee5" takes 12 + 4, and
// "hhhhhhhh" takes 12 + 4 with no padding.
TEST_F(SafeTypeTreeReaderTest, ReadsVariableSizeElementsInOrder)
{
    // Element names of 1 to 8 characters: each element's size differs and
    // each string is padded differently.
    const char* const names[] = { "a", "bb", "ccc", "dddd", "eeee5", "ffffff", "ggggggg", "hhhhhhhh" };
    SafeStoredLayout layout("SafeList");
    // Levels: the vector at 1, its Array and size at 2 and 3, the element "data" at 3, and the
    // element's members at 4.
    layout.Vector(1, "m_Items").Node(3, "SafeNamedValue", "data", -1, kAnyChildUsesAlignBytesFlag).String(4, "m_Name").Node(4, "int", "m_Value", 4);
    SafeStoredBytes bytes;
    bytes.U32(8);
    for (int i = 0; i < 8; ++i)
        bytes.Str(names[i]).U32(uint32_t(100 + i));

    SafeList<SafeNamedValue> full;
    SafeReadStored(full, layout, bytes);
    ASSERT_EQ(8u, full.m_Items.size());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_STREQ(names[i], full.m_Items[i].m_Name.c_str());
        EXPECT_EQ(100 + i, full.m_Items[i].m_Value);
    }

    // Elements whose class no longer has the string skip it inside each element.
    SafeList<SafeValueOnly> values;
    // The same bytes are read with a class that lacks m_Name: each element's stored string is
    // skipped by its count.
    SafeReadStored(values, layout, bytes);
    ASSERT_EQ(8u, values.m_Items.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(100 + i, values.m_Items[i].m_Value);
}

struct SafeArrays
{
    MIRUX_DECLARE_SERIALIZE(SafeArrays)
    dynamic_array<int32_t> m_Ints;
    std::vector<float> m_Floats;
    core::string m_Text;
    std::vector<core::string> m_Words;
    int32_t m_After = 0;
};

template<class TransferFunction>
void SafeArrays::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Ints);
    TRANSFER(m_Floats);
    TRANSFER(m_Text);
    TRANSFER(m_Words);
    TRANSFER(m_After);
}

TEST_F(SafeTypeTreeReaderTest, ReadsArraysWholeOrElementByElementInEitherByteOrder)
{
    for (bool bigEndian : { false, true })
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SafeStoredLayout layout("SafeArrays");
        // m_Ints stores int elements of 4 bytes, the same size as int32_t.
        layout.Vector(1, "m_Ints").Node(3, "int", "data", 4);
        // Stored as int, asked for as float: converted element by element.
        layout.Vector(1, "m_Floats").Node(3, "int", "data", 4);
        layout.String(1, "m_Text");
        layout.Vector(1, "m_Words").String(3, "data");
        layout.Node(1, "int", "m_After", 4);
        SafeStoredBytes bytes(bigEndian);
        // 0x01020304 has four distinct bytes, so an unswapped or misordered read cannot match.
        // Positions: m_Ints count at 8, elements 12 to 23.
        bytes.U32(3).U32(uint32_t(-1)).U32(0x01020304).U32(7);
        // The m_Floats count is at 24 and its elements at 28 and 32; the preset 1.0f is replaced
        // because the array is resized to the stored count.
        bytes.U32(2).U32(uint32_t(-6)).U32(9);
        // m_Text at 36: count, 5 chars, padded to 48.
        bytes.Str("hello");
        // m_Words count at 48, "one" at 52 (8 bytes), "three" at 60 (12 bytes).
        bytes.U32(2).Str("one").Str("three");
        // m_After at 72 confirms that every array before it advanced by exactly its stored bytes.
        bytes.U32(42);

        SafeArrays arrays;
        arrays.m_Floats.push_back(1.0f);
        SafeReadStored(arrays, layout, bytes, bigEndian ? uint32_t(kSwapEndianess) : 0u);
        ASSERT_EQ(3u, arrays.m_Ints.size());
        EXPECT_EQ(-1, arrays.m_Ints[0]);
        EXPECT_EQ(0x01020304, arrays.m_Ints[1]);
        EXPECT_EQ(7, arrays.m_Ints[2]);
        ASSERT_EQ(2u, arrays.m_Floats.size());
        EXPECT_EQ(-6.0f, arrays.m_Floats[0]);
        EXPECT_EQ(9.0f, arrays.m_Floats[1]);
        EXPECT_STREQ("hello", arrays.m_Text.c_str());
        ASSERT_EQ(2u, arrays.m_Words.size());
        EXPECT_STREQ("one", arrays.m_Words[0].c_str());
        EXPECT_STREQ("three", arrays.m_Words[1].c_str());
        EXPECT_EQ(42, arrays.m_After);
    }
}

struct SafeMixed
{
    MIRUX_DECLARE_SERIALIZE(SafeMixed)
    int16_t m_Short = 0;
    uint8_t m_Byte = 0;
    bool m_Flag = false;
    int64_t m_Long = 0;
    double m_Double = 0.0;
    float m_Float = 0.0f;
};

template<class TransferFunction>
void SafeMixed::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Short);
    TRANSFER(m_Byte);
    TRANSFER(m_Flag);
    TRANSFER(m_Long);
    TRANSFER(m_Double);
    TRANSFER(m_Float);
}

TEST_F(SafeTypeTreeReaderTest, ReadsAByteSwappedObject)
{
    SafeStoredLayout layout("SafeMixed");
    // Positions: m_Short at 8, m_Byte at 10, m_Flag at 11, then the flag's align moves to 12,
    // where m_Long starts; m_Double is at 20 and m_Float at 28.
    layout.Node(1, "SInt16", "m_Short", 2).Node(1, "UInt8", "m_Byte", 1).Node(1, "bool", "m_Flag", 1, kAlignBytesFlag);
    layout.Node(1, "SInt64", "m_Long", 8).Node(1, "double", "m_Double", 8).Node(1, "float", "m_Float", 4);
    SafeStoredBytes bytes(true);
    // The bool byte is 2: any non-zero value reads as true.
    bytes.U16(uint16_t(-300)).U8(0xAB).U8(2).U64(uint64_t(-1234567890123ll)).F64(-0.5).F32(3.75f);

    SafeMixed mixed;
    SafeReadStored(mixed, layout, bytes, kSwapEndianess);
    EXPECT_EQ(-300, mixed.m_Short);
    EXPECT_EQ(0xAB, mixed.m_Byte);
    EXPECT_TRUE(mixed.m_Flag);
    EXPECT_EQ(-1234567890123ll, mixed.m_Long);
    EXPECT_EQ(-0.5, mixed.m_Double);
    EXPECT_EQ(3.75f, mixed.m_Float);
}

struct SafeDefaults
{
    MIRUX_DECLARE_SERIALIZE(SafeDefaults)
    dynamic_array<int32_t> m_Values;
    int32_t m_After = 5;
};

template<class TransferFunction>
void SafeDefaults::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Values);
    TRANSFER(m_After);
}

// In each case m_Values starts as {7} and must still hold exactly that afterwards, whether or not
// the error is logged.
TEST_F(SafeTypeTreeReaderTest, CorruptArraysAreLeftAloneAndReported)
{
    struct Case
    {
        const char* what;
        bool storeSize;
        const char* sizeType;
        uint32_t count;
        bool reported;
    };
    // The third count times 4 bytes is 0x100000004, which wraps to 4 in 32 bits and would seem to
    // fit the 8 remaining bytes; the report shows the bound check does not wrap. A "size" of type
    // float has no float-to-int conversion, so no count is read and nothing is reported.
    const Case cases[] = {
        { "count beyond the object's bytes", true, "int", 1000, true },
        { "negative count", true, "int", 0x80000000u, true },
        { "count that wraps when multiplied", true, "int", 0x40000001u, true },
        { "no size", false, "int", 0, false },
        { "size of a type without conversion", true, "float", 2, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SafeStoredLayout layout("SafeDefaults");
        // Built by hand instead of with Vector() so that "size" can be left out or given another
        // type.
        layout.Node(1, "vector", "m_Values", -1, kAnyChildUsesAlignBytesFlag).Node(2, "Array", "Array", -1, kAlignBytesFlag, true);
        if (c.storeSize)
            layout.Node(3, c.sizeType, "size", 4);
        layout.Node(3, "int", "data", 4);
        SafeStoredBytes bytes;
        if (c.storeSize)
            bytes.U32(c.count);
        // Two ints of element data follow the count: 8 remaining bytes.
        bytes.U32(1).U32(2);

        LogCapture log;
        SafeDefaults defaults;
        defaults.m_Values.push_back(7);
        SafeReadStored(defaults, layout, bytes);
        ASSERT_EQ(1u, defaults.m_Values.size());
        EXPECT_EQ(7, defaults.m_Values[0]);
        EXPECT_EQ(c.reported, SafeLogMentions(log, "is corrupted!"));
    }
}

struct SafeAfterOnly
{
    MIRUX_DECLARE_SERIALIZE(SafeAfterOnly)
    int32_t m_After = 5;
};

template<class TransferFunction>
void SafeAfterOnly::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_After);
}

TEST_F(SafeTypeTreeReaderTest, SkippingHugeStoredSizesStopsAtTheObjectsEnd)
{
    {
        SafeStoredLayout layout("SafeAfterOnly");
        // Skipping 0x7FFFFFFF bytes saturates at the object's end, so m_After lies out of bounds.
        // It is reported and reads as zero, replacing its default of 5.
        layout.Node(1, "Blob", "m_Huge", 0x7FFFFFFF).Node(1, "int", "m_After", 4);
        SafeStoredBytes bytes;
        bytes.U32(1).U32(2);
        LogCapture log;
        SafeAfterOnly object;
        SafeReadStored(object, layout, bytes);
        EXPECT_EQ(0, object.m_After);
        EXPECT_TRUE(SafeLogMentions(log, "Position out of bounds!"));
    }
    {
        // Nested arrays claiming two billion elements of eight bytes of data:
        // the skip ends at the object's end instead of walking every element.
        SafeStoredLayout layout("SafeAfterOnly");
        layout.Vector(1, "m_Nested").Node(3, "vector", "data", -1, kAnyChildUsesAlignBytesFlag).Array(4).String(5, "data");
        layout.Node(1, "int", "m_After", 4);
        SafeStoredBytes bytes;
        // The outer count is 0x7FFFFFFF; the next two words are empty inner vectors, after which
        // the data ends at 20. The skip stops there instead of walking the remaining elements.
        bytes.U32(0x7FFFFFFF).U32(0).U32(0);
        LogCapture log;
        SafeAfterOnly object;
        SafeReadStored(object, layout, bytes);
        EXPECT_EQ(0, object.m_After);
        EXPECT_TRUE(SafeLogMentions(log, "Position out of bounds!"));
    }
}

class SafeFakePersistentManager : public TestPersistentManager
{
public:
    // Records each lookup and answers 1000 + fileIndex, so a mapped identifier can be told apart
    // from a stored one. The tests expect the reader's file-mode lookups to reach this instance.
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        asked.push_back(reference);
        return 1000 + reference.fileIndex;
    }

    std::vector<FileReference> asked;

};

struct SafeReference
{
    // -55 marks "not written", for the memory-mode case without m_FileID.
    MIRUX_DECLARE_SERIALIZE(SafeReference)
    PPtr<Object> m_Target = PPtr<Object>::FromInstanceID(-55);
};

template<class TransferFunction>
void SafeReference::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Target);
}

TEST_F(SafeTypeTreeReaderTest, ReadsReferencesInFileAndMemoryMode)
{
    SafeStoredLayout withoutPathID("SafeReference");
    withoutPathID.Node(1, "PPtr<Object>", "m_Target", 4).Node(2, "int", "m_FileID", 4);
    SafeStoredLayout withoutFileID("SafeReference");
    withoutFileID.Node(1, "PPtr<Object>", "m_Target", 8).Node(2, "SInt64", "m_PathID", 8);
    SafeStoredLayout whole("SafeReference");
    // Each variant has a fixed total size (4, 8, 12); TransferPPtr still reads both halves by
    // name.
    whole.Node(1, "PPtr<Object>", "m_Target", 12).Node(2, "int", "m_FileID", 4).Node(2, "SInt64", "m_PathID", 8);

    SafeFakePersistentManager manager;
    {
        SafeStoredBytes bytes(true);
        bytes.U32(3).U64(0x123456789ull);
        SafeReference reference;
        // File mode with byte swapping: file index 3 and path 0x123456789 are asked once and map
        // to 1003.
        SafeReadStored(reference, whole, bytes, kReadWriteFromSerializedFile | kSwapEndianess);
        ASSERT_EQ(1u, manager.asked.size());
        EXPECT_EQ(3, manager.asked[0].fileIndex);
        EXPECT_EQ(0x123456789ll, manager.asked[0].pathID);
        EXPECT_EQ(1003, reference.m_Target.GetInstanceID());
    }
    {
        manager.asked.clear();
        SafeStoredBytes bytes;
        bytes.U32(2);
        SafeReference reference;
        // m_PathID is absent, so the lookup sees a path of 0.
        SafeReadStored(reference, withoutPathID, bytes, kReadWriteFromSerializedFile);
        ASSERT_EQ(1u, manager.asked.size());
        EXPECT_EQ(2, manager.asked[0].fileIndex);
        EXPECT_EQ(0, manager.asked[0].pathID);
        EXPECT_EQ(1002, reference.m_Target.GetInstanceID());
    }
    {
        manager.asked.clear();
        SafeStoredBytes bytes;
        bytes.U32(uint32_t(-8)).U64(0);
        SafeReference reference;
        // Memory mode: the stored m_FileID, -8, becomes the identifier directly and the manager is
        // not asked.
        SafeReadStored(reference, whole, bytes);
        EXPECT_TRUE(manager.asked.empty());
        EXPECT_EQ(-8, reference.m_Target.GetInstanceID());
    }
    {
        SafeStoredBytes bytes;
        bytes.U64(77);
        SafeReference reference;
        // Memory mode without m_FileID: the stored m_PathID is ignored and -55 stays.
        SafeReadStored(reference, withoutFileID, bytes);
        EXPECT_EQ(-55, reference.m_Target.GetInstanceID());
    }
}

struct SafeBlob
{
    MIRUX_DECLARE_SERIALIZE(SafeBlob)
    uint32_t byteCount = 123;
    std::vector<uint8_t> bytes;
    int32_t m_After = 0;
};

template<class TransferFunction>
void SafeBlob::Transfer(TransferFunction& transfer)
{
    transfer.TransferTypelessData(byteCount, "m_Blob");
    // The block is sized from the count the reader returned before its bytes are requested.
    bytes.assign(byteCount, 0);
    transfer.TransferTypelessDataBytes(byteCount, bytes.data());
    TRANSFER(m_After);
}

TEST_F(SafeTypeTreeReaderTest, ReadsRawBlocks)
{
    SafeStoredLayout layout("SafeBlob");
    // The raw block is stored like an aligned array of UInt8 with an int "size".
    layout.Node(1, "TypelessData", "m_Blob", -1, kAlignBytesFlag, true).Node(2, "int", "size", 4).Node(2, "UInt8", "data", 1);
    layout.Node(1, "int", "m_After", 4);
    {
        SafeStoredBytes bytes;
        // Count at 8, bytes 12 to 16, padding to 20, m_After at 20: reading 9 shows that the align
        // flag moved past the padding.
        bytes.U32(5).U8(1).U8(2).U8(3).U8(4).U8(5).Align().U32(9);
        SafeBlob blob;
        SafeReadStored(blob, layout, bytes);
        EXPECT_EQ(5u, blob.byteCount);
        EXPECT_EQ((std::vector<uint8_t>{ 1, 2, 3, 4, 5 }), blob.bytes);
        EXPECT_EQ(9, blob.m_After);
    }
    {
        SafeStoredBytes bytes;
        // 4096 bytes cannot fit in the 4 bytes remaining after the count, so the count is reported
        // and read as 0.
        bytes.U32(4096).U32(9);
        LogCapture log;
        SafeBlob blob;
        SafeReadStored(blob, layout, bytes);
        EXPECT_EQ(0u, blob.byteCount);
        EXPECT_TRUE(SafeLogMentions(log, "is corrupted!"));
    }
    {
        SafeStoredLayout withoutBlob("SafeBlob");
        withoutBlob.Node(1, "int", "m_After", 4);
        SafeStoredBytes bytes;
        bytes.U32(9);
        SafeBlob blob;
        SafeReadStored(blob, withoutBlob, bytes);
        // With no m_Blob stored, the count is 0 and the following TransferTypelessDataBytes(0,
        // ...) writes nothing.
        EXPECT_EQ(0u, blob.byteCount);
        EXPECT_TRUE(blob.bytes.empty());
        EXPECT_EQ(9, blob.m_After);
    }
}

struct SafeVersioned
{
    MIRUX_DECLARE_SERIALIZE(SafeVersioned)
    bool current = false;
    bool storedOne = false;
    bool atMostOne = false;
    bool rootCurrent = false;
};

template<class TransferFunction>
void SafeVersioned::Transfer(TransferFunction& transfer)
{
    // Checked at the root before any SetVersion; the test expects it to count as current for every
    // stored field version.
    rootCurrent = transfer.IsCurrentVersion();
    if (transfer.BeginTransfer("m_Field", "Field", nullptr) != 0)
    {
        // Sets the version the code expects for m_Field; the queries below compare it and the
        // given numbers with the stored node's version.
        transfer.SetVersion(2);
        current = transfer.IsCurrentVersion();
        storedOne = transfer.IsStoredVersion(1);
        atMostOne = transfer.IsStoredVersionAtMost(1);
        transfer.EndTransfer();
    }
}

TEST_F(SafeTypeTreeReaderTest, ComparesVersionsWithTheStoredNode)
{
    for (int16_t stored : { 1, 2, 3 })
    {
        SCOPED_TRACE(stored);
        SafeStoredLayout layout("SafeVersioned");
        // A zero-size field over an empty object: the version checks need no data.
        layout.Node(1, "Field", "m_Field", 0, 0, false, stored);
        SafeStoredBytes bytes;
        SafeVersioned versioned;
        SafeReadStored(versioned, layout, bytes);
        EXPECT_TRUE(versioned.rootCurrent);
        EXPECT_EQ(stored == 2, versioned.current);
        EXPECT_EQ(stored == 1, versioned.storedOne);
        EXPECT_EQ(stored <= 1, versioned.atMostOne);
    }
}

// Enough of an object for TransferObjectRoot: a type record and a Transfer.
struct SafeFakeObject
{
    // TransferObjectRoot needs only GetType()->GetName() and Transfer, so a plain struct stands in
    // for an object.
    const Type* GetType() const { return &type; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Value); }

    Type type;
    int32_t m_Value = 0;
};

TEST_F(SafeTypeTreeReaderTest, ObjectRootReadsUnderAnotherRootNameWithAnError)
{
    for (const char* rootName : { "Base", "Renamed" })
    {
        SCOPED_TRACE(rootName);
        // The stored root's type matches the class name set below; only the root's name varies.
        SafeStoredLayout layout("FakeClass", rootName);
        layout.Node(1, "int", "m_Value", 4);
        SafeStoredBytes bytes;
        bytes.U32(64);
        SafeFakeObject object;
        object.type.className = "FakeClass";

        LogCapture log;
        MemoryCacheReader source(bytes.Bytes());
        SafeTypeTreeReader reader;
        // The size is passed directly: the 4 bytes of m_Value.
        reader.BeginReadObject(0, kMemTempAlloc, layout.Tree().Root(), &source, SafeStoredBytes::kDataStart, 4);
        reader.TransferObjectRoot(object);
        reader.EndReadObject();
        EXPECT_EQ(64, object.m_Value);
        // Under a root name other than "Base", the root is still entered and m_Value is read, but
        // the mismatch is logged.
        EXPECT_EQ(std::strcmp(rootName, "Base") != 0, SafeLogMentions(log, "name != m_OldBaseType.Name()"));
    }
}
}
