/*
 * Converts between raw serialized bytes and nested FieldValue trees, guided by a type tree that
 * describes the layout. GetFieldShape sorts each node into one of seven shapes: leaf, raw bytes,
 * string, reference, array, wrapped array or record. ReadNode, WriteFieldValue and ZeroFieldValue
 * each switch on that shape and recurse through the children. A read carries one FieldReadState
 * per object, holding a bounds limit, an optional byte swap, a value budget and a cache of minimum
 * data sizes, which together limit how many values and elements stored counts can create. Nodes
 * with the align flag pad to a 4-byte boundary on both read and write, and FieldValuesEqual
 * compares two values along the same tree.
 */
#include "FieldValue.h"

#include <cstring>

#include "Runtime/Serialize/TransferBase.h"

namespace
{
// One entry of the leaf table: a type name, the value kind it decodes to and its exact width in
// bytes.
struct LeafType
{
    const char* name;
    FieldValue::Kind kind;
    int width;
};

// Looked up by exact name in GetLeafKind; several names alias the same kind and width, and "char"
// decodes as unsigned.
const LeafType kLeafTypes[] = {
    { "bool", FieldValue::kBool, 1 },
    { "SInt8", FieldValue::kSigned, 1 },
    { "UInt8", FieldValue::kUnsigned, 1 },
    { "char", FieldValue::kUnsigned, 1 },
    { "SInt16", FieldValue::kSigned, 2 },
    { "short", FieldValue::kSigned, 2 },
    { "UInt16", FieldValue::kUnsigned, 2 },
    { "unsigned short", FieldValue::kUnsigned, 2 },
    { "int", FieldValue::kSigned, 4 },
    { "SInt32", FieldValue::kSigned, 4 },
    { "unsigned int", FieldValue::kUnsigned, 4 },
    { "UInt32", FieldValue::kUnsigned, 4 },
    { "SInt64", FieldValue::kSigned, 8 },
    { "long long", FieldValue::kSigned, 8 },
    { "UInt64", FieldValue::kUnsigned, 8 },
    { "unsigned long long", FieldValue::kUnsigned, 8 },
    { "FileSize", FieldValue::kUnsigned, 8 },
    { "float", FieldValue::kFloat, 4 },
    { "double", FieldValue::kDouble, 8 },
};

bool HasAlignFlag(const TypeTreeIterator& node)
{
    return (node.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0;
}

// Stops counting at stopAt, so a caller can tell 1, 2 or more children apart without walking a
// long child list; GetFieldShape passes 3.
size_t CountChildren(const TypeTreeIterator& node, size_t stopAt)
{
    size_t count = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && count < stopAt; child = child.Next())
        count++;
    return count;
}

// True only for a signed or unsigned leaf of exactly this width; bool and float leaves of the same
// width do not match.
bool IsIntegerLeaf(const TypeTreeIterator& node, int width)
{
    FieldValue::Kind kind;
    int leafWidth;
    return GetLeafKind(node, kind, leafWidth) && (kind == FieldValue::kSigned || kind == FieldValue::kUnsigned) && leafWidth == width;
}

// Rounds up to the next multiple of 4: 5 becomes 8, and 8 stays 8.
uint64_t AlignPosition(uint64_t position)
{
    return (position + 3) & ~uint64_t(3);
}

// Reverses in place to flip endianness; a width of 1 is left unchanged.
void ReverseBytes(uint8_t* bytes, int width)
{
    for (int i = 0; i < width / 2; i++)
    {
        const uint8_t swapped = bytes[i];
        bytes[i] = bytes[width - 1 - i];
        bytes[width - 1 - i] = swapped;
    }
}

// The state of one object's read.
struct FieldReadState
{
    // Positions in this state are absolute offsets from this pointer.
    const uint8_t* buffer;
    // Exclusive limit; every byte read is checked against it before copying.
    uint64_t end;
    bool swap;
    // Values still allowed for this object.
    uint64_t budget;
    // Per node position: the fewest bytes its data can take, -1 until known.
    std::vector<int64_t> minimumSizes;
    // Receives the message set by FailRead.
    std::string* error;
};

// Gives a lower bound on the bytes a node's data occupies, used to cap stored array counts. An
// array counts only its 4-byte count, since it may be empty. A fixed-size node with no aligned
// children uses m_ByteSize, and anything else sums its children. For example, a record holding an
// int and an array gives 4 + 4 = 8. Padding is ignored, so the result never overstates the size.
// Results are cached by node index, and indices beyond the cache are recomputed each time.
int64_t MinimumDataSize(FieldReadState& state, const TypeTreeIterator& node)
{
    const size_t index = node.GetNodeIndex();
    if (index < state.minimumSizes.size() && state.minimumSizes[index] >= 0)
        return state.minimumSizes[index];
    const TypeTreeNode& record = *node.GetNode();
    int64_t size = 0;
    if (record.m_IsArray != 0)
        size = 4;
    else if (record.m_ByteSize >= 0 && (record.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
        size = record.m_ByteSize;
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            size += MinimumDataSize(state, child);
    }
    if (index < state.minimumSizes.size())
        state.minimumSizes[index] = size;
    return size;
}

// Declared ahead because ReadArray and ReadNode call each other.
bool ReadNode(FieldReadState& state, const TypeTreeIterator& node, uint64_t& position, FieldValue& value);

// Returns false so callers can write return FailRead(...).
bool FailRead(FieldReadState& state, const char* message)
{
    *state.error = message;
    return false;
}

bool ReadLeafBytes(FieldReadState& state, uint64_t& position, int width, uint8_t* bytes)
{
    // Checks position > end first, then compares end - position, so position + width is never
    // computed and cannot overflow.
    if (position > state.end || state.end - position < uint64_t(width))
        return FailRead(state, "truncated object");
    std::memcpy(bytes, state.buffer + position, size_t(width));
    if (state.swap)
        ReverseBytes(bytes, width);
    position += uint64_t(width);
    return true;
}

// Fills bytes zeroed and already swapped into host order, then widens by kind. For example, width
// 2 with bytes FF FF gives -1 as signed and 65535 as unsigned.
bool ReadLeaf(FieldReadState& state, FieldValue::Kind kind, int width, uint64_t& position, FieldValue& value)
{
    uint8_t bytes[8] = {};
    if (!ReadLeafBytes(state, position, width, bytes))
        return false;
    value.kind = kind;
    switch (kind)
    {
        case FieldValue::kBool:
            value.boolean = bytes[0] != 0;
            break;
        case FieldValue::kSigned:
        {
            int64_t number = 0;
            if (width == 1) { int8_t v; std::memcpy(&v, bytes, 1); number = v; }
            else if (width == 2) { int16_t v; std::memcpy(&v, bytes, 2); number = v; }
            else if (width == 4) { int32_t v; std::memcpy(&v, bytes, 4); number = v; }
            else { std::memcpy(&number, bytes, 8); }
            value.integer = number;
            break;
        }
        case FieldValue::kUnsigned:
        {
            uint64_t number = 0;
            if (width == 1) { uint8_t v; std::memcpy(&v, bytes, 1); number = v; }
            else if (width == 2) { uint16_t v; std::memcpy(&v, bytes, 2); number = v; }
            else if (width == 4) { uint32_t v; std::memcpy(&v, bytes, 4); number = v; }
            else { std::memcpy(&number, bytes, 8); }
            value.unsignedInteger = number;
            break;
        }
        case FieldValue::kFloat:
            std::memcpy(&value.single, bytes, 4);
            break;
        case FieldValue::kDouble:
            std::memcpy(&value.real, bytes, 8);
            break;
        // No table entry maps to any other kind; kind is set but no payload is stored.
        default:
            break;
    }
    return true;
}

// The stored element count of an array at the position, bounded by the bytes
// its elements need.
bool ReadArrayCount(FieldReadState& state, const TypeTreeIterator& element, uint64_t& position, uint32_t& count)
{
    // Consuming the count moves position, so the remaining bytes are measured after it.
    uint8_t bytes[4];
    if (!ReadLeafBytes(state, position, 4, bytes))
        return false;
    int32_t stored;
    std::memcpy(&stored, bytes, 4);
    const uint64_t remaining = position < state.end ? state.end - position : 0;
    // An element size of 0 is raised to 1, which keeps the division defined and counts each
    // element as at least one byte. For example, 100 bytes left with an element minimum of 8
    // allows at most 12 elements.
    int64_t elementSize = MinimumDataSize(state, element);
    if (elementSize < 1)
        elementSize = 1;
    // A negative stored count also fails, since the count is read as signed.
    if (stored < 0 || uint64_t(stored) > remaining / uint64_t(elementSize))
        return FailRead(state, "truncated object");
    count = uint32_t(stored);
    return true;
}

bool ReadArray(FieldReadState& state, const TypeTreeIterator& arrayNode, uint64_t& position, FieldValue& value)
{
    // An array node whose size child is missing yields a null element and is rejected here.
    const TypeTreeIterator element = GetArrayElement(arrayNode);
    if (element.IsNull())
        return FailRead(state, "malformed type tree");
    uint32_t count = 0;
    if (!ReadArrayCount(state, element, position, count))
        return false;
    // Checked before resize, so the allocation can never exceed what the remaining budget permits;
    // each element then spends its own budget inside ReadNode.
    if (count > state.budget)
        return FailRead(state, "object holds more values than its size allows");
    value.kind = FieldValue::kArray;
    value.items.resize(count);
    for (uint32_t i = 0; i < count; i++)
    {
        if (!ReadNode(state, element, position, value.items[i]))
            return false;
    }
    // Aligns using the array node's own flag after all elements are read.
    if (HasAlignFlag(arrayNode))
        position = AlignPosition(position);
    return true;
}

// Each node visited spends one unit of budget, including records, containers and every array
// element, so the total work of a read is bounded.
bool ReadNode(FieldReadState& state, const TypeTreeIterator& node, uint64_t& position, FieldValue& value)
{
    if (state.budget == 0)
        return FailRead(state, "object holds more values than its size allows");
    state.budget--;
    switch (GetFieldShape(node))
    {
        case kFieldShapeLeaf:
        {
            FieldValue::Kind kind;
            int width;
            // The result is ignored because the leaf shape already implies that GetLeafKind
            // succeeded.
            GetLeafKind(node, kind, width);
            if (!ReadLeaf(state, kind, width, position, value))
                return false;
            break;
        }
        case kFieldShapeBytes:
        {
            // A childless node that is not a known leaf is copied as m_ByteSize raw bytes; a size
            // of zero or less gives an empty value.
            const int32_t size = node.GetNode()->m_ByteSize;
            const uint64_t width = size > 0 ? uint64_t(size) : 0;
            if (position > state.end || state.end - position < width)
                return FailRead(state, "truncated object");
            value.kind = FieldValue::kBytes;
            value.text.assign(reinterpret_cast<const char*>(state.buffer + position), size_t(width));
            position += width;
            break;
        }
        case kFieldShapeString:
        {
            const TypeTreeIterator arrayNode = node.FirstChild();
            uint32_t count = 0;
            // For a string the element is a char leaf, so the count is limited to the remaining
            // bytes, which keeps the copy below within end.
            if (!ReadArrayCount(state, GetArrayElement(arrayNode), position, count))
                return false;
            value.kind = FieldValue::kString;
            value.text.assign(reinterpret_cast<const char*>(state.buffer + position), count);
            position += count;
            if (HasAlignFlag(arrayNode))
                position = AlignPosition(position);
            break;
        }
        case kFieldShapeReference:
        {
            const TypeTreeIterator fileNode = node.FirstChild();
            const TypeTreeIterator pathNode = fileNode.Next();
            FieldValue file;
            FieldValue path;
            // Reads both children through ReadNode, so each child's own width and alignment flag
            // apply. The path value is kept in integer whether it is 4 or 8 bytes wide.
            if (!ReadNode(state, fileNode, position, file) || !ReadNode(state, pathNode, position, path))
                return false;
            value.kind = FieldValue::kReference;
            value.fileID = file.kind == FieldValue::kSigned ? int32_t(file.integer) : int32_t(file.unsignedInteger);
            value.integer = path.kind == FieldValue::kSigned ? path.integer : int64_t(path.unsignedInteger);
            break;
        }
        case kFieldShapeArray:
            // Returns directly because ReadArray has already applied this same node's align flag.
            return ReadArray(state, node, position, value);
        case kFieldShapeWrappedArray:
            // The array is the wrapper's single child; the wrapper's own align flag is applied
            // after the switch.
            if (!ReadArray(state, node.FirstChild(), position, value))
                return false;
            break;
        case kFieldShapeRecord:
        {
            value.kind = FieldValue::kRecord;
            // Children are appended in tree order. On failure, value keeps the items that were
            // already read.
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            {
                value.items.emplace_back();
                if (!ReadNode(state, child, position, value.items.back()))
                    return false;
            }
            break;
        }
    }
    if (HasAlignFlag(node))
        position = AlignPosition(position);
    return true;
}

// Works on a copy so the swap never changes the source; width must be at most 8.
void AppendLeafBytes(std::vector<uint8_t>& output, const void* bytes, int width, bool swap)
{
    uint8_t copy[8];
    std::memcpy(copy, bytes, size_t(width));
    if (swap)
        ReverseBytes(copy, width);
    output.insert(output.end(), copy, copy + width);
}

void AppendLeaf(std::vector<uint8_t>& output, const FieldValue& value, FieldValue::Kind kind, int width, bool swap)
{
    uint8_t bytes[8] = {};
    switch (kind)
    {
        case FieldValue::kBool:
            bytes[0] = value.boolean ? 1 : 0;
            break;
        case FieldValue::kSigned:
        case FieldValue::kUnsigned:
        {
            // Little-endian truncation to the width: the value was range
            // checked when it was made.
            const uint64_t bits = kind == FieldValue::kSigned ? uint64_t(value.integer) : value.unsignedInteger;
            for (int i = 0; i < width; i++)
                bytes[i] = uint8_t(bits >> (8 * i));
            AppendLeafBytes(output, bytes, width, swap);
            return;
        }
        // Floats are copied in host representation and swapped only when swap is set.
        case FieldValue::kFloat:
            std::memcpy(bytes, &value.single, 4);
            break;
        case FieldValue::kDouble:
            std::memcpy(bytes, &value.real, 8);
            break;
        // Any other kind writes zero bytes of the given width.
        default:
            break;
    }
    AppendLeafBytes(output, bytes, width, swap);
}

void AlignOutput(std::vector<uint8_t>& output)
{
    // Alignment is measured from the start of output.
    while ((output.size() & 3) != 0)
        output.push_back(0);
}

void AppendCount(std::vector<uint8_t>& output, uint32_t count, bool swap)
{
    // The count is copied from the host uint32, then swapped if requested.
    AppendLeafBytes(output, &count, 4, swap);
}

bool WriteArray(const TypeTreeIterator& arrayNode, const FieldValue& value, bool swap, std::vector<uint8_t>& output)
{
    const TypeTreeIterator element = GetArrayElement(arrayNode);
    // Counts above the int32 maximum are refused because the read side treats the stored count as
    // signed and rejects negative values.
    if (value.kind != FieldValue::kArray || element.IsNull() || value.items.size() > 0x7FFFFFFFu)
        return false;
    AppendCount(output, uint32_t(value.items.size()), swap);
    for (const FieldValue& item : value.items)
    {
        if (!WriteFieldValue(element, item, swap, output))
            return false;
    }
    if (HasAlignFlag(arrayNode))
        AlignOutput(output);
    return true;
}
}

// Only childless nodes qualify. The name must match the table and m_ByteSize must equal the table
// width. For example, "int" with a byte size of 8 returns false, so GetFieldShape classifies that
// node as bytes.
bool GetLeafKind(const TypeTreeIterator& node, FieldValue::Kind& kind, int& width)
{
    if (node.IsNull() || !node.FirstChild().IsNull())
        return false;
    const char* type = node.Type();
    for (const LeafType& leaf : kLeafTypes)
    {
        if (std::strcmp(type, leaf.name) == 0)
        {
            if (node.GetNode()->m_ByteSize != leaf.width)
                return false;
            kind = leaf.kind;
            width = leaf.width;
            return true;
        }
    }
    return false;
}

// The checks run in a fixed order: an array flag wins first, then childless nodes, then a single
// array child, then a two-child PPtr<, and finally record. A single array child is a string only
// if the type is "string" and its element is a char leaf; otherwise it is a wrapped array.
FieldShape GetFieldShape(const TypeTreeIterator& node)
{
    const TypeTreeNode& record = *node.GetNode();
    if (record.m_IsArray != 0)
        return kFieldShapeArray;
    const TypeTreeIterator first = node.FirstChild();
    if (first.IsNull())
    {
        FieldValue::Kind kind;
        int width;
        return GetLeafKind(node, kind, width) ? kFieldShapeLeaf : kFieldShapeBytes;
    }
    const size_t childCount = CountChildren(node, 3);
    if (childCount == 1 && first.GetNode()->m_IsArray != 0)
    {
        const TypeTreeIterator element = GetArrayElement(first);
        FieldValue::Kind kind;
        int width;
        if (std::strcmp(node.Type(), "string") == 0 && !element.IsNull() && std::strcmp(element.Type(), "char") == 0
            && GetLeafKind(element, kind, width))
            return kFieldShapeString;
        return kFieldShapeWrappedArray;
    }
    if (childCount == 2 && std::strncmp(node.Type(), "PPtr<", 5) == 0)
    {
        const TypeTreeIterator second = first.Next();
        // A reference needs m_FileID as a 4-byte integer and m_PathID as a 4- or 8-byte integer;
        // any other layout falls through to record.
        if (std::strcmp(first.Name(), "m_FileID") == 0 && IsIntegerLeaf(first, 4) && std::strcmp(second.Name(), "m_PathID") == 0
            && (IsIntegerLeaf(second, 4) || IsIntegerLeaf(second, 8)))
            return kFieldShapeReference;
    }
    return kFieldShapeRecord;
}

TypeTreeIterator GetArrayNode(const TypeTreeIterator& node)
{
    // Returns the inner array child for wrapped arrays and strings, and the node itself otherwise.
    return GetFieldShape(node) == kFieldShapeWrappedArray || GetFieldShape(node) == kFieldShapeString ? node.FirstChild() : node;
}

TypeTreeIterator GetArrayElement(const TypeTreeIterator& arrayNode)
{
    // An array node lists its size child first and its element child second; with no size child
    // the result is null.
    const TypeTreeIterator size = arrayNode.FirstChild();
    return size.IsNull() ? TypeTreeIterator() : size.Next();
}

bool ReadFieldValue(const TypeTreeIterator& node, const uint8_t* buffer, uint64_t start, uint64_t end, bool swap,
    FieldValue& value, uint64_t& next, std::string& error)
{
    FieldReadState state;
    state.buffer = buffer;
    state.end = end;
    state.swap = swap;
    const TypeTree* tree = node.GetTypeTree();
    const uint64_t nodeCount = tree != nullptr ? tree->Nodes().size() : 0;
    // Allows four values per input byte, plus 16 per tree node, plus a fixed 4096. For example,
    // 100 bytes and 10 nodes give 400 + 160 + 4096 = 4656.
    state.budget = 4 * (end > start ? end - start : 0) + 16 * nodeCount + 4096;
    // With no tree the cache is empty, so MinimumDataSize recomputes instead of caching.
    state.minimumSizes.assign(size_t(nodeCount), -1);
    state.error = &error;
    value = FieldValue();
    uint64_t position = start;
    // On failure, next is left unchanged and value may hold partial data; on success, next is the
    // position after the value, including any padding.
    if (!ReadNode(state, node, position, value))
        return false;
    next = position;
    return true;
}

bool WriteFieldValue(const TypeTreeIterator& node, const FieldValue& value, bool swap, std::vector<uint8_t>& output)
{
    // The value's kind must match the node's shape or the write fails. Bytes appended before a
    // failure stay in output.
    switch (GetFieldShape(node))
    {
        case kFieldShapeLeaf:
        {
            FieldValue::Kind kind;
            int width;
            GetLeafKind(node, kind, width);
            if (value.kind != kind)
                return false;
            AppendLeaf(output, value, kind, width, swap);
            break;
        }
        case kFieldShapeBytes:
        {
            const int32_t size = node.GetNode()->m_ByteSize;
            // Raw bytes must have exactly the node's byte size, so the layout keeps the same
            // length on a later read.
            if (value.kind != FieldValue::kBytes || value.text.size() != size_t(size > 0 ? size : 0))
                return false;
            output.insert(output.end(), value.text.begin(), value.text.end());
            break;
        }
        case kFieldShapeString:
        {
            if (value.kind != FieldValue::kString || value.text.size() > 0x7FFFFFFFu)
                return false;
            AppendCount(output, uint32_t(value.text.size()), swap);
            output.insert(output.end(), value.text.begin(), value.text.end());
            if (HasAlignFlag(node.FirstChild()))
                AlignOutput(output);
            break;
        }
        case kFieldShapeReference:
        {
            if (value.kind != FieldValue::kReference)
                return false;
            const TypeTreeIterator fileNode = node.FirstChild();
            const TypeTreeIterator pathNode = fileNode.Next();
            // The fileID is always written as 4 bytes. pathID is written as 8 or 4 bytes according
            // to the path node's byte size, and the 4-byte case keeps only the low 32 bits. Each
            // child pads according to its own flag, matching the read side.
            AppendLeafBytes(output, &value.fileID, 4, swap);
            if (HasAlignFlag(fileNode))
                AlignOutput(output);
            if (pathNode.GetNode()->m_ByteSize == 8)
                AppendLeafBytes(output, &value.integer, 8, swap);
            else
            {
                const int32_t local = int32_t(value.integer);
                AppendLeafBytes(output, &local, 4, swap);
            }
            if (HasAlignFlag(pathNode))
                AlignOutput(output);
            break;
        }
        case kFieldShapeArray:
            if (!WriteArray(node, value, swap, output))
                return false;
            // Returns directly because WriteArray has already applied this node's align flag.
            return true;
        case kFieldShapeWrappedArray:
            if (!WriteArray(node.FirstChild(), value, swap, output))
                return false;
            break;
        case kFieldShapeRecord:
        {
            if (value.kind != FieldValue::kRecord)
                return false;
            size_t index = 0;
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next(), index++)
            {
                // Too few items fail inside the loop, and too many fail at the check after it.
                if (index >= value.items.size() || !WriteFieldValue(child, value.items[index], swap, output))
                    return false;
            }
            if (index != value.items.size())
                return false;
            break;
        }
    }
    if (HasAlignFlag(node))
        AlignOutput(output);
    return true;
}

// Builds a value of the kind each shape expects, so WriteFieldValue accepts it. Arrays and strings
// start empty, bytes are zero-filled to the node size, and records recurse into every child.
FieldValue ZeroFieldValue(const TypeTreeIterator& node)
{
    FieldValue value;
    switch (GetFieldShape(node))
    {
        case kFieldShapeLeaf:
        {
            int width;
            // Sets the kind from the leaf table; the width is not needed here.
            GetLeafKind(node, value.kind, width);
            break;
        }
        case kFieldShapeBytes:
        {
            const int32_t size = node.GetNode()->m_ByteSize;
            value.kind = FieldValue::kBytes;
            value.text.assign(size_t(size > 0 ? size : 0), '\0');
            break;
        }
        case kFieldShapeString:
            value.kind = FieldValue::kString;
            break;
        case kFieldShapeReference:
            value.kind = FieldValue::kReference;
            break;
        case kFieldShapeArray:
        case kFieldShapeWrappedArray:
            value.kind = FieldValue::kArray;
            break;
        case kFieldShapeRecord:
            value.kind = FieldValue::kRecord;
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
                value.items.push_back(ZeroFieldValue(child));
            break;
    }
    return value;
}

// Walks two values alongside the tree that produced them. When an array element or record field
// differs, path is built from the inside outward, for example ".m_Items[2].x". A differing leaf or
// item count leaves path empty.
bool FieldValuesEqual(const TypeTreeIterator& node, const FieldValue& a, const FieldValue& b, std::string& path)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind)
    {
        case FieldValue::kBool:
            return a.boolean == b.boolean;
        case FieldValue::kSigned:
            return a.integer == b.integer;
        case FieldValue::kUnsigned:
            return a.unsignedInteger == b.unsignedInteger;
        case FieldValue::kFloat:
            // Floats are compared bitwise, so the same NaN bits compare equal while 0.0 and -0.0
            // do not.
            return std::memcmp(&a.single, &b.single, 4) == 0;
        case FieldValue::kDouble:
            return std::memcmp(&a.real, &b.real, 8) == 0;
        case FieldValue::kBytes:
        case FieldValue::kString:
            return a.text == b.text;
        case FieldValue::kReference:
            return a.fileID == b.fileID && a.integer == b.integer;
        case FieldValue::kArray:
        {
            if (a.items.size() != b.items.size())
                return false;
            // The element node is found through GetArrayNode, so both plain and wrapped array
            // nodes reach the same element type.
            const TypeTreeIterator element = GetArrayElement(GetArrayNode(node));
            for (size_t i = 0; i < a.items.size(); i++)
            {
                std::string inner;
                if (!FieldValuesEqual(element, a.items[i], b.items[i], inner))
                {
                    path = "[" + std::to_string(i) + "]" + inner;
                    return false;
                }
            }
            return true;
        }
        case FieldValue::kRecord:
        {
            if (a.items.size() != b.items.size())
                return false;
            size_t index = 0;
            // Stops at whichever runs out first, the tree's children or the items.
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && index < a.items.size(); child = child.Next(), index++)
            {
                std::string inner;
                if (!FieldValuesEqual(child, a.items[index], b.items[index], inner))
                {
                    path = std::string(".") + child.Name() + inner;
                    return false;
                }
            }
            return true;
        }
    }
    // Any kind not handled above compares unequal.
    return false;
}
