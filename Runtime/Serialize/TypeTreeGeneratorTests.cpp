/*
 * Tests for the type-tree generator, each building a tree from a small record or from hand-made
 * Begin/Transfer/End calls and checking the nodes in their flat pre-order. The structs below use
 * the TRANSFER macro, so the generator sees them exactly as it would see serialized classes.
 * GenerateTypeTreeGeneratorTestTree does what TransferObjectRoot does for plain structs, and
 * ExpectTypeTreeGeneratorTestNodes compares the whole node list at once. The last test drives
 * GenerateTypeTree on a registered Object and swaps the global script-range query in and out
 * around one call, so that query must be reset before the test ends.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
struct TypeTreeGeneratorTestTwoInts
{
    MIRUX_DECLARE_SERIALIZE(TypeTreeGeneratorTestTwoInts)
    int32_t m_A;
    int32_t m_B;
};

struct TypeTreeGeneratorTestWithString
{
    MIRUX_DECLARE_SERIALIZE(TypeTreeGeneratorTestWithString)
    int32_t m_A;
    int32_t m_B;
    core::string m_Name;
};

// Covers the four composite shapes at once: string, STL vector, PPtr and std::pair.
struct TypeTreeGeneratorTestRecord
{
    MIRUX_DECLARE_SERIALIZE(TypeTreeGeneratorTestRecord)
    core::string m_Name;
    std::vector<float> m_Weights;
    PPtr<Object> m_Target;
    std::pair<uint8_t, int64_t> m_Pair;
};

// The inner TwoInts is transferred by hand, not through its own Transfer, so an Align can be
// placed between its two fields.
struct TypeTreeGeneratorTestAligned
{
    MIRUX_DECLARE_SERIALIZE(TypeTreeGeneratorTestAligned)
    uint8_t m_Small;
    TypeTreeGeneratorTestTwoInts m_Inner;
};

template<class TransferFunction>
void TypeTreeGeneratorTestTwoInts::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_A);
    TRANSFER(m_B);
}

template<class TransferFunction>
void TypeTreeGeneratorTestWithString::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_A);
    TRANSFER(m_B);
    TRANSFER(m_Name);
}

template<class TransferFunction>
void TypeTreeGeneratorTestRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Weights);
    transfer.Transfer(m_Target, "m_Target", kStrongPPtrMask);
    TRANSFER(m_Pair);
}

// The inner record aligns after its first int; the outer one has no Align of its own.
template<class TransferFunction>
void TypeTreeGeneratorTestAligned::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Small);
    transfer.BeginTransfer("m_Inner", "TypeTreeGeneratorTestTwoInts", &m_Inner, kNoTransferFlags);
    transfer.Transfer(m_Inner.m_A, "m_A");
    transfer.Align();
    transfer.Transfer(m_Inner.m_B, "m_B");
    transfer.EndTransfer();
}

// Takes the root's type name from T::GetTypeString, because these structs have no registered Type.
// The object range is set first so that the offsets of fields inside `data` are recorded.
template<class T>
void GenerateTypeTreeGeneratorTestTree(T& data, TypeTree& tree, uint32_t options = 0)
{
    TypeTreeGenerator generator(tree, options);
    generator.SetObjectRange(&data, sizeof(data));
    generator.BeginTransfer("Base", T::GetTypeString(), &data, kNoTransferFlags);
    data.Transfer(generator);
    generator.EndTransfer();
}

// One expected node. level is the depth from the root at 0, and isArray is compared as the raw
// byte.
struct TypeTreeGeneratorTestExpected
{
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint8_t isArray;
    uint32_t metaFlags;
};

// The size is asserted first so the loop never indexes past the tree. The last check makes each
// node's m_Index equal its pre-order position, which holds only when no index is skipped.
void ExpectTypeTreeGeneratorTestNodes(const TypeTree& tree, const std::vector<TypeTreeGeneratorTestExpected>& expected)
{
    ASSERT_EQ(expected.size(), tree.Nodes().size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "node " << i << " " << expected[i].name);
        const TypeTreeIterator it(&tree, i);
        EXPECT_EQ(expected[i].level, it.GetNode()->m_Level);
        EXPECT_STREQ(expected[i].type, it.Type());
        EXPECT_STREQ(expected[i].name, it.Name());
        EXPECT_EQ(expected[i].byteSize, it.GetNode()->m_ByteSize);
        EXPECT_EQ(expected[i].isArray, it.GetNode()->m_IsArray);
        EXPECT_EQ(expected[i].metaFlags, it.GetNode()->m_MetaFlag);
        EXPECT_EQ(static_cast<int32_t>(i), it.GetNode()->m_Index);
    }
}

class TypeTreeGeneratorTestObject : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(TypeTreeGeneratorTestObject, Object)
public:
    // m_ScriptField starts null, so Transfer leaves out that field until a test points it at the
    // script block.
    TypeTreeGeneratorTestObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode), m_Speed(0), m_Script(0), m_ScriptField(nullptr) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        TRANSFER(m_Speed);
        TRANSFER(m_Script);
        TRANSFER(m_Name);
        // Stands in for a field that lives in the script instance.
        if (m_ScriptField != nullptr)
            transfer.Transfer(*m_ScriptField, "m_ScriptField");
    }
    // GenerateTypeTree reaches the object through this override, which opens the "Base" root.
    void VirtualTransfer(TypeTreeGenerator& transfer) override { transfer.TransferObjectRoot(*this); }

    float m_Speed;
    int32_t m_Script;
    core::string m_Name;
    int32_t* m_ScriptField;
};

Type TypeTreeGeneratorTestObject::s_TypeRecord;

// Registration must run before GenerateTypeTree is used on this class, so that GetType() has a
// name to give the root.
void TypeTreeGeneratorTestObject::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<TypeTreeGeneratorTestObject>("TypeTreeGeneratorTestObject", "", 90201, kTypeNoFlags));
}

// Stands in for the scripting layer: a 64-byte instance block.
int32_t s_TypeTreeGeneratorTestScriptData[16];

// Always reports the whole 64-byte block, whatever the object.
bool TypeTreeGeneratorTestScriptRange(Object&, const void** start, size_t* size)
{
    *start = s_TypeTreeGeneratorTestScriptData;
    *size = sizeof(s_TypeTreeGeneratorTestScriptData);
    return true;
}
}

// The root size is the sum of its children: two 4-byte ints give 8. A string has no fixed size, so
// -1 carries up to the root.
TEST(TypeTreeGenerator, RootSizeIsTheSumOfFixedFieldsAndVariesWithAString)
{
    TypeTreeGeneratorTestTwoInts twoInts = TypeTreeGeneratorTestTwoInts();
    TypeTree tree;
    GenerateTypeTreeGeneratorTestTree(twoInts, tree);
    EXPECT_EQ(8, tree.Nodes()[0].m_ByteSize);
    EXPECT_EQ(4, tree.Root().FirstChild().GetNode()->m_ByteSize);

    TypeTreeGeneratorTestWithString withString = TypeTreeGeneratorTestWithString();
    TypeTree stringTree;
    GenerateTypeTreeGeneratorTestTree(withString, stringTree);
    EXPECT_EQ(-1, stringTree.Nodes()[0].m_ByteSize);
    // The string's alignment marks the root as holding an aligned descendant.
    EXPECT_EQ(static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag), stringTree.Nodes()[0].m_MetaFlag);
}

TEST(TypeTreeGenerator, DescribesStringsListsReferencesAndPairs)
{
    TypeTreeGeneratorTestRecord record = TypeTreeGeneratorTestRecord();
    TypeTree tree;
    GenerateTypeTreeGeneratorTestTree(record, tree);

    const uint32_t hide = kHideInEditorMask;
    const uint32_t align = kAlignBytesFlag;
    const uint32_t below = kAnyChildUsesAlignBytesFlag;
    const uint32_t strong = kStrongPPtrMask;
    // The sizes follow from the children: the PPtr is 4 + 8 = 12 and the pair is 1 + 8 = 9, with
    // no padding counted. Each variable-size node, such as an Array or a string, is -1. The
    // string's inner array is hidden and aligned, while the vector's array is only aligned.
    ExpectTypeTreeGeneratorTestNodes(tree, {
        {0, "TypeTreeGeneratorTestRecord", "Base", -1, 0, below},
        {1, "string", "m_Name", -1, 0, below},
        {2, "Array", "Array", -1, 1, hide | align},
        {3, "int", "size", 4, 0, hide},
        {3, "char", "data", 1, 0, hide},
        {1, "vector", "m_Weights", -1, 0, below},
        {2, "Array", "Array", -1, 1, align},
        {3, "int", "size", 4, 0, 0},
        {3, "float", "data", 4, 0, 0},
        {1, "PPtr<Object>", "m_Target", 12, 0, strong},
        {2, "int", "m_FileID", 4, 0, strong},
        {2, "SInt64", "m_PathID", 8, 0, strong},
        {1, "pair", "m_Pair", 9, 0, 0},
        {2, "UInt8", "first", 1, 0, 0},
        {2, "SInt64", "second", 8, 0, 0},
    });
    // No SetVersion was called, so the root keeps the default version of 1.
    EXPECT_EQ(1, tree.Nodes()[0].m_Version);
}

TEST(TypeTreeGenerator, AlignMarksTheLastChildAndEveryAncestor)
{
    TypeTreeGeneratorTestAligned aligned = TypeTreeGeneratorTestAligned();
    TypeTree tree;
    GenerateTypeTreeGeneratorTestTree(aligned, tree);

    // Only the inner node records the align mark on its child. The root gets
    // kAnyChildUsesAlignBytesFlag because the mark propagates through every open ancestor.
    const TypeTreeIterator inner = tree.Root().FindChildByPath("m_Inner");
    EXPECT_EQ(static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag), inner.GetNode()->m_MetaFlag);
    EXPECT_EQ(static_cast<uint32_t>(kAlignBytesFlag), inner.FindChildByPath("m_A").GetNode()->m_MetaFlag);
    // A field after the Align neither inherits the mark nor the parent's 0x8000.
    EXPECT_EQ(0u, inner.FindChildByPath("m_B").GetNode()->m_MetaFlag);
    EXPECT_EQ(0u, tree.Root().FindChildByPath("m_Small").GetNode()->m_MetaFlag);
    EXPECT_EQ(static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag), tree.Nodes()[0].m_MetaFlag);
    // 1 byte for m_Small plus 8 for m_Inner gives 9, whatever padding the struct has in memory.
    EXPECT_EQ(9, tree.Nodes()[0].m_ByteSize);

    // Align with no child yet, and with no node open, changes nothing.
    TypeTree empty;
    TypeTreeGenerator generator(empty, 0);
    generator.Align();
    generator.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
    generator.Align();
    generator.EndTransfer();
    // A lone root with no child to mark keeps a zero flag word.
    EXPECT_EQ(0u, empty.Nodes()[0].m_MetaFlag);
}

// Passing kAlignBytesFlag to Transfer calls Align after EndTransfer, so the mark lands on that
// field and not on the one after it.
TEST(TypeTreeGenerator, AlignFlagOnATransferAlignsAfterTheField)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    uint8_t small = 0;
    int32_t value = 0;
    generator.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
    generator.Transfer(small, "m_Small", kAlignBytesFlag);
    generator.Transfer(value, "m_Value");
    generator.EndTransfer();
    EXPECT_EQ(static_cast<uint32_t>(kAlignBytesFlag), tree.Root().FindChildByPath("m_Small").GetNode()->m_MetaFlag);
    EXPECT_EQ(0u, tree.Root().FindChildByPath("m_Value").GetNode()->m_MetaFlag);
    EXPECT_EQ(static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag), tree.Nodes()[0].m_MetaFlag);
}

TEST(TypeTreeGenerator, IndicesAreSkippedOnlyForFlaggedNodesWhenAsked)
{
    // Runs once with no options and once with kDontAssignNodeIndices, so both numberings are
    // checked.
    for (uint32_t options : {0u, static_cast<uint32_t>(kDontAssignNodeIndices)})
    {
        SCOPED_TRACE(options);
        TypeTree tree;
        TypeTreeGenerator generator(tree, options);
        int32_t a = 0, b = 0;
        generator.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
        generator.Transfer(a, "m_A");
        generator.Transfer(b, "m_B", kIgnoreNodeIndexMask);
        generator.Transfer(a, "m_C");
        generator.EndTransfer();
        const bool skip = options != 0;
        EXPECT_EQ(0, tree.Nodes()[0].m_Index);
        EXPECT_EQ(1, tree.Nodes()[1].m_Index);
        // With the option, the flagged node gets -1 and the counter does not advance, so m_C takes
        // 2. Without it, m_B keeps 2 and m_C gets 3.
        EXPECT_EQ(skip ? -1 : 2, tree.Nodes()[2].m_Index);
        EXPECT_EQ(skip ? 2 : 3, tree.Nodes()[3].m_Index);
    }
}

TEST(TypeTreeGenerator, RawBlockIsAnAlignedTypelessArrayOfBytes)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    uint32_t count = 5;
    int32_t after = 0;
    generator.BeginTransfer("Base", "Texture", nullptr, kNoTransferFlags);
    // The flag stays set from here until the bytes call ends the block. The nodes are complete
    // after the first call, and the second passes null data because it describes nothing.
    generator.TransferTypelessData(count, "image data");
    EXPECT_TRUE(generator.IsInsideTypelessData());
    generator.TransferTypelessDataBytes(count, nullptr);
    EXPECT_FALSE(generator.IsInsideTypelessData());
    generator.Transfer(after, "m_After");
    generator.EndTransfer();

    const uint32_t align = kAlignBytesFlag;
    const uint32_t below = kAnyChildUsesAlignBytesFlag;
    // The raw block has the shape of an aligned array node with a "size" int and a "UInt8"
    // element. The field after it stays unaligned.
    ExpectTypeTreeGeneratorTestNodes(tree, {
        {0, "Texture", "Base", -1, 0, below},
        {1, "TypelessData", "image data", -1, 1, align},
        {2, "int", "size", 4, 0, 0},
        {2, "UInt8", "data", 1, 0, 0},
        {1, "int", "m_After", 4, 0, 0},
    });
}

// SetVersion changes only the node open when it is called. Meta flags passed to a field reach its
// whole subtree, added to the flags the string adds itself.
TEST(TypeTreeGenerator, ChildrenInheritFlagsAndVersionsStayOnTheirNode)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    core::string name;
    generator.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
    generator.SetVersion(3);
    generator.Transfer(name, "m_Name", kStrongPPtrMask);
    generator.EndTransfer();
    EXPECT_EQ(3, tree.Nodes()[0].m_Version);
    const TypeTreeIterator array = tree.Root().FindChildByPath("m_Name.Array");
    EXPECT_EQ(1, array.GetNode()->m_Version);
    EXPECT_EQ(static_cast<uint32_t>(kStrongPPtrMask | kHideInEditorMask | kAlignBytesFlag), array.GetNode()->m_MetaFlag);
    EXPECT_EQ(static_cast<uint32_t>(kStrongPPtrMask | kHideInEditorMask), array.FirstChild().GetNode()->m_MetaFlag);
}

TEST(TypeTreeGenerator, RecordsByteOffsetsInsideTheObjectAndTheScriptData)
{
    struct Layout
    {
        int32_t first;
        int32_t second;
    } object = {0, 0};
    int32_t script[4] = {};
    int32_t outside = 0;

    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    generator.SetObjectRange(&object, sizeof(object));
    generator.SetScriptDataRange(script, sizeof(script));
    // The root's data is the object start, which gives offset 0.
    generator.BeginTransfer("Base", "Thing", &object, kNoTransferFlags);
    // object.second lies 4 bytes into the 8-byte range, so its offset is 4.
    generator.Transfer(object.second, "second");
    // An address outside both ranges records -1.
    generator.Transfer(outside, "outside");
    // script[3] lies 3 * 4 = 12 bytes into the script block, so it records 0x80000000 | 12.
    generator.Transfer(script[3], "script");
    generator.Transfer(outside, "outsideAgain");
    generator.EndTransfer();

    EXPECT_EQ(0, tree.Root().ByteOffset());
    EXPECT_EQ(4, TypeTreeIterator(&tree, 1).ByteOffset());
    EXPECT_EQ(-1, TypeTreeIterator(&tree, 2).ByteOffset());
    EXPECT_EQ(static_cast<int32_t>(0x80000000u | 12), TypeTreeIterator(&tree, 3).ByteOffset());
    // Nothing recorded past the last field inside a range.
    EXPECT_EQ(4u, tree.ByteOffsets().size());
    EXPECT_EQ(-1, TypeTreeIterator(&tree, 4).ByteOffset());
}

TEST(TypeTreeGenerator, GenerateTypeTreeDescribesAnObjectFromItsRegisteredSize)
{
    TypeTreeGeneratorTestObject::RegisterClass(TypeRegistry::Get());
    TypeTreeGeneratorTestObject object(kMemBaseObject, kCreateLocked);

    TypeTree tree;
    // Leftover nodes and strings in the target tree must not survive the call. The later check
    // that "left over" is absent proves the tree is rebuilt.
    tree.AddChildNode(0);
    tree.InternString("left over");
    GenerateTypeTree(object, tree, 0);

    EXPECT_EQ(kMemTypeTree, tree.Nodes().get_memory_label());
    // 7 nodes: Base, m_Speed, m_Script and the four nodes of the m_Name string. m_ScriptField is
    // still null here, so it adds none.
    ASSERT_EQ(7u, tree.Nodes().size());
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("TypeTreeGeneratorTestObject", tree.Root().Type());
    EXPECT_EQ(4, tree.Nodes()[0].m_Version);
    EXPECT_EQ(0, tree.Root().ByteOffset());
    const int32_t speedOffset = static_cast<int32_t>(reinterpret_cast<const char*>(&object.m_Speed) - reinterpret_cast<const char*>(&object));
    EXPECT_EQ(speedOffset, tree.Root().FindChildByPath("m_Speed").ByteOffset());
    EXPECT_STREQ("string", tree.Root().FindChildByPath("m_Name").Type());
    EXPECT_EQ(std::string::npos, std::string(tree.Strings().data(), tree.Strings().size()).find("left over"));

    // With the scripting layer's range, fields there get the top bit.
    object.m_ScriptField = &s_TypeTreeGeneratorTestScriptData[2];
    TypeTree unscripted;
    GenerateTypeTree(object, unscripted, 0);
    EXPECT_EQ(-1, unscripted.Root().FindChildByPath("m_ScriptField").ByteOffset());

    // The query is cleared right after the one call that needs it, so later tests see no script
    // range.
    SetScriptDataRangeQuery(&TypeTreeGeneratorTestScriptRange);
    TypeTree scripted;
    GenerateTypeTree(object, scripted, 0);
    SetScriptDataRangeQuery(nullptr);
    EXPECT_EQ(speedOffset, scripted.Root().FindChildByPath("m_Speed").ByteOffset());
    // Element 2 of the int32 block lies 8 bytes in, so the offset is 0x80000000 | 8. m_Speed keeps
    // its plain offset in the same tree.
    EXPECT_EQ(static_cast<int32_t>(0x80000000u | 8), scripted.Root().FindChildByPath("m_ScriptField").ByteOffset());
}
