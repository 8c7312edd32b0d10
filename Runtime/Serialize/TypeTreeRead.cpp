/*
 * Reads a type tree from a byte range in one of two encodings, chosen by the format version. The
 * nested encoding is read recursively: one record per node, with each node's children right after
 * it. The compact encoding is a node count and a string-buffer size, then a raw copy of the node
 * and string arrays, followed by a structural check. ReadTypeTree resets the tree before reading
 * and again on failure, and moves the caller's cursor only when the read succeeds.
 */
#include <cstring>

#include "Runtime/BaseClasses/CommonStringTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// A nested node with more than 5000 children, or with any children at nesting level 50 or deeper,
// is rejected as an invalid header.
const uint32_t kTypeTreeReadMaxChildren = 5000;
const int kTypeTreeReadMaxLevels = 50;
const char* const kTypeTreeReadHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// Common-buffer offsets of the type names the nested encoding renames.
const uint32_t kTypeTreeReadCommonSInt32 = TypeTreeNode::kCommonStringBit | 807;
const uint32_t kTypeTreeReadCommonUInt32 = TypeTreeNode::kCommonStringBit | 914;
const uint32_t kTypeTreeReadCommonInt = TypeTreeNode::kCommonStringBit | 222;
const uint32_t kTypeTreeReadCommonUnsignedInt = TypeTreeNode::kCommonStringBit | 934;

// memcpy allows an unaligned read. When swap is set, the value is byte-swapped from the other
// endianness.
inline uint32_t TypeTreeReadU32(const uint8_t* bytes, bool swap)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return swap ? __builtin_bswap32(value) : value;
}

// One nested read in progress: its cursor and nesting count, never shared.
struct NestedTypeTreeReader
{
    TypeTree& tree;
    const uint8_t* cursor;
    const uint8_t* end;
    int formatVersion;
    bool swap;

    // Fails without moving the cursor when fewer than 4 bytes remain.
    bool ReadU32(uint32_t& value)
    {
        if (end - cursor < 4)
            return false;
        value = TypeTreeReadU32(cursor, swap);
        cursor += 4;
        return true;
    }

    // Needs a NUL before end. The text up to it is interned into the tree, and the cursor moves
    // past the NUL. An immediate NUL reads as an empty string.
    bool ReadString(uint32_t& offset)
    {
        const void* nul = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
        if (nul == nullptr)
            return false;
        offset = tree.InternString(reinterpret_cast<const char*>(cursor));
        cursor = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }

    // `level` counts the root as 1. The node's record is addressed by
    // position: appending children may move the array.
    bool ReadNode(size_t nodeIndex, int level)
    {
        // Field order is type, name and byteSize; an extra word skipped only in format 2; index
        // except in format 3; isArray and version; metaFlags except in format 3; then childCount.
        // Format 3 leaves the node's index and meta flags as they were.
        uint32_t typeOffset = 0, nameOffset = 0, byteSize = 0, index = 0, isArray = 0, version = 0, metaFlags = 0, childCount = 0;
        if (!ReadString(typeOffset) || !ReadString(nameOffset) || !ReadU32(byteSize))
            return false;
        if (formatVersion == 2)
        {
            uint32_t skipped;
            if (!ReadU32(skipped))
                return false;
        }
        if (formatVersion != 3 && !ReadU32(index))
            return false;
        if (!ReadU32(isArray) || !ReadU32(version))
            return false;
        if (formatVersion != 3 && !ReadU32(metaFlags))
            return false;
        if (!ReadU32(childCount))
            return false;

        // Only these two common offsets are replaced. Every other offset is kept as read.
        if (typeOffset == kTypeTreeReadCommonSInt32)
            typeOffset = kTypeTreeReadCommonInt;
        else if (typeOffset == kTypeTreeReadCommonUInt32)
            typeOffset = kTypeTreeReadCommonUnsignedInt;

        TypeTreeNode& node = tree.Nodes()[nodeIndex];
        node.m_TypeStrOffset = typeOffset;
        node.m_NameStrOffset = nameOffset;
        node.m_ByteSize = static_cast<int32_t>(byteSize);
        if (formatVersion != 3)
        {
            node.m_Index = static_cast<int32_t>(index);
            node.m_MetaFlag = metaFlags;
        }
        // Only the low byte of isArray is kept.
        node.m_IsArray = static_cast<uint8_t>(isArray & 0xFF);
        node.m_Version = static_cast<int16_t>(version);

        // The fields are stored before this check, so a rejected node is still half filled.
        // ReadTypeTree resets the tree on any failure.
        if (childCount > kTypeTreeReadMaxChildren || (childCount > 0 && level >= kTypeTreeReadMaxLevels))
        {
            ErrorString(kTypeTreeReadHeaderInvalid);
            return false;
        }
        // Readers of an array take its first two children (count and element).
        if (node.m_IsArray != 0 && childCount < 2)
            return false;
        // The level is copied now because AddChildNode may move the node array and leave `node`
        // dangling.
        const uint8_t childLevel = node.m_Level;
        for (uint32_t i = 0; i < childCount; ++i)
        {
            // Each child's whole subtree is read before the next sibling, which keeps the nodes in
            // pre-order.
            const size_t child = tree.AddChildNode(childLevel);
            if (!ReadNode(child, level + 1))
                return false;
        }
        return true;
    }
};

// The caller's cursor is updated only when the whole tree parses. On failure it still points at
// the start.
bool ReadNestedTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    NestedTypeTreeReader reader = {tree, cursor, end, formatVersion, swap};
    if (!reader.ReadNode(0, 1))
        return false;
    cursor = reader.cursor;
    return true;
}

// Swaps each multi-byte field. The one-byte level and array flag need no swap.
void TypeTreeReadSwapNode(TypeTreeNode& node)
{
    node.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.m_Version)));
    node.m_TypeStrOffset = __builtin_bswap32(node.m_TypeStrOffset);
    node.m_NameStrOffset = __builtin_bswap32(node.m_NameStrOffset);
    node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
    node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
    node.m_MetaFlag = __builtin_bswap32(node.m_MetaFlag);
}

// A common-bit offset must index inside the shared common buffer. A local offset must start at or
// before the buffer's last NUL, so reading from it ends inside the buffer. For "ab\0c", size 4 and
// last NUL 2, offset 3 is rejected.
bool IsValidCompactStringOffset(uint32_t offset, size_t stringsSize, size_t lastNul, bool hasNul)
{
    if ((offset & TypeTreeNode::kCommonStringBit) != 0)
        return (offset & TypeTreeNode::kOffsetMask) < kCommonStringBufferSize;
    return hasNul && offset < stringsSize && offset <= lastNul;
}

// What the readers of a tree rely on: one root at level 0, each node at most
// one level deeper than the one before, strings inside their buffers, and
// every array node with its count and element children.
bool IsWellFormedCompactTypeTree(const TypeTree& tree)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    const dynamic_array<char>& strings = tree.Strings();
    if (nodes.empty() || nodes[0].m_Level != 0)
        return false;

    // Finds the last NUL by scanning backwards. A buffer without one admits no local offset.
    size_t lastNul = 0;
    bool hasNul = false;
    for (size_t i = strings.size(); i-- > 0;)
    {
        if (strings[i] == '\0')
        {
            lastNul = i;
            hasNul = true;
            break;
        }
    }

    // Open ancestors by level (at most 256), each with its child count so far.
    uint32_t openChildren[256];
    bool openIsArray[256];
    int openTop = -1;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const TypeTreeNode& node = nodes[i];
        if (!IsValidCompactStringOffset(node.m_TypeStrOffset, strings.size(), lastNul, hasNul) ||
            !IsValidCompactStringOffset(node.m_NameStrOffset, strings.size(), lastNul, hasNul))
            return false;
        // A level of 0 after the first node would start a second root, and a jump of more than one
        // level would skip a parent.
        if (i > 0 && (node.m_Level == 0 || node.m_Level > nodes[i - 1].m_Level + 1))
            return false;
        // Closes every open node at this level or deeper, checking that each closed array got both
        // of its children.
        while (openTop >= static_cast<int>(node.m_Level))
        {
            if (openIsArray[openTop] && openChildren[openTop] < 2)
                return false;
            --openTop;
        }
        if (openTop >= 0)
            ++openChildren[openTop];
        ++openTop;
        openChildren[openTop] = 0;
        openIsArray[openTop] = node.m_IsArray != 0;
    }
    // Nodes still open at the end get the same array check.
    for (; openTop >= 0; --openTop)
    {
        if (openIsArray[openTop] && openChildren[openTop] < 2)
            return false;
    }
    return true;
}

bool ReadCompactTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    // The byte count is held in 64 bits so the checks below cannot wrap.
    const uint64_t available = static_cast<uint64_t>(end - cursor);
    if (available < 8)
        return false;
    const uint32_t nodeCount = TypeTreeReadU32(cursor, swap);
    const uint32_t stringsSize = TypeTreeReadU32(cursor + 4, swap);
    const uint64_t nodeBytes = static_cast<uint64_t>(nodeCount) * sizeof(TypeTreeNode);
    // Subtracting step by step never adds sizes that could overflow. For example, 16 available
    // bytes and 2 nodes leave 8 for the nodes. A count of zero is rejected because a tree needs a
    // root.
    if (nodeCount == 0 || available - 8 < nodeBytes || available - 8 - nodeBytes < stringsSize)
        return false;

    const uint8_t* position = cursor + 8;
    dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    nodes.resize_uninitialized(nodeCount, true);
    // A resize that does not reach nodeCount is treated as a failure.
    if (nodes.size() != nodeCount)
        return false;
    std::memcpy(nodes.data(), position, nodeBytes);
    position += nodeBytes;
    dynamic_array<char>& strings = tree.Strings();
    strings.resize_uninitialized(stringsSize, true);
    if (strings.size() != stringsSize)
        return false;
    // An empty string buffer is not copied into.
    if (stringsSize != 0)
        std::memcpy(strings.data(), position, stringsSize);
    position += stringsSize;

    // The swap must come before the check, because the check reads levels and string offsets.
    if (swap)
    {
        for (TypeTreeNode& node : nodes)
            TypeTreeReadSwapNode(node);
    }
    if (!IsWellFormedCompactTypeTree(tree))
        return false;
    // The cursor moves only after the tree is valid.
    cursor = position;
    return true;
}
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    // Reset first, so a successful read never mixes with old content. Null or reversed bounds fail
    // and leave the tree empty.
    tree.Reset(tree.GetMemoryLabel());
    if (cursor == nullptr || end == nullptr || end < cursor)
        return false;
    const bool read = IsCompactTypeTreeFormat(formatVersion) ? ReadCompactTypeTree(tree, cursor, end, swap)
                                                             : ReadNestedTypeTree(tree, cursor, end, formatVersion, swap);
    // Nothing unchecked is left behind for a caller that navigates anyway.
    if (!read)
        tree.Reset(tree.GetMemoryLabel());
    return read;
}
