/*
 * Tests TypeTree: the root's defaults, string interning into the shared common buffer or the
 * tree's own buffer, iterator navigation and path lookup, copying, and structural comparison. It
 * also tests the writer and reader for both encodings. TypeTreeGenerator turns a fixed two-level
 * test struct into a tree, and most tests copy or encode that tree, change one thing, then check
 * what the reader, comparer or iterator does with it. Byte helpers build or inspect encodings by
 * hand; compact offsets rest on an 8-byte header followed by 24-byte node records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/CommonStringTable.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeWrite.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Nested struct of the test tree: m_Label, a core::string, becomes an Array node with size and
// data children, which the path lookup and array-shape tests rely on.
struct TypeTreeTestInner
{
    MIRUX_DECLARE_SERIALIZE(TypeTreeTestInner)
    int32_t m_Count;
    core::string m_Label;
};

// Root type of the test tree; m_Flag is its last field and therefore the last node, which several
// tests pop, reshape or mark.
struct TypeTreeTestOuter
{
    MIRUX_DECLARE_SERIALIZE(TypeTreeTestOuter)
    float m_Scale;
    TypeTreeTestInner m_Inner;
    std::vector<int16_t> m_Values;
    uint8_t m_Flag;
};

template<class TransferFunction>
void TypeTreeTestInner::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Count);
    TRANSFER(m_Label);
}

template<class TransferFunction>
void TypeTreeTestOuter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Scale);
    // kHideInEditorMask gives the m_Inner node a meta flag that comparison ignores.
    transfer.Transfer(m_Inner, "m_Inner", kHideInEditorMask);
    TRANSFER(m_Values);
    // kAlignBytesFlag is the one meta flag comparison checks, so a version-3 round trip, which
    // stores no flags, no longer compares equal to the source.
    transfer.Transfer(m_Flag, "m_Flag", kAlignBytesFlag);
}

// Base(TypeTreeTestOuter) { m_Scale, m_Inner { m_Count, m_Label { Array { size, data } } },
//                           m_Values { Array { size, data } }, m_Flag }
void MakeTypeTreeTestTree(TypeTree& tree)
{
    TypeTreeTestOuter outer = TypeTreeTestOuter();
    // BeginTransfer must come before the member transfers and EndTransfer after them; the root is
    // named Base and typed by the outer struct.
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "TypeTreeTestOuter", &outer, kNoTransferFlags);
    outer.Transfer(generator);
    generator.EndTransfer();
}

// Compares node by node, then the own-string buffers. With withIndexAndFlags false, actual must
// hold index -1 and meta flag 0, which is what a read of a version without those fields leaves,
// e.g. version 3.
void ExpectSameNodes(const TypeTree& expected, const TypeTree& actual, bool withIndexAndFlags)
{
    ASSERT_EQ(expected.Nodes().size(), actual.Nodes().size());
    for (size_t i = 0; i < expected.Nodes().size(); ++i)
    {
        SCOPED_TRACE(i);
        const TypeTreeNode& a = expected.Nodes()[i];
        const TypeTreeNode& b = actual.Nodes()[i];
        EXPECT_EQ(a.m_Version, b.m_Version);
        EXPECT_EQ(a.m_Level, b.m_Level);
        EXPECT_EQ(a.m_IsArray, b.m_IsArray);
        EXPECT_EQ(a.m_TypeStrOffset, b.m_TypeStrOffset);
        EXPECT_EQ(a.m_NameStrOffset, b.m_NameStrOffset);
        EXPECT_EQ(a.m_ByteSize, b.m_ByteSize);
        EXPECT_EQ(withIndexAndFlags ? a.m_Index : -1, b.m_Index);
        EXPECT_EQ(withIndexAndFlags ? a.m_MetaFlag : 0u, b.m_MetaFlag);
    }
    // Built from data and size, so the NULs between own strings take part in the comparison.
    EXPECT_EQ(std::string(expected.Strings().data(), expected.Strings().size()), std::string(actual.Strings().data(), actual.Strings().size()));
}

// Appends the value's bytes in host order; the hand-built encodings are read with swap false,
// matching what the writer emits unswapped.
void AppendTypeTreeTestU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

// Copies the terminating NUL too, as the nested encoding stores each text with it.
void AppendTypeTreeTestText(std::vector<uint8_t>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

// ReadTypeTree advances the cursor it is given, so consumed reports how far it got, e.g. every
// byte but a trailing marker.
bool ReadTypeTreeTestBytes(TypeTree& tree, const std::vector<uint8_t>& bytes, int version, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* cursor = bytes.data();
    const bool ok = ReadTypeTree(tree, cursor, bytes.data() + bytes.size(), version, swap);
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(cursor - bytes.data());
    return ok;
}

// Encodes into a temporary dynamic_array and copies it into a std::vector that gtest can compare
// and print.
std::vector<uint8_t> WriteTypeTreeTestBytes(const TypeTree& tree, int version, bool swap)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    WriteTypeTree(tree, output, version, swap);
    return std::vector<uint8_t>(output.begin(), output.end());
}

// Counts exact matches of the message the nested reader logs when it refuses a child count or
// depth.
size_t CountFatalHeaderMessages(const LogCapture& capture)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        count += entry.message == "Fatal error while reading file. Header is invalid!" ? 1 : 0;
    return count;
}
}

TEST(TypeTree, NewTreeHoldsOnlyTheRootWithItsDefaults)
{
    // A fresh tree is never empty: the root exists with version 1, byte size -1 and index -1, and
    // the constructor's label reaches the node array.
    TypeTree tree(kMemTypeTree);
    ASSERT_EQ(1u, tree.Nodes().size());
    const TypeTreeNode& root = tree.Nodes()[0];
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0, root.m_Level);
    EXPECT_EQ(0, root.m_IsArray);
    EXPECT_EQ(0u, root.m_TypeStrOffset);
    EXPECT_EQ(0u, root.m_NameStrOffset);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(0u, root.m_MetaFlag);
    EXPECT_EQ(kMemTypeTree, tree.Nodes().get_memory_label());
}

TEST(TypeTree, InternUsesCommonOffsetsWithTheTopBitThenOwnStrings)
{
    TypeTree tree;
    // Texts present in the common buffer return their offset there with the top bit set and add
    // nothing to the own buffer.
    EXPECT_EQ(0x80000000u | 49, tree.InternString("Array"));
    EXPECT_EQ(0x80000000u | 55, tree.InternString("Base"));
    EXPECT_EQ(0x80000000u | 222, tree.InternString("int"));
    EXPECT_EQ(0x80000000u | 795, tree.InternString("size"));
    EXPECT_EQ(0x80000000u | 1083, tree.InternString("BoundsInt"));
    EXPECT_TRUE(tree.Strings().empty());

    // Own strings are appended with their NUL: "m_Speed" fills bytes 0 to 7, so "m_Mass" starts at
    // 8, and interning a repeat returns its first offset.
    EXPECT_EQ(0u, tree.InternString("m_Speed"));
    EXPECT_EQ(8u, tree.InternString("m_Mass"));
    EXPECT_EQ(0u, tree.InternString("m_Speed"));
    // A prefix of an own string is a string of its own.
    EXPECT_EQ(15u, tree.InternString("m_Sp"));
    // 15 plus "m_Sp" and its NUL gives 20 bytes in all.
    EXPECT_EQ(20u, tree.Strings().size());
    EXPECT_STREQ("m_Mass", tree.GetString(8));
    EXPECT_EQ(CommonStringBuffer + 222, tree.GetString(0x80000000u | 222));
}

TEST(TypeTree, StringsOutsideTheBuffersReadAsEmpty)
{
    TypeTree tree;
    tree.InternString("m_Speed");
    tree.Strings().push_back('x');  // an unterminated tail
    EXPECT_STREQ("", tree.GetString(100));
    // Offset 8 is the unterminated 'x', so it reads as empty instead of running off the buffer;
    // 1094 lies past the common buffer and 0xFFFFFFFF past both.
    EXPECT_STREQ("", tree.GetString(8));
    EXPECT_STREQ("", tree.GetString(0x80000000u | 1094));
    EXPECT_STREQ("", tree.GetString(0xFFFFFFFFu));
    EXPECT_STREQ("m_Speed", tree.GetString(0));
    // Interning still finds what lies before the unterminated tail.
    EXPECT_EQ(0u, tree.InternString("m_Speed"));
    // The new text starts after the whole 9-byte buffer, stray tail included.
    EXPECT_EQ(9u, tree.InternString("m_Other"));
    EXPECT_STREQ("m_Other", tree.GetString(9));
}

TEST(TypeTree, StringEqualsComparesCommonPointersAndOtherTexts)
{
    const char* commonInt = CommonStringBuffer + 222;
    const char* tailOfUnsignedInt = CommonStringBuffer + 934 + 9;  // "int" inside "unsigned int"
    const std::string ownInt = "int";
    // Two pointers into the common buffer are equal only if they are the same pointer, so "int"
    // and the "int" tail of "unsigned int" differ; in any other pairing the texts are compared.
    EXPECT_TRUE(TypeTreeStringEquals(commonInt, commonInt));
    EXPECT_FALSE(TypeTreeStringEquals(commonInt, tailOfUnsignedInt));
    EXPECT_TRUE(TypeTreeStringEquals(commonInt, ownInt.c_str()));
    EXPECT_TRUE(TypeTreeStringEquals(ownInt.c_str(), commonInt));
    EXPECT_FALSE(TypeTreeStringEquals(ownInt.c_str(), "float"));
    // A null pointer equals only another null.
    EXPECT_FALSE(TypeTreeStringEquals(nullptr, commonInt));
    EXPECT_TRUE(TypeTreeStringEquals(nullptr, nullptr));
}

TEST(TypeTree, NavigationWalksChildrenSiblingsAndParents)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("TypeTreeTestOuter", root.Type());
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_TRUE(root.Next().IsNull());

    const TypeTreeIterator scale = root.FirstChild();
    EXPECT_STREQ("m_Scale", scale.Name());
    EXPECT_TRUE(scale.FirstChild().IsNull());
    const TypeTreeIterator inner = scale.Next();
    EXPECT_STREQ("m_Inner", inner.Name());
    EXPECT_STREQ("m_Values", inner.Next().Name());
    EXPECT_EQ(root, inner.Parent());
    // Parent from the second child of m_Inner leads back to m_Inner, so parent lookup works from
    // any sibling position.
    EXPECT_EQ(inner, inner.FirstChild().Next().Parent());

    // LastSibling from the first child reaches m_Flag, and from the last child it returns that
    // child itself.
    const TypeTreeIterator last = scale.LastSibling();
    EXPECT_STREQ("m_Flag", last.Name());
    EXPECT_EQ(last, last.LastSibling());
    EXPECT_TRUE(last.Next().IsNull());

    // A default iterator is null and every step from it stays null; its name reads as empty and
    // its byte offset as -1.
    TypeTreeIterator none;
    EXPECT_TRUE(none.FirstChild().IsNull());
    EXPECT_TRUE(none.Next().IsNull());
    EXPECT_TRUE(none.Parent().IsNull());
    EXPECT_EQ(nullptr, none.GetNode());
    EXPECT_STREQ("", none.Name());
    EXPECT_EQ(-1, none.ByteOffset());
    // An index equal to the node count is null as well.
    EXPECT_TRUE(TypeTreeIterator(&tree, tree.Nodes().size()).IsNull());
}

TEST(TypeTree, FindChildByPathWalksEachNamedLevel)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    const TypeTreeIterator root = tree.Root();

    // Each dot-separated part must name a direct child of the node reached so far.
    const TypeTreeIterator count = root.FindChildByPath("m_Inner.m_Count");
    ASSERT_FALSE(count.IsNull());
    EXPECT_STREQ("int", count.Type());
    EXPECT_STREQ("m_Inner", count.Parent().Name());

    const TypeTreeIterator size = root.FindChildByPath("m_Inner.m_Label.Array.size");
    ASSERT_FALSE(size.IsNull());
    // The string's Array size field is a 4-byte int.
    EXPECT_EQ(4, size.GetNode()->m_ByteSize);

    EXPECT_STREQ("m_Scale", root.FindChildByPath("m_Scale").Name());
    EXPECT_TRUE(root.FindChildByPath("m_Inner.m_Missing").IsNull());
    EXPECT_TRUE(root.FindChildByPath("m_Missing.m_Count").IsNull());
    // A prefix of a name is not the name.
    EXPECT_TRUE(root.FindChildByPath("m_Inn.m_Count").IsNull());
    // A leaf has no children, so any further part fails; the empty path gives null, not the root.
    EXPECT_TRUE(root.FindChildByPath("m_Scale.anything").IsNull());
    EXPECT_TRUE(root.FindChildByPath("").IsNull());
}

TEST(TypeTree, CopiesAreWhole)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    // A byte offset is added so the check covers the ByteOffsets array, which copies must carry
    // too.
    tree.ByteOffsets().push_back(12);
    TypeTree copy(tree);
    ExpectSameNodes(tree, copy, true);
    ASSERT_EQ(1u, copy.ByteOffsets().size());
    EXPECT_EQ(12, copy.ByteOffsets()[0]);

    TypeTree assigned;
    // Assignment over a default tree must replace its lone root with every node and string of the
    // source.
    assigned = tree;
    ExpectSameNodes(tree, assigned, true);
    EXPECT_TRUE(CompareTypeTrees(tree.Root(), assigned.Root()));
}

TEST(TypeTree, CompareIgnoresIndexArrayFlagAndOtherFlagsButNotAlignment)
{
    TypeTree a;
    MakeTypeTreeTestTree(a);
    // Indices come from the unchanged tree a; each case copies a and changes only m_Count in the
    // copy.
    const size_t inner = a.Root().FindChildByPath("m_Inner").GetNodeIndex();
    const size_t count = a.Root().FindChildByPath("m_Inner.m_Count").GetNodeIndex();

    struct Case
    {
        const char* what;
        void (*change)(TypeTreeNode& node);
        bool equal;
    };
    const Case cases[] = {
        {"index", [](TypeTreeNode& n) { n.m_Index = 77; }, true},
        {"array flag", [](TypeTreeNode& n) { n.m_IsArray = 1; }, true},
        {"hide flag", [](TypeTreeNode& n) { n.m_MetaFlag ^= kHideInEditorMask; }, true},
        {"child-aligns flag", [](TypeTreeNode& n) { n.m_MetaFlag ^= kAnyChildUsesAlignBytesFlag; }, true},
        {"align flag", [](TypeTreeNode& n) { n.m_MetaFlag ^= kAlignBytesFlag; }, false},
        {"byte size", [](TypeTreeNode& n) { n.m_ByteSize = 8; }, false},
        {"version", [](TypeTreeNode& n) { n.m_Version = 2; }, false},
        {"type name", [](TypeTreeNode& n) { n.m_TypeStrOffset = 0x80000000u | 418; }, false},  // "float"
        {"field name", [](TypeTreeNode& n) { n.m_NameStrOffset = 0x80000000u | 795; }, false},  // "size"
    };
    // Each case is checked in both argument orders and from m_Inner, whose subtree holds m_Count.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree b(a);
        c.change(b.Nodes()[count]);
        EXPECT_EQ(c.equal, CompareTypeTrees(a.Root(), b.Root()));
        EXPECT_EQ(c.equal, CompareTypeTrees(b.Root(), a.Root()));
        // The copy's m_Inner is reached by index, as it sits at the same index as in a.
        EXPECT_EQ(c.equal, CompareTypeTrees(a.Root().FindChildByPath("m_Inner"), TypeTreeIterator(&b, inner)));
        // Siblings outside the compared subtree do not matter.
        EXPECT_TRUE(CompareTypeTrees(a.Root().FirstChild(), b.Root().FirstChild()));
    }
}

TEST(TypeTree, CompareNeedsTheSameChildrenInTheSameShape)
{
    TypeTree a;
    MakeTypeTreeTestTree(a);

    TypeTree fewer(a);
    fewer.Nodes().pop_back();  // drops m_Flag
    EXPECT_FALSE(CompareTypeTrees(a.Root(), fewer.Root()));
    EXPECT_FALSE(CompareTypeTrees(fewer.Root(), a.Root()));

    // The same nodes, but m_Flag moved one level down into m_Values' array.
    TypeTree reshaped(a);
    reshaped.Nodes().back().m_Level = 2;
    EXPECT_FALSE(CompareTypeTrees(a.Root(), reshaped.Root()));

    // An own copy of a common text compares equal to the common one.
    TypeTree ownStrings(a);
    const size_t scale = a.Root().FirstChild().GetNodeIndex();
    const char ownFloat[] = "float";
    // The offset is the buffer's size before the append, so it points at the new "float" text.
    ownStrings.Nodes()[scale].m_TypeStrOffset = static_cast<uint32_t>(ownStrings.Strings().size());
    ownStrings.Strings().insert(ownStrings.Strings().end(), ownFloat, ownFloat + sizeof(ownFloat));
    EXPECT_STREQ("float", TypeTreeIterator(&ownStrings, scale).Type());
    // A common offset and an own offset holding the same text compare equal, because the texts are
    // compared.
    EXPECT_TRUE(CompareTypeTrees(a.Root(), ownStrings.Root()));

    // Two null iterators compare equal; a null against a real tree does not.
    EXPECT_TRUE(CompareTypeTrees(TypeTreeIterator(), TypeTreeIterator()));
    EXPECT_FALSE(CompareTypeTrees(a.Root(), TypeTreeIterator()));
}

TEST(TypeTree, WriteThenReadGivesTheTreeBackInEveryVersionAndByteOrder)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    // Covers both encodings: 10, 12 and 17 are compact, the others nested, with 2 and 3 taking
    // their own layouts.
    for (int version : {2, 3, 9, 10, 11, 12, 17})
    {
        for (bool swap : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (swap ? " big-endian" : " little-endian"));
            std::vector<uint8_t> bytes = WriteTypeTreeTestBytes(tree, version, swap);
            bytes.push_back(0xAB);  // what follows the tree stays unread

            TypeTree read;
            size_t consumed = 0;
            ASSERT_TRUE(ReadTypeTreeTestBytes(read, bytes, version, swap, &consumed));
            // The reader stops exactly at the tree's end and leaves the marker byte.
            EXPECT_EQ(bytes.size() - 1, consumed);
            // Version 3 stores no index or flags, so the read tree must hold -1 and 0 there.
            ExpectSameNodes(tree, read, version != 3);
            // Byte offsets are never part of the encoding.
            EXPECT_TRUE(read.ByteOffsets().empty());
            // Version 3 stores no flags, so the align marks are gone.
            EXPECT_EQ(version != 3, CompareTypeTrees(tree.Root(), read.Root()));
            // Re-encoding the read tree gives the same length, so nothing beyond what the version
            // drops is lost or added.
            EXPECT_EQ(bytes.size() - 1, WriteTypeTreeTestBytes(read, version, swap).size());
        }
    }
}

TEST(TypeTree, EncodingsPutNumbersInTheFileByteOrder)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    const uint32_t nodeCount = static_cast<uint32_t>(tree.Nodes().size());

    // Compact layout: node count and string size as 32-bit words, then one 24-byte record per
    // node, then the own strings.
    const std::vector<uint8_t> big = WriteTypeTreeTestBytes(tree, 17, true);
    ASSERT_GE(big.size(), 8u + 24u);
    // The test tree has fewer than 256 nodes, so the big-endian count sits wholly in the fourth
    // byte.
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, uint8_t(nodeCount)}), std::vector<uint8_t>(big.begin(), big.begin() + 4));
    // Root record: version 1 (16 bits), level 0, not an array, type "own 0", name "Base".
    EXPECT_EQ(std::vector<uint8_t>({0, 1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 55}), std::vector<uint8_t>(big.begin() + 8, big.begin() + 20));
    // 8 header bytes plus 24 per node plus the own strings.
    EXPECT_EQ(8u + 24u * nodeCount + tree.Strings().size(), big.size());

    const std::vector<uint8_t> little = WriteTypeTreeTestBytes(tree, 17, false);
    // Unswapped, each record equals the node's in-memory bytes, since the writer copies the struct
    // as it is.
    EXPECT_EQ(0, std::memcmp(little.data() + 8, tree.Nodes().data(), 24 * nodeCount));

    // Nested: texts, then size, index, array flag, version, flags, child count.
    std::vector<uint8_t> expectedStart;
    AppendTypeTreeTestText(expectedStart, "TypeTreeTestOuter");
    AppendTypeTreeTestText(expectedStart, "Base");
    // Root byte size -1 written as 0xFFFFFFFF, then index 0, not an array, version 1, its flags
    // and its four children m_Scale, m_Inner, m_Values and m_Flag.
    AppendTypeTreeTestU32(expectedStart, 0xFFFFFFFFu);
    AppendTypeTreeTestU32(expectedStart, 0);
    AppendTypeTreeTestU32(expectedStart, 0);
    AppendTypeTreeTestU32(expectedStart, 1);
    AppendTypeTreeTestU32(expectedStart, tree.Nodes()[0].m_MetaFlag);
    AppendTypeTreeTestU32(expectedStart, 4);
    // Version 9 uses the nested encoding.
    const std::vector<uint8_t> nested = WriteTypeTreeTestBytes(tree, 9, false);
    ASSERT_GE(nested.size(), expectedStart.size());
    EXPECT_EQ(expectedStart, std::vector<uint8_t>(nested.begin(), nested.begin() + expectedStart.size()));
}

TEST(TypeTree, NestedVersionTwoSkipsFourBytesAndVersionThreeStoresNoIndexOrFlags)
{
    // One leaf "int" "x": size 4, index 7, not an array, version 2, flags 0x4000.
    std::vector<uint8_t> v2, v3;
    for (std::vector<uint8_t>* bytes : {&v2, &v3})
    {
        AppendTypeTreeTestText(*bytes, "int");
        AppendTypeTreeTestText(*bytes, "x");
        AppendTypeTreeTestU32(*bytes, 4);
    }
    AppendTypeTreeTestU32(v2, 0xDEADBEEFu);  // skipped
    AppendTypeTreeTestU32(v2, 7);
    for (std::vector<uint8_t>* bytes : {&v2, &v3})
    {
        AppendTypeTreeTestU32(*bytes, 0x100);  // only the low byte is the array flag
        AppendTypeTreeTestU32(*bytes, 2);
    }
    AppendTypeTreeTestU32(v2, 0x4000);
    for (std::vector<uint8_t>* bytes : {&v2, &v3})
        AppendTypeTreeTestU32(*bytes, 0);

    TypeTree read;
    size_t consumed = 0;
    ASSERT_TRUE(ReadTypeTreeTestBytes(read, v2, 2, false, &consumed));
    EXPECT_EQ(v2.size(), consumed);
    EXPECT_EQ(7, read.Nodes()[0].m_Index);
    EXPECT_EQ(0x4000u, read.Nodes()[0].m_MetaFlag);
    EXPECT_EQ(0, read.Nodes()[0].m_IsArray);
    EXPECT_EQ(2, read.Nodes()[0].m_Version);
    EXPECT_EQ(4, read.Nodes()[0].m_ByteSize);
    // Offset 10 is the skipped word after "int\0" (4 bytes), "x\0" (2) and the size (4).
    std::vector<uint8_t> v2Written = v2;
    std::memset(v2Written.data() + 10, 0, 4);  // the skipped word is written as zero
    // In the 34-byte v2 encoding, 34 - 15 = 19 is the second byte of the array-flag word, which
    // held the 0x01 of 0x100.
    v2Written[v2Written.size() - 15] = 0;      // and the array flag as its one byte
    EXPECT_EQ(v2Written, WriteTypeTreeTestBytes(read, 2, false));

    // Reading into the same tree replaces what the v2 read left in it.
    ASSERT_TRUE(ReadTypeTreeTestBytes(read, v3, 3, false, &consumed));
    EXPECT_EQ(v3.size(), consumed);
    // Version 3 has no index or flags, so the reader leaves -1 and 0.
    EXPECT_EQ(-1, read.Nodes()[0].m_Index);
    EXPECT_EQ(0u, read.Nodes()[0].m_MetaFlag);
    EXPECT_EQ(2, read.Nodes()[0].m_Version);
    std::vector<uint8_t> v3Written = v3;
    // In the 22-byte v3 encoding, 22 - 11 = 11 is the second byte of the array-flag word.
    v3Written[v3Written.size() - 11] = 0;
    EXPECT_EQ(v3Written, WriteTypeTreeTestBytes(read, 3, false));
}

TEST(TypeTree, NestedReadRenamesSInt32AndUInt32AfterInterning)
{
    // Version 9, little-endian: root "Base" (Thing) with "SInt32" a, "UInt32" b, "SInt32x" c.
    std::vector<uint8_t> bytes;
    // Appends one nested version-9 record with array flag 0, version 1 and flags 0.
    auto node = [&bytes](const char* type, const char* name, uint32_t size, uint32_t index, uint32_t children) {
        AppendTypeTreeTestText(bytes, type);
        AppendTypeTreeTestText(bytes, name);
        AppendTypeTreeTestU32(bytes, size);
        AppendTypeTreeTestU32(bytes, index);
        AppendTypeTreeTestU32(bytes, 0);
        AppendTypeTreeTestU32(bytes, 1);
        AppendTypeTreeTestU32(bytes, 0);
        AppendTypeTreeTestU32(bytes, children);
    };
    node("Thing", "Base", 12, 0, 3);
    node("SInt32", "a", 4, 1, 0);
    node("UInt32", "b", 4, 2, 0);
    node("SInt32x", "c", 4, 3, 0);

    TypeTree read;
    ASSERT_TRUE(ReadTypeTreeTestBytes(read, bytes, 9, false));
    ASSERT_EQ(4u, read.Nodes().size());
    // SInt32 and UInt32 become common offsets, the latter 934 where "unsigned int" starts; a type
    // that merely begins with SInt32 keeps its own text.
    EXPECT_EQ(0x80000000u | 222, read.Nodes()[1].m_TypeStrOffset);
    EXPECT_EQ(0x80000000u | 934, read.Nodes()[2].m_TypeStrOffset);
    EXPECT_STREQ("SInt32x", TypeTreeIterator(&read, 3).Type());

    // The same layout generated from code.
    TypeTree generated;
    TypeTreeGenerator generator(generated, 0);
    int32_t a = 0;
    uint32_t b = 0;
    generator.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
    generator.Transfer(a, "a");
    generator.Transfer(b, "b");
    generator.TransferWithTypeString(a, "c", "SInt32x");
    generator.EndTransfer();
    // The renamed read tree must match what the generator makes from int32_t and uint32_t fields.
    EXPECT_TRUE(CompareTypeTrees(read.Root(), generated.Root()));
}

TEST(TypeTree, NestedReadHonoursTheChildAndLevelLimits)
{
    struct Case
    {
        const char* what;
        uint32_t children;
        int levels;
        bool ok;
    };
    const Case cases[] = {
        {"5,000 children", 5000, 1, true},
        {"5,001 children", 5001, 1, false},
        {"50 levels", 0, 50, true},
        {"51 levels", 0, 51, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree tree;
        uint8_t level = 0;
        // A chain of c.levels - 1 nodes under the root gives c.levels levels counting the root.
        for (int i = 1; i < c.levels; ++i)
            tree.AddChildNode(level++);
        // Then c.children more nodes are added under the root, whose child count the reader checks
        // against its limit.
        for (uint32_t i = 0; i < c.children; ++i)
            tree.AddChildNode(0);
        // Both nested layouts are checked big-endian; a refusal logs the fatal header message
        // exactly once, and an accepted tree logs none.
        for (int version : {3, 9})
        {
            const std::vector<uint8_t> bytes = WriteTypeTreeTestBytes(tree, version, true);
            ConsoleCapture console;
            LogCapture capture;
            TypeTree read;
            EXPECT_EQ(c.ok, ReadTypeTreeTestBytes(read, bytes, version, true));
            EXPECT_EQ(c.ok ? 0u : 1u, CountFatalHeaderMessages(capture));
            if (c.ok)
            {
                EXPECT_EQ(tree.Nodes().size(), read.Nodes().size());
            }
        }
    }
}

TEST(TypeTree, NestedReadRefusesANegativeChildCountAndUnterminatedOrShortData)
{
    TypeTree leaf;
    std::vector<uint8_t> bytes = WriteTypeTreeTestBytes(leaf, 11, false);

    {
        std::vector<uint8_t> negative = bytes;
        // The last word of a leaf record is its child count; 0xFFFFFFFF there is -1 as a signed
        // count.
        std::memset(negative.data() + negative.size() - 4, 0xFF, 4);
        ConsoleCapture console;
        LogCapture capture;
        TypeTree read;
        EXPECT_FALSE(ReadTypeTreeTestBytes(read, negative, 11, false));
        EXPECT_EQ(1u, CountFatalHeaderMessages(capture));
    }

    // Every cut short of the whole node fails quietly: the texts lose their
    // NUL first, then the numbers their bytes.
    ASSERT_TRUE(ReadTypeTreeTestBytes(leaf, bytes, 11, false));
    // Each length from 0 to one short of the record must fail, leave the cursor where it started
    // and log nothing.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        LogCapture capture;
        TypeTree read;
        const uint8_t* cursor = cut.data();
        EXPECT_FALSE(ReadTypeTree(read, cursor, cut.data() + cut.size(), 11, false));
        EXPECT_EQ(cut.data(), cursor);
        EXPECT_TRUE(capture.Entries().empty());
    }
}

TEST(TypeTree, NestedReadRefusesAnArrayWithoutItsCountAndElement)
{
    for (int children : {0, 1, 2})
    {
        SCOPED_TRACE(children);
        TypeTree tree;
        // An array node needs its size and data children; of 0, 1 or 2 children only 2 are
        // accepted, and no case logs anything.
        tree.Nodes()[0].m_IsArray = 1;
        for (int i = 0; i < children; ++i)
            tree.AddChildNode(0);
        const std::vector<uint8_t> bytes = WriteTypeTreeTestBytes(tree, 9, false);
        LogCapture capture;
        TypeTree read;
        EXPECT_EQ(children == 2, ReadTypeTreeTestBytes(read, bytes, 9, false));
        EXPECT_TRUE(capture.Entries().empty());
    }
}

TEST(TypeTree, CompactReadRefusesMalformedTrees)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    const std::vector<uint8_t> good = WriteTypeTreeTestBytes(tree, 17, false);
    const size_t nodes = tree.Nodes().size();
    // Strings begin after the 8-byte header and all 24-byte records.
    const size_t stringsStart = 8 + 24 * nodes;
    const size_t inner = tree.Root().FindChildByPath("m_Inner").GetNodeIndex();
    const size_t labelArray = tree.Root().FindChildByPath("m_Inner.m_Label.Array").GetNodeIndex();
    // The unchanged encoding is first shown to read back, so each failure below comes from its one
    // change.
    ASSERT_TRUE(ReadTypeTreeTestBytes(tree, good, 17, false));

    // Points at a byte of a node's record: offset 2 is the level, 3 the array flag, 4 the type
    // offset and 8 the name offset.
    auto field = [](std::vector<uint8_t>& bytes, size_t node, size_t offset) { return bytes.data() + 8 + 24 * node + offset; };
    auto set32 = [&](std::vector<uint8_t>& bytes, size_t node, size_t offset, uint32_t value) { std::memcpy(field(bytes, node, offset), &value, 4); };

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each case starts as a copy of the good bytes and is changed through the returned reference
    // before the next case is added.
    auto add = [&](const char* what) -> std::vector<uint8_t>& {
        cases.push_back(Case{what, good});
        return cases.back().bytes;
    };

    add("no nodes").assign({0, 0, 0, 0, 0, 0, 0, 0});
    add("seven bytes").resize(7);
    add("node records cut").resize(stringsStart - 1);
    add("strings cut").resize(good.size() - 1);
    auto setHeader = [](std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); };
    setHeader(add("node count past the end"), 0, 0x0AAAAAABu);
    // 0xAAAAAAAB × 24 is 0x1000000008, which in 32 bits leaves only 8.
    setHeader(add("node count that wraps 32 bits when multiplied"), 0, 0xAAAAAAABu);
    setHeader(add("string size past the end"), 4, 0xFFFFFFF0u);
    *field(add("root one level deep"), 0, 2) = 1;
    *field(add("second root"), nodes - 1, 2) = 0;
    *field(add("level jump of two"), inner + 1, 2) = 3;
    // Exactly the own buffer's size, one past its last byte.
    set32(add("own type offset past the strings"), inner, 4, static_cast<uint32_t>(tree.Strings().size()));
    set32(add("own name offset far outside"), inner, 8, 0x7FFFFFFFu);
    // One past 1093, the common buffer's last valid offset.
    set32(add("common offset past the buffer"), inner, 4, 0x80000000u | 1094);
    // The last own string (m_Flag's name) then runs into the end.
    add("strings without a final NUL").back() = 'x';
    *field(add("array without children"), nodes - 1, 3) = 1;
    {
        // m_Label's "Array" keeps only its "size": "data" moves up beside it.
        std::vector<uint8_t>& bytes = add("array with one child");
        *field(bytes, labelArray + 2, 2) = 3;
    }

    // All three compact versions must refuse, leave the cursor unmoved and log nothing.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int version : {10, 12, 17})
        {
            LogCapture capture;
            TypeTree read;
            const uint8_t* cursor = c.bytes.data();
            EXPECT_FALSE(ReadTypeTree(read, cursor, c.bytes.data() + c.bytes.size(), version, false));
            EXPECT_EQ(c.bytes.data(), cursor);
            EXPECT_TRUE(capture.Entries().empty());
        }
    }
}

TEST(TypeTree, CompactReadAcceptsCommonOffsetsInsideTheBufferAndReadsBigEndian)
{
    TypeTree tree;
    MakeTypeTreeTestTree(tree);
    // The very last byte of the common buffer is its empty text.
    tree.Nodes()[1].m_NameStrOffset = 0x80000000u | 1093;
    const std::vector<uint8_t> bytes = WriteTypeTreeTestBytes(tree, 10, true);
    TypeTree read;
    ASSERT_TRUE(ReadTypeTreeTestBytes(read, bytes, 10, true));
    ExpectSameNodes(tree, read, true);
    EXPECT_STREQ("", TypeTreeIterator(&read, 1).Name());

    // Read in the wrong byte order the same bytes are refused, not misread.
    TypeTree wrong;
    // Unswapped, the big-endian node count reads as a huge number, which the size checks reject.
    EXPECT_FALSE(ReadTypeTreeTestBytes(wrong, bytes, 10, false));
}
