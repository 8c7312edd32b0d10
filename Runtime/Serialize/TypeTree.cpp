/*
 * Stores a type tree as a flat pre-order node array in which each node's level gives its nesting,
 * together with a packed string buffer and optional per-node byte offsets. A string offset with
 * the top bit set points into the common buffer; any other offset points into the tree's own
 * strings. InternString produces offsets and GetString resolves them. An iterator holds a tree
 * pointer and a node index. Every navigation step scans the array by level and returns an empty
 * iterator instead of stepping outside it. CompareTypeTrees walks two subtrees in lockstep.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

#include "Runtime/BaseClasses/CommonStringTable.h"
#include "Runtime/Serialize/TransferBase.h"

namespace
{
// Defaults shared by the root and by new children; AddChildNode starts from these and then changes
// the level and the byte size.
TypeTreeNode MakeTypeTreeRootNode()
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = 0;
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}
}

TypeTree::TypeTree(MemLabelIdentifier label)
    : m_Label(label), m_Nodes(label), m_Strings(label), m_ByteOffsets(label)
{
    // Every tree starts with its root at index 0, which keeps Root() valid.
    m_Nodes.push_back(MakeTypeTreeRootNode());
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Label(other.m_Label), m_Nodes(other.m_Nodes), m_Strings(other.m_Strings), m_ByteOffsets(other.m_ByteOffsets)
{
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_Nodes = other.m_Nodes;
        m_Strings = other.m_Strings;
        m_ByteOffsets = other.m_ByteOffsets;
    }
    return *this;
}

// The arrays are emptied and freed before the label changes, so no storage from the old label
// remains.
void TypeTree::Reset(MemLabelIdentifier label)
{
    m_Nodes.clear_dealloc();
    m_Strings.clear_dealloc();
    m_ByteOffsets.clear_dealloc();
    m_Label = label;
    m_Nodes.set_memory_label(label);
    m_Strings.set_memory_label(label);
    m_ByteOffsets.set_memory_label(label);
    m_Nodes.push_back(MakeTypeTreeRootNode());
}

uint32_t TypeTree::InternString(const char* text)
{
    // A null text is interned as the empty text.
    if (text == nullptr)
        text = "";
    // A text from the common table that lies inside CommonStringBuffer is stored as the common bit
    // plus its offset there; any other text falls through to the tree's own strings.
    if (const char* common = CommonStringTable::Find(text))
    {
        if (CommonStringTable::IsInBuffer(common))
            return TypeTreeNode::kCommonStringBit | static_cast<uint32_t>(common - CommonStringBuffer);
    }

    // Bounded by the buffer: strings of a tree read from a file may lack a
    // final NUL.
    const size_t textLength = std::strlen(text);
    const char* strings = m_Strings.data();
    const size_t size = m_Strings.size();
    size_t position = 0;
    // Linear scan of the NUL-separated own strings. For example, with "int\0m_Size\0" and the text
    // "m_Size", position 0 has length 3 and does not match, while position 4 has length 6 and
    // matches, so the result is 4.
    while (position < size)
    {
        const void* nul = std::memchr(strings + position, 0, size - position);
        // An unterminated tail ends the scan; the text is then appended after it, at the old size.
        if (nul == nullptr)
            break;
        const size_t length = static_cast<const char*>(nul) - (strings + position);
        if (length == textLength && std::memcmp(strings + position, text, length) == 0)
            return static_cast<uint32_t>(position);
        position += length + 1;
    }

    const uint32_t offset = static_cast<uint32_t>(size);
    // The copy includes the terminating NUL (textLength + 1 bytes).
    m_Strings.insert(m_Strings.end(), text, text + textLength + 1);
    return offset;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    // A common offset beyond the buffer yields the empty text instead of a pointer past the
    // buffer's end.
    if ((offset & TypeTreeNode::kCommonStringBit) != 0)
    {
        const uint32_t common = offset & TypeTreeNode::kOffsetMask;
        return common < kCommonStringBufferSize ? CommonStringBuffer + common : CommonStringTable::GetEmptyString();
    }
    // An own offset must lie inside the buffer and have a NUL after it; otherwise the empty text
    // is returned.
    if (offset >= m_Strings.size() || std::memchr(m_Strings.data() + offset, 0, m_Strings.size() - offset) == nullptr)
        return CommonStringTable::GetEmptyString();
    return m_Strings.data() + offset;
}

// The byte size starts at 0 so that the generator can add the children's sizes to it.
size_t TypeTree::AddChildNode(uint8_t parentLevel)
{
    TypeTreeNode node = MakeTypeTreeRootNode();
    node.m_Level = static_cast<uint8_t>(parentLevel + 1);
    node.m_ByteSize = 0;
    m_Nodes.push_back(node);
    return m_Nodes.size() - 1;
}

TypeTreeIterator::TypeTreeIterator(const TypeTree* tree, size_t nodeIndex)
    : m_Tree(tree), m_NodeIndex(nodeIndex)
{
    // An index outside the node array yields the empty iterator.
    if (m_Tree != nullptr && m_NodeIndex >= m_Tree->Nodes().size())
    {
        m_Tree = nullptr;
        m_NodeIndex = 0;
    }
}

const TypeTreeNode* TypeTreeIterator::GetNode() const
{
    return m_Tree != nullptr ? &m_Tree->Nodes()[m_NodeIndex] : nullptr;
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    // In pre-order, a first child, if there is one, is the very next node, exactly one level
    // deeper.
    const size_t child = m_NodeIndex + 1;
    if (child < nodes.size() && nodes[child].m_Level == nodes[m_NodeIndex].m_Level + 1)
        return TypeTreeIterator(m_Tree, child);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_NodeIndex].m_Level;
    // Descendants (deeper levels) are skipped; the first node at the same level is the next
    // sibling, and a shallower one means the parent has ended. With levels [0,1,2,2,1], Next of
    // index 1 skips 2 and 3 and returns 4.
    for (size_t i = m_NodeIndex + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level <= level)
            return nodes[i].m_Level == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_NodeIndex].m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The parent is the nearest earlier node exactly one level up.
    for (size_t i = m_NodeIndex; i-- > 0;)
    {
        if (nodes[i].m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    // With no later sibling, the node itself is returned.
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = last.Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree != nullptr ? m_Tree->GetString(GetNode()->m_NameStrOffset) : CommonStringTable::GetEmptyString();
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree != nullptr ? m_Tree->GetString(GetNode()->m_TypeStrOffset) : CommonStringTable::GetEmptyString();
}

int32_t TypeTreeIterator::ByteOffset() const
{
    // ByteOffsets may be shorter than Nodes; a node beyond its end has no recorded offset.
    if (m_Tree == nullptr || m_NodeIndex >= m_Tree->ByteOffsets().size())
        return -1;
    return m_Tree->ByteOffsets()[m_NodeIndex];
}

TypeTreeIterator TypeTreeIterator::FindChildByPath(const char* path) const
{
    if (path == nullptr)
        return TypeTreeIterator();
    TypeTreeIterator current = *this;
    const char* part = path;
    // Each segment up to the next dot is matched against the current node's children.
    // "m_Source.Array.size" finds m_Source, then its Array, then that node's size.
    while (!current.IsNull())
    {
        const char* dot = std::strchr(part, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - part) : std::strlen(part);
        TypeTreeIterator child = current.FirstChild();
        for (; !child.IsNull(); child = child.Next())
        {
            const char* name = child.Name();
            // Requiring name[length] to be NUL makes the match exact, so the segment "m_S" does
            // not match "m_Size".
            if (std::strncmp(name, part, length) == 0 && name[length] == '\0')
                break;
        }
        // Returns the match for the last segment, or an empty iterator as soon as a segment has no
        // matching child.
        if (dot == nullptr || child.IsNull())
            return child;
        current = child;
        part = dot + 1;
    }
    return TypeTreeIterator();
}

bool TypeTreeStringEquals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (CommonStringTable::IsInBuffer(a) && CommonStringTable::IsInBuffer(b))
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Pre-order walk of both subtrees side by side: equal relative levels at
// every step mean the same shape, so one linear pass compares everything.
bool CompareTypeTrees(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    // Two empty iterators compare equal; an empty one and a non-empty one do not.
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();

    const dynamic_array<TypeTreeNode>& nodesA = a.GetTypeTree()->Nodes();
    const dynamic_array<TypeTreeNode>& nodesB = b.GetTypeTree()->Nodes();
    const int rootLevelA = nodesA[a.GetNodeIndex()].m_Level;
    const int rootLevelB = nodesB[b.GetNodeIndex()].m_Level;
    size_t i = a.GetNodeIndex();
    size_t j = b.GetNodeIndex();
    for (;;)
    {
        // A node belongs to the subtree while it is deeper than the subtree's root; the root
        // itself counts as its first node. The trees are equal only if both walks leave their
        // subtrees at the same step.
        const bool insideA = i < nodesA.size() && (i == a.GetNodeIndex() || nodesA[i].m_Level > rootLevelA);
        const bool insideB = j < nodesB.size() && (j == b.GetNodeIndex() || nodesB[j].m_Level > rootLevelB);
        if (!insideA || !insideB)
            return insideA == insideB;

        const TypeTreeNode& nodeA = nodesA[i];
        const TypeTreeNode& nodeB = nodesB[j];
        // Levels are compared relative to each root, so equal subtrees at different depths still
        // match.
        if (nodeA.m_Level - rootLevelA != nodeB.m_Level - rootLevelB)
            return false;
        if (nodeA.m_ByteSize != nodeB.m_ByteSize || nodeA.m_Version != nodeB.m_Version)
            return false;
        // The align flag is the only meta flag compared.
        if ((nodeA.m_MetaFlag & kAlignBytesFlag) != (nodeB.m_MetaFlag & kAlignBytesFlag))
            return false;
        const TypeTreeIterator itA(a.GetTypeTree(), i);
        const TypeTreeIterator itB(b.GetTypeTree(), j);
        if (!TypeTreeStringEquals(itA.Type(), itB.Type()) || !TypeTreeStringEquals(itA.Name(), itB.Name()))
            return false;
        ++i;
        ++j;
    }
}
