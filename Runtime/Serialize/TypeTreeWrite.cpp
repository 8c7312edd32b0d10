/*
 * Encodes a TypeTree into bytes in one of two layouts chosen by the format version. The compact
 * layout writes the node count and own-string size, then each node struct as a raw record, then
 * the own strings unchanged. The nested layout walks the tree in pre-order from the root, writing
 * each node's type and name as NUL-terminated texts, then its numbers, its child count and its
 * children. With swap set, every multi-byte number is byte-reversed before it is appended.
 */
#include "Runtime/Serialize/TypeTreeWrite.h"

#include <cstring>

#include "Runtime/Serialize/TypeTree.h"

namespace
{
void TypeTreeWriteBytes(dynamic_array<uint8_t>& output, const void* bytes, size_t size)
{
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    output.insert(output.end(), first, first + size);
}

void TypeTreeWriteU32(dynamic_array<uint8_t>& output, uint32_t value, bool swap)
{
    if (swap)
        value = __builtin_bswap32(value);
    TypeTreeWriteBytes(output, &value, sizeof(value));
}

void TypeTreeWriteText(dynamic_array<uint8_t>& output, const char* text)
{
    TypeTreeWriteBytes(output, text, std::strlen(text) + 1);
}

void WriteNestedTypeTreeNode(const TypeTreeIterator& it, dynamic_array<uint8_t>& output, int formatVersion, bool swap)
{
    const TypeTreeNode& node = *it.GetNode();
    TypeTreeWriteText(output, it.Type());
    TypeTreeWriteText(output, it.Name());
    TypeTreeWriteU32(output, static_cast<uint32_t>(node.m_ByteSize), swap);
    // Version 2 has an extra word before the index, always written as zero; version 3 has neither
    // index nor flags.
    if (formatVersion == 2)
        TypeTreeWriteU32(output, 0, swap);
    if (formatVersion != 3)
        TypeTreeWriteU32(output, static_cast<uint32_t>(node.m_Index), swap);
    TypeTreeWriteU32(output, node.m_IsArray, swap);
    // The 16-bit version is sign-extended first, so -1 becomes 0xFFFFFFFF.
    TypeTreeWriteU32(output, static_cast<uint32_t>(static_cast<int32_t>(node.m_Version)), swap);
    if (formatVersion != 3)
        TypeTreeWriteU32(output, node.m_MetaFlag, swap);

    // Children are counted first because the count comes before them in the stream.
    uint32_t childCount = 0;
    for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.Next())
        ++childCount;
    TypeTreeWriteU32(output, childCount, swap);
    for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.Next())
        WriteNestedTypeTreeNode(child, output, formatVersion, swap);
}

void WriteCompactTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    const dynamic_array<char>& strings = tree.Strings();
    TypeTreeWriteU32(output, static_cast<uint32_t>(nodes.size()), swap);
    TypeTreeWriteU32(output, static_cast<uint32_t>(strings.size()), swap);
    for (const TypeTreeNode& source : nodes)
    {
        // Level and array flag are single bytes and need no swapping.
        TypeTreeNode node = source;
        if (swap)
        {
            node.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.m_Version)));
            node.m_TypeStrOffset = __builtin_bswap32(node.m_TypeStrOffset);
            node.m_NameStrOffset = __builtin_bswap32(node.m_NameStrOffset);
            node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
            node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
            node.m_MetaFlag = __builtin_bswap32(node.m_MetaFlag);
        }
        // The struct's own bytes form the record, so its size and layout are the file's record
        // layout.
        TypeTreeWriteBytes(output, &node, sizeof(node));
    }
    TypeTreeWriteBytes(output, strings.data(), strings.size());
}
}

void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& output, int formatVersion, bool swap)
{
    if (IsCompactTypeTreeFormat(formatVersion))
        WriteCompactTypeTree(tree, output, swap);
    else
        WriteNestedTypeTreeNode(tree.Root(), output, formatVersion, swap);
}
