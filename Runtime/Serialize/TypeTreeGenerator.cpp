/*
 * Builds a TypeTree while a Transfer pass visits fields. BeginTransfer fills the root on the first
 * call and afterwards appends a child under the innermost open node; EndTransfer closes that node
 * and folds its byte size and align mark into the parent. m_OpenNodes is the stack of open nodes,
 * each with its most recent child, which Align marks. An array gets an int "size" child before its
 * element. A field address is recorded as a byte offset only when it lies inside the object or
 * script data range set beforehand. Begin and End calls must pair.
 */
#include "Runtime/Serialize/TypeTreeGenerator.h"

TypeTreeGenerator::TypeTreeGenerator(TypeTree& tree, uint32_t options)
    : TransferBase(options)
    , m_Tree(tree)
    , m_OpenNodes(kMemTypeTree)
    , m_NextIndex(0)
    , m_ObjectStart(nullptr)
    , m_ObjectSize(0)
    , m_ScriptDataStart(nullptr)
    , m_ScriptDataSize(0)
    , m_InsideTypelessData(false)
{
}

void TypeTreeGenerator::SetObjectRange(const void* start, size_t size)
{
    m_ObjectStart = static_cast<const uint8_t*>(start);
    // A null start sets the size to 0, so no address can fall inside the range.
    m_ObjectSize = start != nullptr ? size : 0;
}

void TypeTreeGenerator::SetScriptDataRange(const void* start, size_t size)
{
    m_ScriptDataStart = static_cast<const uint8_t*>(start);
    m_ScriptDataSize = start != nullptr ? size : 0;
}

void TypeTreeGenerator::BeginTransfer(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags)
{
    dynamic_array<TypeTreeNode>& nodes = m_Tree.Nodes();
    size_t nodeIndex = 0;
    uint32_t nodeFlags = metaFlags;
    // The first call has no open node and fills the root at index 0. Later calls inherit the
    // parent's meta flags, except kAnyChildUsesAlignBytesFlag, which only describes the parent's
    // own children.
    if (!m_OpenNodes.empty())
    {
        const TypeTreeNode& parent = nodes[m_OpenNodes.back().node];
        nodeFlags = (metaFlags | parent.m_MetaFlag) & ~static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag);
        nodeIndex = m_Tree.AddChildNode(parent.m_Level);
        m_OpenNodes.back().lastChild = nodeIndex;
    }

    // Interned before the node is addressed: interning never moves the nodes,
    // but the order (type, then name) fixes the string offsets.
    const uint32_t typeOffset = m_Tree.InternString(typeName);
    const uint32_t nameOffset = m_Tree.InternString(name);
    TypeTreeNode& node = nodes[nodeIndex];
    node.m_TypeStrOffset = typeOffset;
    node.m_NameStrOffset = nameOffset;
    node.m_MetaFlag = nodeFlags;
    // Starts at 0 so that SetCurrentByteSize or the children's sizes can set it.
    node.m_ByteSize = 0;
    // A node gets no index only when it carries kIgnoreNodeIndexMask and the options carry
    // kDontAssignNodeIndices; otherwise it takes the next running number.
    if ((nodeFlags & kIgnoreNodeIndexMask) != 0 && (GetFlags() & kDontAssignNodeIndices) != 0)
        node.m_Index = -1;
    else
        node.m_Index = m_NextIndex++;

    if (data != nullptr)
        RecordByteOffset(nodeIndex, data);
    m_OpenNodes.push_back(OpenNode{nodeIndex, kNoChild});
}

void TypeTreeGenerator::RecordByteOffset(size_t nodeIndex, const void* data)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    int32_t offset;
    // The unsigned subtraction wraps for addresses below the start, so one comparison tests both
    // bounds. With start 0x1000 and size 0x40, address 0x1010 gives offset 16, while 0x0FF0 wraps
    // and fails.
    if (m_ObjectStart != nullptr && address - reinterpret_cast<uintptr_t>(m_ObjectStart) < m_ObjectSize)
        offset = static_cast<int32_t>(address - reinterpret_cast<uintptr_t>(m_ObjectStart));
    else if (m_ScriptDataStart != nullptr && address - reinterpret_cast<uintptr_t>(m_ScriptDataStart) < m_ScriptDataSize)
        offset = static_cast<int32_t>(static_cast<uint32_t>(address - reinterpret_cast<uintptr_t>(m_ScriptDataStart)) | kScriptDataOffsetBit);
    else
        return;

    dynamic_array<int32_t>& offsets = m_Tree.ByteOffsets();
    // The array is grown with -1, so nodes without a recorded address read as having none.
    if (offsets.size() <= nodeIndex)
        offsets.resize_initialized(nodeIndex + 1, -1);
    if (nodeIndex < offsets.size())
        offsets[nodeIndex] = offset;
}

void TypeTreeGenerator::EndTransfer()
{
    if (m_OpenNodes.empty())
        return;
    dynamic_array<TypeTreeNode>& nodes = m_Tree.Nodes();
    const TypeTreeNode& closed = nodes[m_OpenNodes.back().node];
    m_OpenNodes.pop_back();
    if (m_OpenNodes.empty())
        return;
    TypeTreeNode& parent = nodes[m_OpenNodes.back().node];
    // -1 is sticky: children of 8 and 8 bytes give 16, but 8 and -1 give -1.
    if (parent.m_ByteSize != -1 && closed.m_ByteSize != -1)
        parent.m_ByteSize += closed.m_ByteSize;
    else
        parent.m_ByteSize = -1;
    // The mark moves up one level each time a node closes, so it reaches every ancestor.
    if ((closed.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
        parent.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

// Opens the array node and closes its 4-byte "size" child at once; the caller then transfers the
// element and calls EndArrayTransfer.
void TypeTreeGenerator::BeginArrayTransfer(const char* name, const char* typeName, const void* countAddress, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.Nodes()[m_OpenNodes.back().node].m_IsArray = 1;
    BeginTransfer("size", "int", countAddress, kNoTransferFlags);
    SetCurrentByteSize(4);
    EndTransfer();
}

void TypeTreeGenerator::EndArrayTransfer()
{
    // The element count varies, so the array is always -1, and through EndTransfer so is every
    // ancestor.
    SetCurrentByteSize(-1);
    EndTransfer();
}

void TypeTreeGenerator::SetVersion(int version)
{
    if (!m_OpenNodes.empty())
        m_Tree.Nodes()[m_OpenNodes.back().node].m_Version = static_cast<int16_t>(version);
}

void TypeTreeGenerator::Align()
{
    // Align marks the most recently opened child of the current node; if that node has no child
    // yet, nothing is marked.
    if (m_OpenNodes.empty() || m_OpenNodes.back().lastChild == kNoChild)
        return;
    dynamic_array<TypeTreeNode>& nodes = m_Tree.Nodes();
    nodes[m_OpenNodes.back().lastChild].m_MetaFlag |= kAlignBytesFlag;
    nodes[m_OpenNodes.back().node].m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeGenerator::TransferTypelessData(uint32_t& byteCount, const char* name, TransferMetaFlags metaFlags)
{
    // Typeless data is described as an array of 1-byte UInt8 elements.
    BeginArrayTransfer(name, "TypelessData", &byteCount, metaFlags);
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    m_InsideTypelessData = true;
    EndArrayTransfer();
    // After the array closes, it is the last child of the enclosing node, so Align marks the array
    // itself.
    Align();
}

void TypeTreeGenerator::TransferTypelessDataBytes(uint32_t, const void*)
{
    m_InsideTypelessData = false;
}

TypeTreeIterator TypeTreeGenerator::GetActiveNode() const
{
    if (m_OpenNodes.empty())
        return TypeTreeIterator();
    return TypeTreeIterator(&m_Tree, m_OpenNodes.back().node);
}

void TypeTreeGenerator::SetCurrentByteSize(int32_t size)
{
    if (!m_OpenNodes.empty())
        m_Tree.Nodes()[m_OpenNodes.back().node].m_ByteSize = size;
}
