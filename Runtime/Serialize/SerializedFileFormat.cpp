/*
 * Parses a serialized asset file's header and metadata block from memory buffers, refusing
 * malformed input with a reason. ReadSerializedFileHeader decodes the big-endian header fields and
 * checks them against the bytes available. ParseSerializedFileMetadata then checks where the block
 * lies and its byte order, and hands a bounded cursor to SerializedFileMetadataParser. The parser
 * reads the engine version, target platform, type entries, objects, script type references and
 * external files, in that order. Each table count is bounded by a per-version minimum entry size
 * before allocation, and script indices are checked once every table is read; on refusal the
 * metadata is cleared.
 */
#include "Runtime/Serialize/SerializedFileFormat.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

// The only string IsSerializedFileEngineVersionAccepted accepts when the version text holds no
// line feed.
const char* const kSerializedFileEngineVersion = "2017.2.0f3";

namespace
{
// A metadata size or file size holding this all-ones value is refused rather than used in
// arithmetic.
const uint32_t kSerializedFileInvalidSize = 0xFFFFFFFFu;

// Header fields are always read this way, whatever the byte order flag says; for example, bytes 00
// 00 00 11 give 17.
inline uint32_t SerializedFileReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The cursor picks an overload by the unsigned type of the value, so one-byte reads pass through
// and wider ones use the GCC/Clang byte-swap builtins.
inline uint8_t SerializedFileSwapBytes(uint8_t value) { return value; }
inline uint16_t SerializedFileSwapBytes(uint16_t value) { return __builtin_bswap16(value); }
inline uint32_t SerializedFileSwapBytes(uint32_t value) { return __builtin_bswap32(value); }
inline uint64_t SerializedFileSwapBytes(uint64_t value) { return __builtin_bswap64(value); }

// Reads the metadata block in the file's byte order. Every read checks the
// bytes left; a failed read leaves the value untouched.
class SerializedFileMetadataCursor
{
public:
    SerializedFileMetadataCursor(const uint8_t* begin, const uint8_t* end, bool swap)
        : m_Begin(begin), m_Position(begin), m_End(end), m_Swap(swap) {}

    // Works for any integer width: the bytes are copied through the matching unsigned type so that
    // one swap overload fits, and memcpy makes unaligned positions in the block harmless.
    template<class T>
    bool Read(T& value)
    {
        typedef typename std::make_unsigned<T>::type Unsigned;
        if (Remaining() < sizeof(T))
            return false;
        Unsigned raw;
        memcpy(&raw, m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swap)
            raw = SerializedFileSwapBytes(raw);
        memcpy(&value, &raw, sizeof(T));
        return true;
    }

    bool ReadBytes(void* destination, size_t size)
    {
        if (Remaining() < size)
            return false;
        memcpy(destination, m_Position, size);
        m_Position += size;
        return true;
    }

    bool Skip(size_t size)
    {
        if (Remaining() < size)
            return false;
        m_Position += size;
        return true;
    }

    // Up to the NUL, which is consumed; a string without one ends at the
    // block's end.
    void ReadString(core::string* text)
    {
        // With nothing left, memchr gets a length of zero and finds nothing, so the text is empty
        // and the position stays at the end.
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(m_Position, 0, Remaining()));
        const uint8_t* stop = nul != nullptr ? nul : m_End;
        if (text != nullptr)
            text->assign(reinterpret_cast<const char*>(m_Position), size_t(stop - m_Position));
        m_Position = nul != nullptr ? nul + 1 : m_End;
    }

    // Padding up to a multiple of 4 counted from the block's first byte.
    bool Align4()
    {
        // The offset is taken from m_Begin. Below version 9 that is the byte after the byte order
        // byte. At offset 6 the padding is (4 - 2) % 4 = 2; at offset 8 it is 0.
        const size_t padding = (4 - size_t(m_Position - m_Begin) % 4) % 4;
        return Skip(padding);
    }

    size_t Remaining() const { return size_t(m_End - m_Position); }
    // A reference, so ReadTypeTree can move the cursor past the tree it consumes.
    const uint8_t*& Position() { return m_Position; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Position;
    const uint8_t* m_End;
    bool m_Swap;
};

// The fewest bytes one entry of each table can take in a file of this
// version, so that a count is checked against the bytes left before anything
// is allocated for it. Strings count one byte (their text or the NUL).
size_t GetSerializedFileMinimumTypeEntrySize(uint32_t version, bool hasTypeTrees)
{
    // Class ID 4 bytes, stripped flag 1 (v16+), script type index 2 (v17+), type hash 16 (v13+).
    // The optional script ID is not counted. Version 15 without trees: 4 + 16 = 20 bytes.
    size_t size = 4;
    if (version >= 16)
        size += 1;
    if (version >= 17)
        size += 2;
    if (version >= 13)
        size += 16;
    if (hasTypeTrees)
        size += IsCompactTypeTreeFormat(int(version)) ? 8 : 18; // counts; or two strings and four numbers
    return size;
}

size_t GetSerializedFileMinimumObjectEntrySize(uint32_t version)
{
    // Identifier 8 bytes from v14 (else 4), plus byte start, size and type, 4 each. Version 14: 20
    // + 2 class ID + 2 script index = 24. Version 16: 20 + 2 + 1 = 23. Alignment padding is not
    // counted.
    size_t size = (version >= 14 ? 8 : 4) + 12;
    if (version <= 15)
        size += 2;
    if (version <= 10)
        size += 2;
    if (version >= 11 && version <= 16)
        size += 2;
    if (version == 15 || version == 16)
        size += 1;
    return size;
}

size_t GetSerializedFileMinimumScriptTypeSize(uint32_t version)
{
    // File index 4 bytes plus an identifier of 8 bytes from version 14, 4 below it.
    return 4 + (version >= 14 ? 8 : 4);
}

size_t GetSerializedFileMinimumExternalSize(uint32_t version)
{
    // Skipped string 1 (v6+), GUID 16 plus type 4 (v5+), and the path string 1. Version 6: 22
    // bytes per entry.
    return (version >= 6 ? 1 : 0) + (version >= 5 ? 20 : 0) + 1;
}

// The product is taken in 64 bits, so a huge count cannot wrap. For example, 1000 entries of at
// least 24 bytes need 24000 bytes left, or the count is refused before any resize.
bool ReadSerializedFileCount(SerializedFileMetadataCursor& cursor, size_t minimumEntrySize, int32_t& count, SerializedFileRefusalReason& reason)
{
    if (!cursor.Read(count))
    {
        reason = kSerializedFileMetadataTruncated;
        return false;
    }
    if (count < 0 || uint64_t(count) * minimumEntrySize > cursor.Remaining())
    {
        reason = kSerializedFileBadCount;
        return false;
    }
    return true;
}

// A type entry's class ID as the file stored it, and the entry's position.
struct SerializedFileStoredClassID
{
    // The value before negatives are folded to -1, so that two different negative IDs still lead
    // to different type entries.
    int32_t classID;
    int32_t typeIndex;
};

// Types, objects and references of one block; fills `metadata`, answers the
// reason it stopped (kSerializedFileNotRefused when it did not).
class SerializedFileMetadataParser
{
public:
    // m_Version is copied out of the header, so every version test below uses the same value.
    SerializedFileMetadataParser(const SerializedFileHeader& header, SerializedFileMetadataCursor& cursor, uint32_t options,
        SerializedFileMetadata& metadata, SerializedFileRefusal& refusal)
        : m_Header(header), m_Version(header.formatVersion), m_Cursor(cursor), m_Options(options), m_Metadata(metadata), m_Refusal(refusal),
        m_StoredClassIDs(kMemSerialization) {}

    SerializedFileRefusalReason Parse();

private:
    SerializedFileRefusalReason ParseTypes();
    SerializedFileRefusalReason ParseObjects();
    SerializedFileRefusalReason ParseScriptTypes();
    SerializedFileRefusalReason ParseExternals();
    SerializedFileRefusalReason CheckScriptReferences();
    // -1 means no script; any other value must index a parsed script type reference, so this is
    // only meaningful after ParseScriptTypes.
    bool IsScriptTypeIndexValid(int16_t index) const { return index == -1 || (index >= 0 && size_t(index) < m_Metadata.scriptTypes.size()); }
    int32_t FindTypeByStoredClassID(int32_t classID) const;

    const SerializedFileHeader& m_Header;
    const uint32_t m_Version;
    SerializedFileMetadataCursor& m_Cursor;
    const uint32_t m_Options;
    SerializedFileMetadata& m_Metadata;
    SerializedFileRefusal& m_Refusal;
    // Below version 16: (class ID as stored, type position), sorted, so that
    // an object's class-ID key finds the first entry that stored it.
    dynamic_array<SerializedFileStoredClassID> m_StoredClassIDs;
};

// The order follows the block layout. The engine version test waits until objects are parsed,
// because NeedsSerializedFileEngineVersionCheck depends on whether there are any objects.
SerializedFileRefusalReason SerializedFileMetadataParser::Parse()
{
    if (m_Version >= 7)
        m_Cursor.ReadString(&m_Metadata.engineVersion);
    if (m_Version >= 8)
    {
        if (!m_Cursor.Read(m_Metadata.targetPlatform))
            return kSerializedFileMetadataTruncated;
        // The value read is kept in the refusal so that the caller can report it.
        if (m_Metadata.targetPlatform != int32_t(kSerializedFileTargetPlatform))
        {
            m_Refusal.targetPlatform = m_Metadata.targetPlatform;
            return kSerializedFileWrongTargetPlatform;
        }
    }
    // Files below version 13 have no flag and are treated as carrying trees.
    m_Metadata.hasTypeTrees = true;
    if (m_Version >= 13)
    {
        uint8_t flag = 0;
        if (!m_Cursor.Read(flag))
            return kSerializedFileMetadataTruncated;
        m_Metadata.hasTypeTrees = flag != 0;
    }

    SerializedFileRefusalReason reason = ParseTypes();
    if (reason != kSerializedFileNotRefused)
        return reason;
    // Versions 7 to 13 store 4 bytes between the type and object tables that nothing uses.
    if (m_Version >= 7 && m_Version <= 13 && !m_Cursor.Skip(4))
        return kSerializedFileMetadataTruncated;
    reason = ParseObjects();
    if (reason != kSerializedFileNotRefused)
        return reason;

    if (NeedsSerializedFileEngineVersionCheck(m_Metadata, m_Options) && !IsSerializedFileEngineVersionAccepted(m_Metadata.engineVersion.c_str()))
    {
        m_Refusal.engineVersion = m_Metadata.engineVersion;
        return kSerializedFileEngineVersionMismatch;
    }

    if (m_Version >= 11)
    {
        reason = ParseScriptTypes();
        if (reason != kSerializedFileNotRefused)
            return reason;
    }
    reason = ParseExternals();
    if (reason != kSerializedFileNotRefused)
        return reason;
    // A trailing string that is read and discarded; it must still consume its bytes, or the
    // surplus test would fail.
    if (m_Version >= 5)
        m_Cursor.ReadString(nullptr);
    // Bytes left after the last item mean the block was misread, so the file is refused rather
    // than partly accepted.
    if (m_Cursor.Remaining() != 0)
        return kSerializedFileMetadataSurplus;
    // Runs last because script type references are read after the types and objects that index
    // them.
    return CheckScriptReferences();
}

SerializedFileRefusalReason SerializedFileMetadataParser::ParseTypes()
{
    int32_t count = 0;
    SerializedFileRefusalReason reason = kSerializedFileNotRefused;
    if (!ReadSerializedFileCount(m_Cursor, GetSerializedFileMinimumTypeEntrySize(m_Version, m_Metadata.hasTypeTrees), count, reason))
        return reason;
    // If a later entry fails, earlier entries and their trees stay in the table; the caller's
    // Clear frees them.
    m_Metadata.types.resize(size_t(count));
    if (m_Version < 16)
        m_StoredClassIDs.reserve(size_t(count));

    for (int32_t i = 0; i < count; i++)
    {
        SerializedFileTypeEntry& entry = m_Metadata.types[size_t(i)];
        m_Refusal.entryIndex = i;
        if (!m_Cursor.Read(entry.classID))
            return kSerializedFileMetadataTruncated;
        if (m_Version < 16)
        {
            // The raw ID is stored before folding. For example, stored -3 and -5 both become -1 in
            // the entry, yet an object naming -5 still finds this entry.
            m_StoredClassIDs.push_back(SerializedFileStoredClassID{entry.classID, i});
            if (entry.classID < 0)
                entry.classID = -1;
        }
        if (m_Version >= 16 && !m_Cursor.Read(entry.isStripped))
            return kSerializedFileMetadataTruncated;
        if (m_Version >= 17 && !m_Cursor.Read(entry.scriptTypeIndex))
            return kSerializedFileMetadataTruncated;
        if (m_Version >= 13)
        {
            // Below version 16 the ID is already folded, so any negative stored ID reads a script
            // ID; from 16, only exactly -1 or 114 do.
            if ((entry.classID == int32_t(kSerializedFileMonoBehaviourClassID) || entry.classID == -1)
                && !m_Cursor.ReadBytes(entry.scriptID.bytes, sizeof(entry.scriptID.bytes)))
                return kSerializedFileMetadataTruncated;
            if (!m_Cursor.ReadBytes(entry.typeHash.bytes, sizeof(entry.typeHash.bytes)))
                return kSerializedFileMetadataTruncated;
        }
        if (m_Metadata.hasTypeTrees)
        {
            // Allocated and attached before reading, so a tree refused by ReadTypeTree is still
            // freed when the metadata is cleared.
            entry.typeTree = MIRUX_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            if (!ReadTypeTree(*entry.typeTree, m_Cursor.Position(), m_Cursor.End(), int(m_Version), m_Metadata.byteOrder == kSerializedFileBigEndian))
                return kSerializedFileBadTypeTree;
        }
    }
    m_Refusal.entryIndex = -1;
    // Stable, so equal class IDs keep file order and the first one is found.
    std::stable_sort(m_StoredClassIDs.begin(), m_StoredClassIDs.end(),
        [](const SerializedFileStoredClassID& a, const SerializedFileStoredClassID& b) { return a.classID < b.classID; });
    return kSerializedFileNotRefused;
}

// Binary search over the sorted stored IDs; -1 when no type entry stored this ID. It requires
// ParseTypes to have run first.
int32_t SerializedFileMetadataParser::FindTypeByStoredClassID(int32_t classID) const
{
    const SerializedFileStoredClassID* found = std::lower_bound(m_StoredClassIDs.begin(), m_StoredClassIDs.end(), classID,
        [](const SerializedFileStoredClassID& entry, int32_t key) { return entry.classID < key; });
    if (found == m_StoredClassIDs.end() || found->classID != classID)
        return -1;
    return found->typeIndex;
}

SerializedFileRefusalReason SerializedFileMetadataParser::ParseObjects()
{
    int32_t count = 0;
    SerializedFileRefusalReason reason = kSerializedFileNotRefused;
    if (!ReadSerializedFileCount(m_Cursor, GetSerializedFileMinimumObjectEntrySize(m_Version), count, reason))
        return reason;
    // A size other than count is refused as a bad count instead of being indexed.
    m_Metadata.objects.resize_initialized(size_t(count), SerializedFileObjectEntry());
    if (m_Metadata.objects.size() != size_t(count))
        return kSerializedFileBadCount;

    // Computed once: the file size, or below version 9 the start of the trailing metadata block.
    const uint64_t limit = m_Header.GetObjectDataLimit();
    for (int32_t i = 0; i < count; i++)
    {
        SerializedFileObjectEntry& entry = m_Metadata.objects[size_t(i)];
        m_Refusal.entryIndex = i;
        if (m_Version >= 14)
        {
            // From version 14 each object entry starts on a 4-byte boundary of the block before
            // its 64-bit identifier.
            if (!m_Cursor.Align4() || !m_Cursor.Read(entry.localIdentifier))
                return kSerializedFileMetadataTruncated;
        }
        else
        {
            int32_t identifier = 0;
            if (!m_Cursor.Read(identifier))
                return kSerializedFileMetadataTruncated;
            entry.localIdentifier = identifier;
        }
        if (!m_Cursor.Read(entry.byteStart) || !m_Cursor.Read(entry.byteSize) || !m_Cursor.Read(entry.typeID))
            return kSerializedFileMetadataTruncated;
        if (m_Version <= 15)
        {
            int16_t classID = 0;
            if (!m_Cursor.Read(classID))
                return kSerializedFileMetadataTruncated;
            entry.classID = classID;
        }
        // Versions up to 10 carry 2 further bytes here, which are skipped.
        if (m_Version <= 10 && !m_Cursor.Skip(2))
            return kSerializedFileMetadataTruncated;
        if (m_Version >= 11 && m_Version <= 16 && !m_Cursor.Read(entry.scriptTypeIndex))
            return kSerializedFileMetadataTruncated;
        if ((m_Version == 15 || m_Version == 16) && !m_Cursor.Read(entry.isStripped))
            return kSerializedFileMetadataTruncated;

        if (m_Version >= 16)
            entry.typeIndex = entry.typeID < m_Metadata.types.size() ? int32_t(entry.typeID) : -1;
        else
            entry.typeIndex = FindTypeByStoredClassID(int32_t(entry.typeID));
        if (entry.typeIndex < 0)
            return kSerializedFileBadTypeReference;

        // Summed in 64 bits so that three 32-bit values cannot wrap. A data offset of 0xFFFFFF00
        // plus a byte start of 0x200 exceeds 0xFFFFFFFF and is refused.
        const uint64_t end = uint64_t(m_Header.dataOffset) + entry.byteStart + entry.byteSize;
        if (end > 0xFFFFFFFFu || end > limit)
            return kSerializedFileObjectOutOfBounds;
    }
    m_Refusal.entryIndex = -1;
    return kSerializedFileNotRefused;
}

SerializedFileRefusalReason SerializedFileMetadataParser::ParseScriptTypes()
{
    int32_t count = 0;
    SerializedFileRefusalReason reason = kSerializedFileNotRefused;
    if (!ReadSerializedFileCount(m_Cursor, GetSerializedFileMinimumScriptTypeSize(m_Version), count, reason))
        return reason;
    // The same size check as for objects guards this table.
    m_Metadata.scriptTypes.resize_initialized(size_t(count), SerializedFileScriptTypeReference());
    if (m_Metadata.scriptTypes.size() != size_t(count))
        return kSerializedFileBadCount;
    for (SerializedFileScriptTypeReference& reference : m_Metadata.scriptTypes)
    {
        if (!m_Cursor.Read(reference.fileIndex))
            return kSerializedFileMetadataTruncated;
        if (m_Version >= 14)
        {
            if (!m_Cursor.Align4() || !m_Cursor.Read(reference.localIdentifier))
                return kSerializedFileMetadataTruncated;
        }
        else
        {
            int32_t identifier = 0;
            if (!m_Cursor.Read(identifier))
                return kSerializedFileMetadataTruncated;
            reference.localIdentifier = identifier;
        }
    }
    return kSerializedFileNotRefused;
}

SerializedFileRefusalReason SerializedFileMetadataParser::ParseExternals()
{
    int32_t count = 0;
    SerializedFileRefusalReason reason = kSerializedFileNotRefused;
    if (!ReadSerializedFileCount(m_Cursor, GetSerializedFileMinimumExternalSize(m_Version), count, reason))
        return reason;
    m_Metadata.externals.resize(size_t(count));
    for (SerializedFileExternalReference& reference : m_Metadata.externals)
    {
        // The first string of each external entry is read past without being kept.
        if (m_Version >= 6)
            m_Cursor.ReadString(nullptr);
        if (m_Version >= 5)
        {
            // The GUID is read as four 32-bit words, each swapped on its own in big-endian files.
            for (uint32_t& word : reference.guid.data)
            {
                if (!m_Cursor.Read(word))
                    return kSerializedFileMetadataTruncated;
            }
            if (!m_Cursor.Read(reference.type))
                return kSerializedFileMetadataTruncated;
        }
        m_Cursor.ReadString(&reference.pathName);
    }
    return kSerializedFileNotRefused;
}

// The reader indexes the script type references and the external files with
// these, so each must name an entry.
SerializedFileRefusalReason SerializedFileMetadataParser::CheckScriptReferences()
{
    for (size_t i = 0; i < m_Metadata.types.size(); i++)
    {
        if (!IsScriptTypeIndexValid(m_Metadata.types[i].scriptTypeIndex))
        {
            m_Refusal.entryIndex = int32_t(i);
            return kSerializedFileBadScriptTypeIndex;
        }
    }
    for (size_t i = 0; i < m_Metadata.objects.size(); i++)
    {
        if (!IsScriptTypeIndexValid(m_Metadata.objects[i].scriptTypeIndex))
        {
            m_Refusal.entryIndex = int32_t(i);
            return kSerializedFileBadScriptTypeIndex;
        }
    }
    for (size_t i = 0; i < m_Metadata.scriptTypes.size(); i++)
    {
        const int32_t fileIndex = m_Metadata.scriptTypes[i].fileIndex;
        // 0 names this file and n names the n-th external, so values from 0 up to and including
        // the table's size are accepted.
        if (fileIndex < 0 || uint64_t(fileIndex) > m_Metadata.externals.size())
        {
            m_Refusal.entryIndex = int32_t(i);
            return kSerializedFileBadScriptFileIndex;
        }
    }
    return kSerializedFileNotRefused;
}

// Only a too-new version maps to kSerializedFileTooNew; every other reason is reported as invalid.
SerializedFileResult RefuseSerializedFile(SerializedFileRefusal& refusal, SerializedFileRefusalReason reason)
{
    refusal.reason = reason;
    return reason == kSerializedFileVersionTooNew ? kSerializedFileTooNew : kSerializedFileInvalid;
}
}

uint32_t SerializedFileHeader::GetMetadataBlockStart() const
{
    // From version 9 the block follows the 20-byte header. Below it, the block ends the file:
    // fileSize 1000 and metadataSize 100 put it at 900.
    return formatVersion >= 9 ? kSerializedFileHeaderSize : fileSize - metadataSize;
}

uint32_t SerializedFileHeader::GetObjectDataLimit() const
{
    // Below version 9, object data must end where the trailing block begins; in the example above,
    // at 900.
    return formatVersion >= 9 ? fileSize : fileSize - metadataSize;
}

SerializedFileMetadata::~SerializedFileMetadata()
{
    Clear();
}

// Trees are deleted before the table is emptied, because entries own them; the scalar fields
// return to the defaults of a fresh object.
void SerializedFileMetadata::Clear()
{
    for (SerializedFileTypeEntry& entry : types)
    {
        MIRUX_DELETE(entry.typeTree, kMemTypeTree);
        entry.typeTree = nullptr;
    }
    types.clear();
    objects.clear_dealloc();
    scriptTypes.clear_dealloc();
    externals.clear();
    engineVersion.clear();
    targetPlatform = kSerializedFileTargetPlatform;
    hasTypeTrees = true;
    byteOrder = kSerializedFileLittleEndian;
}

SerializedFileResult ReadSerializedFileHeader(const uint8_t* bytes, size_t byteCount, uint64_t startOffset, uint64_t availableSize,
    SerializedFileHeader& header, SerializedFileRefusal& refusal)
{
    // Both outputs are reset first, so a refusal never leaves values from an earlier call.
    refusal = SerializedFileRefusal();
    header = SerializedFileHeader();
    // availableSize is compared with startOffset before they are subtracted, so the difference
    // cannot underflow.
    if (bytes == nullptr || byteCount < kSerializedFileHeaderSize || availableSize < startOffset || availableSize - startOffset < kSerializedFileHeaderSize)
        return RefuseSerializedFile(refusal, kSerializedFileHeaderTooShort);

    header.metadataSize = SerializedFileReadBigEndian32(bytes);
    header.fileSize = SerializedFileReadBigEndian32(bytes + 4);
    header.formatVersion = SerializedFileReadBigEndian32(bytes + 8);
    // Recorded before any refusal, so every later reason comes with the version read.
    refusal.formatVersion = header.formatVersion;

    if (header.metadataSize == kSerializedFileInvalidSize)
        return RefuseSerializedFile(refusal, kSerializedFileBadMetadataSize);
    if (header.formatVersion == 1)
        return RefuseSerializedFile(refusal, kSerializedFileBadFormatVersion);
    // Tested before any size field, so newer files are reported as too new even when their later
    // fields would not pass.
    if (header.formatVersion > kSerializedFileNewestVersion)
        return RefuseSerializedFile(refusal, kSerializedFileVersionTooNew);

    const uint64_t availableFromStart = availableSize - startOffset;
    if (header.formatVersion >= 9)
    {
        header.dataOffset = SerializedFileReadBigEndian32(bytes + 12);
        header.byteOrder = bytes[16];
        // The data offset and byte order are stored only from version 9; below it they keep their
        // defaults of 0 and little-endian.
        if (header.dataOffset > header.fileSize)
            return RefuseSerializedFile(refusal, kSerializedFileBadDataOffset);
        if (header.fileSize > availableFromStart || header.fileSize == 0 || header.fileSize == kSerializedFileInvalidSize)
            return RefuseSerializedFile(refusal, kSerializedFileBadFileSize);
        if (header.byteOrder > kSerializedFileBigEndian)
            return RefuseSerializedFile(refusal, kSerializedFileBadByteOrder);
        // The block is read from position 20, so it has to lie in the file.
        if (uint64_t(kSerializedFileHeaderSize) + header.metadataSize > header.fileSize)
            return RefuseSerializedFile(refusal, kSerializedFileBadMetadataSize);
    }
    else
    {
        // Below version 9 the block must hold at least the byte order byte, so an empty block is
        // refused.
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize)
            return RefuseSerializedFile(refusal, kSerializedFileBadMetadataSize);
        if (header.fileSize > availableFromStart)
            return RefuseSerializedFile(refusal, kSerializedFileBadFileSize);
        // The byte order is the metadata block's first byte.
    }
    return kSerializedFileOk;
}

SerializedFileResult ParseSerializedFileMetadata(const SerializedFileHeader& header, const uint8_t* block, size_t blockSize, uint32_t options,
    SerializedFileMetadata& metadata, SerializedFileRefusal& refusal)
{
    refusal = SerializedFileRefusal();
    refusal.formatVersion = header.formatVersion;
    metadata.Clear();
    // Repeats the header checks, because a header built by the caller may never have passed
    // through ReadSerializedFileHeader.
    if (header.formatVersion == 1 || header.formatVersion > kSerializedFileNewestVersion)
        return RefuseSerializedFile(refusal, header.formatVersion == 1 ? kSerializedFileBadFormatVersion : kSerializedFileVersionTooNew);
    // A header that ReadSerializedFileHeader did not accept has no block.
    if ((block == nullptr && blockSize != 0) || blockSize != header.metadataSize
        || (header.formatVersion < 9 && header.metadataSize > header.fileSize)
        || (header.formatVersion >= 9 && uint64_t(kSerializedFileHeaderSize) + header.metadataSize > header.fileSize))
        return RefuseSerializedFile(refusal, kSerializedFileBadMetadataSize);

    const uint8_t* begin = block;
    const uint8_t* end = block + blockSize;
    // From version 9 the byte order comes from the header. Below it, the first block byte is
    // taken, and the cursor begins after that byte.
    metadata.byteOrder = header.byteOrder;
    if (header.formatVersion < 9)
    {
        if (blockSize == 0)
            return RefuseSerializedFile(refusal, kSerializedFileBadMetadataSize);
        metadata.byteOrder = *begin++;
    }
    if (metadata.byteOrder > kSerializedFileBigEndian)
        return RefuseSerializedFile(refusal, kSerializedFileBadByteOrder);

    // Swapping is set only for big-endian files.
    SerializedFileMetadataCursor cursor(begin, end, metadata.byteOrder == kSerializedFileBigEndian);
    SerializedFileMetadataParser parser(header, cursor, options, metadata, refusal);
    const SerializedFileRefusalReason reason = parser.Parse();
    // On success the entry index is reset, since the parser leaves in it the last entry it looked
    // at.
    if (reason == kSerializedFileNotRefused)
    {
        refusal.entryIndex = -1;
        return kSerializedFileOk;
    }
    // Cleared so that a refused file leaves no partial tables or trees behind.
    metadata.Clear();
    return RefuseSerializedFile(refusal, reason);
}

bool IsSerializedFileEngineVersionAccepted(const char* engineVersion)
{
    // A null string is refused rather than passed to strchr.
    if (engineVersion == nullptr)
        return false;
    const char* lineFeed = strchr(engineVersion, '\n');
    if (lineFeed == nullptr)
        return strcmp(engineVersion, kSerializedFileEngineVersion) == 0;
    // With a line feed, only the text after the first one counts, and it must be exactly "2".
    return strcmp(lineFeed + 1, "2") == 0;
}

bool NeedsSerializedFileEngineVersionCheck(const SerializedFileMetadata& metadata, uint32_t options)
{
    // The check applies only when there are objects and no trees, unless the options flag the
    // built-in resources file.
    return !metadata.objects.empty() && !metadata.hasTypeTrees && (options & kIsBuiltinResourcesFile) == 0;
}
