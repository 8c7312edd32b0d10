/*
 * Reads one object's fields by name against the type tree the data was written with, so stored
 * fields may be missing, reordered, renamed or of another type. BeginReadObject fixes the byte
 * range. Each BeginTransfer searches the current record's stored children, skipping the bytes of
 * those it passes, and pushes a record of the found node and its start, which EndTransfer pops.
 * Arrays add an ArrayRecord that turns each element request into an offset from the first element.
 * Positions move only through Advance, which saturates one past the data, and every stored count
 * is checked against the remaining bytes before a bulk read or allocation is sized by it.
 */
#include "Runtime/Serialize/SafeTypeTreeReader.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ConversionRegistry.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/StreamReader.h"

namespace
{
// A node with either flag may gain padding, so its bytes cannot be computed from its size alone.
const uint32_t kSafeReadAlignFlags = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
// Marks an array with no remembered element position; no element index below it passes the cache
// test in BeginTransfer.
const int32_t kNoCachedElement = INT32_MAX;
const uint64_t kNoCachedPosition = ~uint64_t(0);

// Elements of this node can be addressed as first + i * size.
bool SafeReadHasFixedLayout(const TypeTreeNode& node)
{
    return node.m_ByteSize != -1 && (node.m_MetaFlag & kSafeReadAlignFlags) == 0;
}

bool SafeReadNamesEqual(const char* a, const char* b)
{
    // Null never matches, not even another null, so a nameless node is never found by name.
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// The array's element node: its second child.
TypeTreeIterator SafeReadArrayElement(const TypeTreeIterator& arrayNode)
{
    TypeTreeIterator size = arrayNode.FirstChild();
    // A null iterator comes back when the array node has no children.
    return size.IsNull() ? size : size.Next();
}
}

// Before BeginReadObject the range is empty at 0, so the limit of 1 makes every Advance saturate
// at once.
SafeTypeTreeReader::SafeTypeTreeReader(uint32_t options)
    : TransferBase(options)
    , m_MemLabel(kMemSerialization)
    , m_DataStart(0)
    , m_DataSize(0)
    , m_PositionLimit(1)
    , m_PositionStack(kMemSerialization)
    , m_ArrayStack(kMemSerialization)
    , m_PerReadRenames(nullptr)
    , m_TypelessDataPosition(0)
    , m_ArrayCountRead(false)
    , m_DidReadLastField(false)
{
    // Reserved up front so that nesting up to the reserved depth does not reallocate the stacks in
    // the middle of a read.
    m_PositionStack.reserve(kReservedStackDepth);
    m_ArrayStack.reserve(kReservedStackDepth);
}

void SafeTypeTreeReader::BeginReadObject(uint32_t options, MemLabelIdentifier label, const TypeTreeIterator& oldBaseType,
                                         CacheReaderBase* cacher, uint64_t dataStart, uint64_t dataSize)
{
    SetFlags(options);
    m_MemLabel = label;
    m_OldBaseType = oldBaseType;
    m_DataStart = dataStart;
    // A range that would wrap is cut at the end of the address space.
    m_DataSize = dataSize > ~uint64_t(0) - 1 - dataStart ? ~uint64_t(0) - 1 - dataStart : dataSize;
    // The limit sits one past the last byte, so reaching it means the read ran off the end, which
    // differs from a field ending exactly at the end. Example: start 100, size 50 gives limit 151;
    // the clamp above keeps this sum from wrapping.
    m_PositionLimit = m_DataStart + m_DataSize + 1;
    m_PositionStack.clear();
    m_ArrayStack.clear();
    // Per-read renames last one object only and have to be set again after each BeginReadObject.
    m_PerReadRenames = nullptr;
    m_TypelessDataPosition = 0;
    m_DidReadLastField = false;
    m_Cache.Open(cacher, m_DataStart, m_DataSize);
}

void SafeTypeTreeReader::EndReadObject()
{
    m_Cache.Close();
    m_PositionStack.clear();
    m_ArrayStack.clear();
    m_OldBaseType = TypeTreeIterator();
    m_PerReadRenames = nullptr;
}

uint64_t SafeTypeTreeReader::Advance(uint64_t position, uint64_t amount) const
{
    // A step from at or past the limit, or one that would cross it, gives the limit, so positions
    // stick there instead of wrapping. With limit 151, Advance(140, 20) gives 151 and Advance(140,
    // 5) gives 145.
    if (position >= m_PositionLimit || amount >= m_PositionLimit - position)
        return m_PositionLimit;
    return position + amount;
}

uint64_t SafeTypeTreeReader::AlignPosition(uint64_t position) const
{
    // Pads to the next multiple of 4: 13 becomes 16, and 16 stays 16.
    return Advance(position, (4 - (position & 3)) & 3);
}

uint64_t SafeTypeTreeReader::RemainingBytes(uint64_t position) const
{
    const uint64_t end = m_DataStart + m_DataSize;
    // 0 at or past the end, which includes the saturated limit.
    return position < end ? end - position : 0;
}

void SafeTypeTreeReader::SkipStoredField(const TypeTreeIterator& node, uint64_t& position)
{
    const TypeTreeNode* stored = node.GetNode();
    if (stored == nullptr)
        return;
    // Follows the writer's layout: a fixed-size node without aligning children is skipped by its
    // size, an array by its stored count, anything else child by child; the node's own alignment
    // is applied last in every case.
    if (stored->m_ByteSize != -1 && (stored->m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
    {
        position = Advance(position, uint32_t(stored->m_ByteSize));
    }
    else if (stored->m_IsArray)
    {
        uint32_t count = m_Cache.ReadAt32(position);
        if (ConvertEndianess())
            count = __builtin_bswap32(count);
        position = Advance(position, 4);
        const TypeTreeIterator element = SafeReadArrayElement(node);
        const TypeTreeNode* elementNode = element.GetNode();
        if (elementNode != nullptr && SafeReadHasFixedLayout(*elementNode))
        {
            // Both factors are below 2^32, so the product fits in 64 bits before Advance clamps
            // it.
            position = Advance(position, uint64_t(count) * uint32_t(elementNode->m_ByteSize));
        }
        else if (elementNode != nullptr)
        {
            // Each element's size depends only on where it starts, so an
            // element that consumed nothing means the rest consume nothing;
            // past the end nothing more can be read.
            for (uint32_t i = 0; i < count && position < m_PositionLimit; ++i)
            {
                const uint64_t before = position;
                SkipStoredField(element, position);
                if (position == before)
                    break;
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            SkipStoredField(child, position);
    }
    if ((stored->m_MetaFlag & kAlignBytesFlag) != 0)
        position = AlignPosition(position);
}

bool SafeTypeTreeReader::FindChild(PositionRecord& parent, const char* name, TypeTreeIterator& child, uint64_t& position)
{
    // In stored order from where the last search stopped.
    child = parent.cachedChild;
    position = parent.cachedChildPosition;
    // When fields are requested in stored order, each search starts at the previously found field
    // and stops one field later, so an in-order read skips each field once.
    while (!child.IsNull())
    {
        if (SafeReadNamesEqual(child.Name(), name))
            return true;
        SkipStoredField(child, position);
        child = child.Next();
    }

    // Restart from the first child; former names count here only.
    const dynamic_array<const char*>* perReadNames =
        m_PerReadRenames != nullptr ? m_PerReadRenames->FindFormerNames(parent.requestedType, name) : nullptr;
    // Former names are keyed by the type name requested for the parent, not by the stored type
    // name.
    const RenamedFieldRegistry* registry = RenamedFieldRegistry::Get();
    const dynamic_array<const char*>* registeredNames =
        registry != nullptr ? registry->FindFormerNames(parent.requestedType, name) : nullptr;
    // The restart walks from the parent's first child at the parent's own start, so a field asked
    // for out of order is still found, at the cost of skipping again the fields before it.
    child = parent.node.FirstChild();
    position = parent.position;
    while (!child.IsNull())
    {
        const char* childName = child.Name();
        if (SafeReadNamesEqual(childName, name) || RenamedFieldRegistry::Contains(perReadNames, childName)
            || RenamedFieldRegistry::Contains(registeredNames, childName))
            return true;
        SkipStoredField(child, position);
        child = child.Next();
    }
    return false;
}

void SafeTypeTreeReader::PushRecord(const TypeTreeIterator& node, const char* typeName, uint64_t position)
{
    PositionRecord record;
    record.node = node;
    record.requestedType = typeName;
    record.position = position;
    // Version 1 is expected until SetVersion says otherwise; IsCurrentVersion compares the stored
    // node's version against it.
    record.expectedVersion = 1;
    record.cachedChild = node.FirstChild();
    record.cachedChildPosition = position;
    m_PositionStack.push_back(record);
}

int SafeTypeTreeReader::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, int32_t flags)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastField = false;

    // The first transfer of an object is its root: it starts at the data start and needs no
    // search, and a mismatched root name is reported but the read continues.
    if (m_PositionStack.empty())
    {
        if (m_OldBaseType.GetNode() == nullptr)
            return kFieldAbsent;
        if (!SafeReadNamesEqual(name, m_OldBaseType.Name()))
            ErrorString("name != m_OldBaseType.Name()");
        PushRecord(m_OldBaseType, typeName, m_DataStart);
        return kFieldReadMembers;
    }

    const size_t parentIndex = m_PositionStack.size() - 1;
    TypeTreeIterator child;
    uint64_t position = 0;
    if (!FindChild(m_PositionStack[parentIndex], name, child, position))
        return kFieldAbsent;

    PositionRecord& parent = m_PositionStack[parentIndex];
    // Remembering the found field and its start lets the next in-order request begin its search
    // here.
    parent.cachedChild = child;
    parent.cachedChildPosition = position;

    const TypeTreeNode& node = *child.GetNode();
    // Under the array whose ArrayRecord is on top, any child other than the first (the size) is an
    // element, and the position found is the first element's start because the search skipped the
    // size.
    const bool isElement = parent.node.GetNode()->m_IsArray && child != parent.node.FirstChild()
        && !m_ArrayStack.empty() && m_ArrayStack.back().recordIndex == parentIndex;
    if (isElement)
    {
        ArrayRecord& array = m_ArrayStack.back();
        const int32_t index = array.elementCounter;
        if (SafeReadHasFixedLayout(node))
        {
            // Fixed elements are addressed directly: element 3 of 4-byte floats starts 12 bytes
            // after the first element.
            position = Advance(position, uint64_t(uint32_t(index)) * uint32_t(node.m_ByteSize));
        }
        else
        {
            int32_t at = 0;
            // Variable elements are walked from the remembered element when it is not ahead of
            // this one, else from the first, so elements read in order cost one skip each.
            if (array.cachedIndex != kNoCachedElement && index >= array.cachedIndex)
            {
                at = array.cachedIndex;
                position = array.cachedPosition;
            }
            for (; at < index && position < m_PositionLimit; ++at)
            {
                const uint64_t before = position;
                SkipStoredField(child, position);
                if (position == before)
                    break;
            }
            array.cachedIndex = index;
            array.cachedPosition = position;
        }
        // Saturates so that a runaway element loop cannot overflow the counter.
        if (array.elementCounter < INT32_MAX)
            ++array.elementCounter;
    }

    // Pushed for every result except absent, a type mismatch included, so each such call needs an
    // EndTransfer.
    PushRecord(child, typeName, position);

    if ((flags & kSafeTransferIgnoreTypeName) != 0 || TypeTreeStringEquals(child.Type(), typeName))
    {
        // With the types matching, variable-size nodes and fixed nodes with alignment inside are
        // read member by member; only fixed nodes without alignment are read as one block.
        if (node.m_ByteSize == -1)
            return kFieldReadMembers;
        return SafeReadHasFixedLayout(node) ? kFieldReadWhole : kFieldReadMembers;
    }
    if (converter != nullptr)
    {
        // The converter goes from the stored type to the requested one; it stays null when none is
        // registered, and the caller still gets the mismatch result.
        const ConversionRegistry* conversions = ConversionRegistry::Get();
        *converter = conversions != nullptr ? conversions->FindConverter(child.Type(), typeName) : nullptr;
    }
    return kFieldNeedsConversion;
}

void SafeTypeTreeReader::EndTransfer()
{
    if (!m_PositionStack.empty())
        m_PositionStack.pop_back();
    // Cleared by each BeginTransfer, so it is true only while no field has begun since the last
    // end.
    m_DidReadLastField = true;
}

int SafeTypeTreeReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr) == kFieldAbsent)
        return kFieldAbsent;

    ConversionFunction converter = nullptr;
    // The count is the array's first child: a positive result means it is stored as a plain int
    // and is read at its start, while a negative one with a converter means it is converted.
    const int sizeResult = BeginTransfer("size", "int", &converter);
    // When the size is absent or cannot be converted, count keeps the caller's value and this flag
    // stays false; BeginStoredArray tests it.
    m_ArrayCountRead = false;
    if (sizeResult > 0)
    {
        count = int32_t(ReadActive32());
        m_ArrayCountRead = true;
    }
    else if (sizeResult < 0 && converter != nullptr)
        m_ArrayCountRead = converter(&count, *this);
    if (sizeResult != kFieldAbsent)
        EndTransfer();

    ArrayRecord array;
    // The size record is popped by now, so the top of the stack is the array's own record, which
    // the element test in BeginTransfer matches by index.
    array.recordIndex = m_PositionStack.size() - 1;
    array.elementCounter = 0;
    array.cachedPosition = kNoCachedPosition;
    array.cachedIndex = kNoCachedElement;
    m_ArrayStack.push_back(array);
    // The array record stays pushed; EndArrayTransfer pops both it and the ArrayRecord.
    return kFieldReadMembers;
}

void SafeTypeTreeReader::EndArrayTransfer()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndTransfer();
}

void SafeTypeTreeReader::SetVersion(int version)
{
    if (PositionRecord* record = CurrentRecord())
        record->expectedVersion = version;
}

bool SafeTypeTreeReader::IsCurrentVersion()
{
    const PositionRecord* record = CurrentRecord();
    // With no record every version counts as current, while IsStoredVersion and
    // IsStoredVersionAtMost report false.
    return record == nullptr || record->node.GetNode()->m_Version == record->expectedVersion;
}

bool SafeTypeTreeReader::IsStoredVersion(int version)
{
    const PositionRecord* record = CurrentRecord();
    return record != nullptr && record->node.GetNode()->m_Version == version;
}

bool SafeTypeTreeReader::IsStoredVersionAtMost(int version)
{
    const PositionRecord* record = CurrentRecord();
    return record != nullptr && record->node.GetNode()->m_Version <= version;
}

void SafeTypeTreeReader::SetCurrentTypeName(const char* typeName)
{
    if (PositionRecord* record = CurrentRecord())
        record->requestedType = typeName;
}

TypeTreeIterator SafeTypeTreeReader::GetActiveOldType() const
{
    const PositionRecord* record = CurrentRecord();
    return record != nullptr ? record->node : TypeTreeIterator();
}

uint64_t SafeTypeTreeReader::GetActivePosition() const
{
    const PositionRecord* record = CurrentRecord();
    return record != nullptr ? record->position : 0;
}

uint8_t SafeTypeTreeReader::ReadActive8()
{
    // Reads at the current record's start, swapping bytes when the data's byte order differs; 0
    // with no record.
    const PositionRecord* record = CurrentRecord();
    return record != nullptr ? m_Cache.ReadAt8(record->position) : 0;
}

uint16_t SafeTypeTreeReader::ReadActive16()
{
    const PositionRecord* record = CurrentRecord();
    if (record == nullptr)
        return 0;
    const uint16_t value = m_Cache.ReadAt16(record->position);
    return ConvertEndianess() ? __builtin_bswap16(value) : value;
}

uint32_t SafeTypeTreeReader::ReadActive32()
{
    const PositionRecord* record = CurrentRecord();
    if (record == nullptr)
        return 0;
    const uint32_t value = m_Cache.ReadAt32(record->position);
    return ConvertEndianess() ? __builtin_bswap32(value) : value;
}

uint64_t SafeTypeTreeReader::ReadActive64()
{
    const PositionRecord* record = CurrentRecord();
    if (record == nullptr)
        return 0;
    const uint64_t value = m_Cache.ReadAt64(record->position);
    return ConvertEndianess() ? __builtin_bswap64(value) : value;
}

uint64_t SafeTypeTreeReader::FirstElementPosition(const TypeTreeIterator& arrayNode, uint64_t position)
{
    const TypeTreeIterator size = arrayNode.FirstChild();
    // Skipping the size field gives the first element's start.
    if (!size.IsNull())
        SkipStoredField(size, position);
    return position;
}

void SafeTypeTreeReader::ReportCorruptCount()
{
    ReportStreamCountOutOfBounds(m_Cache);
}

bool SafeTypeTreeReader::BeginStoredArray(const char* elementTypeName, ArrayElementLayout& layout)
{
    // A count of -1 means no usable count. On a true return the array record stays pushed and
    // needs EndArrayTransfer; on false nothing was pushed.
    layout.count = -1;
    layout.exactFixedSize = 0;
    layout.firstPosition = 0;

    int32_t count = 0;
    if (BeginArrayTransfer("Array", "Array", count) == kFieldAbsent)
        return false;
    const bool haveCount = m_ArrayCountRead;
    // The array record sits just below the element searches to come.
    const PositionRecord& array = m_PositionStack.back();
    const TypeTreeIterator element = SafeReadArrayElement(array.node);
    const TypeTreeNode* elementNode = element.GetNode();
    const uint64_t first = FirstElementPosition(array.node, array.position);
    if (!haveCount)
        return true;
    if (count < 0 || (elementNode == nullptr && count != 0))
    {
        ReportCorruptCount();
        return true;
    }
    if (count == 0)
    {
        layout.count = 0;
        return true;
    }

    const bool fixed = SafeReadHasFixedLayout(*elementNode);
    // Every stored element takes at least one byte (or its fixed size), so a
    // count that cannot fit in what is left of the object is corrupt.
    const uint64_t minimumElementSize = fixed && elementNode->m_ByteSize > 1 ? uint64_t(elementNode->m_ByteSize) : 1;
    // Dividing instead of multiplying avoids overflow. Example: 10 elements of 4 bytes with 30
    // bytes left fail, since 30 / 4 is 7, while 10 variable elements pass with 10 bytes.
    if (uint64_t(count) > RemainingBytes(first) / minimumElementSize)
    {
        ReportCorruptCount();
        return true;
    }
    layout.count = count;
    layout.firstPosition = first;
    // The bulk size is offered only for a fixed element whose stored type equals the requested
    // one, under a node marked as an array, so ReadStoredElements can copy all elements in one
    // read.
    if (fixed && array.node.GetNode()->m_IsArray && TypeTreeStringEquals(element.Type(), elementTypeName))
        layout.exactFixedSize = size_t(elementNode->m_ByteSize);
    return true;
}

void SafeTypeTreeReader::ReadStoredElements(void* destination, size_t count, size_t elementSize, uint64_t position)
{
    // The whole span is read at once; byte order is then corrected element by element for sizes 2,
    // 4 and 8, and other sizes are left as read.
    m_Cache.ReadAt(position, destination, count * elementSize);
    if (!ConvertEndianess() || elementSize == 1)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i, bytes += elementSize)
    {
        if (elementSize == 2)
        {
            uint16_t value;
            // memcpy keeps the swap free of any alignment demand on the destination.
            std::memcpy(&value, bytes, 2);
            value = __builtin_bswap16(value);
            std::memcpy(bytes, &value, 2);
        }
        else if (elementSize == 4)
        {
            uint32_t value;
            std::memcpy(&value, bytes, 4);
            value = __builtin_bswap32(value);
            std::memcpy(bytes, &value, 4);
        }
        else if (elementSize == 8)
        {
            uint64_t value;
            std::memcpy(&value, bytes, 8);
            value = __builtin_bswap64(value);
            std::memcpy(bytes, &value, 8);
        }
    }
}

void SafeTypeTreeReader::TransferTypelessData(uint32_t& byteCount, const char* name, TransferMetaFlags)
{
    // The byte count and the stored start stay 0 whenever the field is absent, has no count or is
    // corrupt.
    byteCount = 0;
    m_TypelessDataPosition = 0;
    int32_t count = 0;
    // Only the byte count is read here; the array record is popped at once, and the first byte's
    // start is kept for TransferTypelessDataBytes.
    if (BeginArrayTransfer(name, "TypelessData", count) == kFieldAbsent)
        return;
    const PositionRecord& array = m_PositionStack.back();
    const uint64_t first = FirstElementPosition(array.node, array.position);
    EndArrayTransfer();
    // The caller allocates this many bytes before the bytes are read.
    if (count < 0 || uint64_t(count) > RemainingBytes(first))
    {
        ReportCorruptCount();
        return;
    }
    byteCount = uint32_t(count);
    m_TypelessDataPosition = first;
}

void SafeTypeTreeReader::TransferTypelessDataBytes(uint32_t byteCount, void* destination)
{
    if (byteCount == 0 || destination == nullptr)
        return;
    // Reads from the start recorded by the latest TransferTypelessData, so call this only after
    // it, with at most the byte count it gave.
    m_Cache.ReadAt(m_TypelessDataPosition, destination, byteCount);
}
