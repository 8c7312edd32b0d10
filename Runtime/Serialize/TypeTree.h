// Type trees: the serialized layout of one class, one node per field in the
// order its Transfer visits them (pre-order: a node's children follow it
// directly, one level deeper). Serialized files store a tree per type so that
// data written by one version of a class can be read by another; the
// generator (TypeTreeGenerator.h, GenerateTypeTree.h) builds one from a live
// object to compare layouts.
//
// String offsets with the top bit set point into the shared CommonStringBuffer
// (CommonStringTable.h); others into the tree's own packed strings.
//
// Threading: a tree is built and read by one thread at a time; the common
// buffer is constant. Limits: a read tree has at most 5,000 children per node
// and 50 levels (nested encoding); every tree ReadTypeTree accepted is well
// formed (one root at depth 0, no depth jump of more than one, every string
// offset inside its buffer and NUL-terminated, every array node with its two
// children), and navigation never leaves the arrays even for one that is not.
//
//   TypeTree tree(kMemTypeTree);
//   if (ReadTypeTree(tree, cursor, end, formatVersion, swap))
//   {
//       TypeTreeIterator size = tree.Root().FindChildByPath("m_Data.Array");
//       if (!size.IsNull() && TypeTreeStringEquals(size.Type(), "Array")) ...
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

// One field. The same 24-byte layout is used in memory and in the compact
// file encoding.
struct TypeTreeNode
{
    enum : uint32_t
    {
        kCommonStringBit = 0x80000000u,
        kOffsetMask = 0x7FFFFFFFu,
    };

    // Layout version of the field's type.
    int16_t m_Version;
    // 0 for the root, parent's level + 1 for a child.
    uint8_t m_Level;
    // 1: the first child is the element count ("size"), the second the element ("data").
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    // -1 when the size varies.
    int32_t m_ByteSize;
    // Running number in generation order, -1 for none.
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "TypeTreeNode is stored as 24 bytes in files");

class TypeTree;

// A node position in a tree; no tree means none.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_NodeIndex(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t nodeIndex);

    bool IsNull() const { return m_Tree == nullptr; }
    // Null for an empty iterator.
    const TypeTreeNode* GetNode() const;

    TypeTreeIterator FirstChild() const;
    // The next sibling.
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastSibling() const;

    // Field and type name; "" (the common empty text) for an empty iterator
    // or an offset outside the buffers.
    const char* Name() const;
    const char* Type() const;
    // Where the field lies in the object's memory (top bit: in the script
    // instance data); -1 when none was recorded.
    int32_t ByteOffset() const;
    // Children named by a "."-separated path, e.g. "m_Data.Array.size".
    TypeTreeIterator FindChildByPath(const char* path) const;

    size_t GetNodeIndex() const { return m_NodeIndex; }
    const TypeTree* GetTypeTree() const { return m_Tree; }

    bool operator==(const TypeTreeIterator& other) const { return m_Tree == other.m_Tree && (m_Tree == nullptr || m_NodeIndex == other.m_NodeIndex); }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    size_t m_NodeIndex;
};

class TypeTree
{
public:
    // One node, the root: version 1, level 0, no names, size -1, index -1.
    explicit TypeTree(MemLabelIdentifier label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Back to the one-node tree; the arrays take the label.
    void Reset(MemLabelIdentifier label);

    dynamic_array<TypeTreeNode>& Nodes() { return m_Nodes; }
    const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
    // The tree's own NUL-terminated strings, packed.
    dynamic_array<char>& Strings() { return m_Strings; }
    const dynamic_array<char>& Strings() const { return m_Strings; }
    // Per node position, generated trees only; may be shorter than Nodes().
    dynamic_array<int32_t>& ByteOffsets() { return m_ByteOffsets; }
    const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }

    // The offset of the text: the common buffer's copy (top bit set), else an
    // equal own string, else the text appended to the own strings.
    uint32_t InternString(const char* text);
    // The text at a node's string offset; "" when the offset lies outside.
    const char* GetString(uint32_t offset) const;

    // Appends a node one level below `parentLevel` with the defaults of a new
    // child (version 1, not an array, size 0, index -1, flags 0); its position.
    size_t AddChildNode(uint8_t parentLevel);

private:
    MemLabelIdentifier m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_Strings;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Equality of two strings that may point into the CommonStringBuffer: two
// common pointers compare as pointers, otherwise the texts; a null compares
// as a pointer.
bool TypeTreeStringEquals(const char* a, const char* b);

// The two (sub)trees describe the same layout: byte sizes, versions, names,
// type names and the align flag (0x4000) equal, children pairwise equal.
// Array flag, index, level and the other flags are not compared.
bool CompareTypeTrees(const TypeTreeIterator& a, const TypeTreeIterator& b);

// Reads one tree from a metadata block of the given format version: the
// compact encoding for versions 10 and 12 and above, the nested one for the
// others. Advances the cursor past it and answers true; on a malformed or
// truncated tree answers false, leaving the cursor and a one-node tree (a
// nested tree with too many children or levels also logs "Fatal error while
// reading file. Header is invalid!").
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);

// Versions that store trees in the compact encoding.
inline bool IsCompactTypeTreeFormat(int formatVersion)
{
    return formatVersion == 10 || formatVersion >= 12;
}
