/*
 * Opens a serialized file through a cached file reader, checks its header, takes over the
 * metadata's type entries, object table, script references and external references, and then reads
 * single objects into engine objects on request. InitializeRead runs once and calls
 * ReadHeaderAndMetadata. That method hands the parsed metadata to TakeOverMetadata, rebases object
 * offsets, and then lets FixUpOldObjectTypes and RemapClasses split or reassign type entries
 * through FindOrAddType. Lookups by local identifier bisect the object table, which
 * TakeOverMetadata requires to be strictly ascending. ReadObject picks a direct stream read or a
 * checked type-tree read for each object and caches each type entry's layout comparison, while
 * Release frees the reference-counted file with its own memory label.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"

namespace
{
// Set on the options of every reader.
const uint32_t kSerializedFileReaderOption = 0x100;
// Files longer than this are refused by InitializeRead with kFileTooLarge; the limit is the
// largest unsigned 32-bit value.
const uint64_t kSerializedFileMaximumSize = 0xFFFFFFFFull;
const uint32_t kSerializedFileBuiltinHideFlags = 63;
// Cap on the script reference table in ExtractScriptReference, so every index it hands out fits a
// non-negative int16_t (at most 0x7FFE).
const int32_t kSerializedFileMaxScriptTypes = 0x7FFF;
const int64_t kSerializedFileTerrainScriptIdentifier = 12000;
const char* const kSerializedFileBuiltinResourcesPath = "library/mirux default resources";

// Optional callback installed by SetMismatchedScriptNameQuery; while null, mismatch reports for
// script behaviours name no class.
MismatchedScriptNameQuery s_MismatchedScriptNameQuery = nullptr;

// The registry's class for a stored class ID: -1 is none, an unregistered
// number the registry's placeholder.
const Type* SerializedFileTypeForClassID(int32_t classID)
{
    TypeRegistry* registry = TypeRegistry::GetPtr();
    // A missing registry also yields no class, just as -1 does.
    if (classID == -1 || registry == nullptr)
        return nullptr;
    const Type* type = registry->FindTypeByPersistentID(classID);
    return type != nullptr ? type : registry->GetTypeOrPlaceholder(classID);
}

int32_t SerializedFileClassIDOf(const Type* type)
{
    return type != nullptr ? type->GetPersistentTypeID() : -1;
}

// True only when every byte of the hash is zero; FindOrAddType then copies neither tree nor hash
// from its template.
bool SerializedFileIsZeroHash(const Hash128& hash)
{
    for (uint8_t byte : hash.bytes)
    {
        if (byte != 0)
            return false;
    }
    return true;
}

// The class an object of `classID` is read as today; `classID` when unchanged.
int32_t SerializedFileRemappedClassID(int32_t classID)
{
    // Several stored IDs can map to one current ID, e.g. 1046 and 1054 both return 1055;
    // RemapClasses moves only objects whose ID changes here.
    switch (classID)
    {
        case 241: return 240;
        case 243: return 273;
        case 245: return 272;
        case 1011:
        case 1012: return 319;
        case 1046:
        case 1052:
        case 1053:
        case 1054: return 1055;
        default: return classID;
    }
}

// The bytes a checked read of [position, position + size) consumed: what
// the layout it read against occupies there, or size + 1 once a read ran
// past the object's end (the cached reader then answers zeros, so the
// layout's counts can no longer be walked).
uint64_t SerializedFileCheckedReadSize(SafeTypeTreeReader& reader, const TypeTreeIterator& layout, uint64_t position, uint32_t size)
{
    // Worked example: for a 100-byte object, 101 is returned once the reader ran out; a layout
    // walk ending 120 bytes on is also capped at 101, while one ending 80 bytes on returns 80.
    const uint64_t pastEnd = uint64_t(size) + 1;
    if (reader.GetCachedReader().IsOutOfBounds())
        return pastEnd;
    uint64_t end = position;
    // Walks the stored layout from position, advancing end past the bytes each field occupies; the
    // second bounds check is needed because the walk itself can run past the end.
    reader.SkipStoredField(layout, end);
    if (reader.GetCachedReader().IsOutOfBounds())
        return pastEnd;
    return std::min(end - position, pastEnd);
}

bool SerializedFileIsBuiltinResources(const SerializedFileExternalReference& external)
{
    // Either the stored path or the four GUID words alone are enough to match.
    if (external.pathName == kSerializedFileBuiltinResourcesPath)
        return true;
    return external.guid.data[0] == 0 && external.guid.data[1] == 0 && external.guid.data[2] == 14 && external.guid.data[3] == 0;
}
}

void SetMismatchedScriptNameQuery(MismatchedScriptNameQuery query)
{
    s_MismatchedScriptNameQuery = query;
}

void ReportMismatchedSerialization(const Type* type, int32_t expectedSize, int32_t bytesRead, Object& object)
{
    core::string message;
    // Script behaviours get their own message, which names a class only when the registered query
    // reports one.
    if (type != nullptr && type->GetPersistentTypeID() == int32_t(kSerializedFileMonoBehaviourClassID))
    {
        core::string scriptName("script unknown or not yet loaded");
        core::string className;
        if (s_MismatchedScriptNameQuery != nullptr && s_MismatchedScriptNameQuery(object, className))
            scriptName = FormatString("probably %s?", className.c_str());
        message = FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                               "Did you #ifdef MIRUX_EDITOR a section of your serialized properties in any of your scripts?",
            scriptName.c_str(), bytesRead, expectedSize);
    }
    else if (type == nullptr)
        message = FormatString("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", bytesRead, expectedSize);
    else if (type->factory != nullptr)
        message = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->GetName(), bytesRead,
            expectedSize);
    else
        message = FormatString("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
            type->GetPersistentTypeID(), bytesRead, expectedSize);
    // Logged against the object's instance ID so the error is tied to that object.
    ErrorStringObject(message.c_str(), object.GetInstanceID());
}

// The creator holds the first reference (m_RefCount starts at 1) and must drop it with Release;
// the target platform starts as kSerializedFileTargetPlatform until the metadata supplies the
// file's own.
SerializedFile::SerializedFile(MemLabelIdentifier label)
    : m_MemLabel(label)
    , m_Types(label)
    , m_Objects(label)
    , m_ScriptTypes(label)
    , m_Path(kMemString)
    , m_StartOffset(0)
    , m_AvailableSize(0)
    , m_Options(0)
    , m_FormatVersion(0)
    , m_TargetPlatform(kSerializedFileTargetPlatform)
    , m_IsSwapped(false)
    , m_HasTypeTrees(false)
    , m_Reader(nullptr)
    , m_ResourceImages{nullptr, nullptr, nullptr}
    , m_RefCount(1)
{
}

// Owns the reader, all three resource image slots and each type entry's tree; trees cloned by
// FindOrAddType are separate copies, so each is deleted once here.
SerializedFile::~SerializedFile()
{
    MIRUX_DELETE(m_Reader, m_MemLabel);
    for (ResourceImage*& image : m_ResourceImages)
    {
        MIRUX_DELETE(image, kMemFile);
        image = nullptr;
    }
    for (SerializedType& type : m_Types)
        MIRUX_DELETE(type.typeTree, kMemTypeTree);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
    // destroys the file.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied first because the destructor ends the lifetime of m_MemLabel before the
    // memory is freed with it.
    const MemLabelIdentifier label = m_MemLabel;
    this->~SerializedFile();
    FreeWithLabel(this, label);
}

ResourceImage* SerializedFile::GetResourceImage(int slot) const
{
    // A slot outside 0 to kSlotCount - 1 yields null rather than indexing past the array.
    return slot >= 0 && slot < SerializedFileResourceImages::kSlotCount ? m_ResourceImages[slot] : nullptr;
}

int SerializedFile::InitializeRead(const core::string& path, const SerializedFileResourceImages& resourceImages, uint64_t cacheBlockSize,
    bool cacheReadAhead, uint32_t options, uint64_t startOffset, uint64_t availableSize)
{
    // The images are ours from here on, whatever the result, so the
    // opener's Release frees them.
    for (int i = 0; i < SerializedFileResourceImages::kSlotCount; i++)
        m_ResourceImages[i] = resourceImages.images[i];
    m_Path = path;
    m_StartOffset = startOffset;
    // Checked after the images and path are stored, so a refused call still leaves them owned and
    // named.
    if (cacheBlockSize == 0 || m_Reader != nullptr)
    {
        ErrorString(m_Reader != nullptr ? "A serialized file reader is opened only once." : "The read cache block size of a serialized file must not be 0.");
        return kInvalid;
    }
    // The reader is created before the length check; on a too-large file it stays attached and the
    // destructor deletes it.
    m_Reader = MIRUX_NEW(FileCacherRead, m_MemLabel)(m_MemLabel, path, cacheBlockSize, cacheReadAhead);

    const uint64_t length = m_Reader->GetLength();
    // Checked before any header byte is read, e.g. a file of 0x100000000 bytes is refused here.
    if (length > kSerializedFileMaximumSize)
    {
        const core::string message = FormatString("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) "
                                                  "cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing "
                                                  "asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
            FormatBytes(int64_t(length)).c_str(), (unsigned long long)length, path.c_str(), FormatBytes(int64_t(kSerializedFileMaximumSize)).c_str(),
            (unsigned long long)kSerializedFileMaximumSize);
        ErrorString(message.c_str());
        return kFileTooLarge;
    }

    // Never more than the file holds: the header's sizes are checked against
    // this, so nothing is read past the file's end.
    m_AvailableSize = availableSize == kWholeFile ? length : std::min(availableSize, length);
    // The reader option bit is added to whatever the caller passed; the swap bit taken from the
    // caller is provisional and is replaced by the file's byte order in ReadHeaderAndMetadata.
    m_Options = options | kSerializedFileReaderOption;
    m_IsSwapped = (m_Options & kSwapEndianess) != 0;
    return ReadHeaderAndMetadata();
}

int SerializedFile::ReadHeaderAndMetadata()
{
    // When fewer than kSerializedFileHeaderSize bytes lie after m_StartOffset, the zeroed buffer
    // is passed on with a count of 0 instead of reading past the available bytes; the first
    // comparison also keeps the subtraction from wrapping.
    uint8_t headerBytes[kSerializedFileHeaderSize] = {};
    size_t headerByteCount = 0;
    if (m_AvailableSize >= m_StartOffset && m_AvailableSize - m_StartOffset >= kSerializedFileHeaderSize)
    {
        m_Reader->ReadRange(headerBytes, m_StartOffset, kSerializedFileHeaderSize);
        headerByteCount = kSerializedFileHeaderSize;
    }
    SerializedFileHeader header;
    SerializedFileRefusal refusal;
    const SerializedFileResult headerResult = ReadSerializedFileHeader(headerBytes, headerByteCount, m_StartOffset, m_AvailableSize, header, refusal);
    if (headerResult != kSerializedFileOk)
        return headerResult == kSerializedFileTooNew ? kFormatTooNew : kInvalid;
    m_FormatVersion = header.formatVersion;

    // The header bounded the block by the file size, and the file size by
    // the bytes available.
    dynamic_array<uint8_t> block(kMemSerialization);
    if (header.metadataSize != 0)
    {
        block.resize_initialized(header.metadataSize, 0, true);
        // The size check catches a resize that did not take place, so a failed allocation is
        // refused instead of read into.
        if (block.size() != header.metadataSize)
            return kInvalid;
        m_Reader->ReadRange(block.data(), m_StartOffset + header.GetMetadataBlockStart(), header.metadataSize);
    }

    SerializedFileMetadata metadata;
    // An empty metadata block is still parsed, with an empty buffer and size 0.
    if (ParseSerializedFileMetadata(header, block.data(), block.size(), m_Options, metadata, refusal) != kSerializedFileOk)
    {
        ReportRefusal(refusal);
        return kInvalid;
    }
    // Freed once parsed; what was extracted lives on in the metadata object.
    block.clear_dealloc();

    m_TargetPlatform = metadata.targetPlatform;
    m_HasTypeTrees = metadata.hasTypeTrees;
    // The file's byte order overrides the swap bit passed in options, in both directions.
    m_IsSwapped = metadata.byteOrder == kSerializedFileBigEndian;
    if (m_IsSwapped)
        m_Options |= kSwapEndianess;
    else
        m_Options &= ~uint32_t(kSwapEndianess);

    if (!TakeOverMetadata(metadata))
        return kInvalid;
    // Stored offsets are relative to the data section; afterwards they are relative to
    // m_StartOffset, e.g. dataOffset 4096 and stored byteStart 16 give 4112, read at m_StartOffset
    // + 4112. ExtractScriptReference and ReadObject rely on this.
    for (uint32_t i = 0; i < m_Objects.size(); i++)
        m_Objects[i].byteStart += header.dataOffset;
    // Order matters: FixUpOldObjectTypes settles the type entries and script indices that
    // RemapClasses then reads.
    if (!FixUpOldObjectTypes(metadata) || !RemapClasses())
        return kInvalid;
    return kOpened;
}

void SerializedFile::ReportRefusal(const SerializedFileRefusal& refusal)
{
    core::string message;
    switch (refusal.reason)
    {
        case kSerializedFileWrongTargetPlatform:
            message = FormatString("The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                   "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
                                   "File's Build target is: %d\n",
                refusal.targetPlatform);
            break;
        case kSerializedFileEngineVersionMismatch:
            message = FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.", m_Path.c_str(),
                kSerializedFileEngineVersion, refusal.engineVersion.c_str());
            break;
        case kSerializedFileBadTypeReference:
            message = FormatString("Invalid serialized file: object entry %d names a type entry the file does not hold. File: \"%s\"", refusal.entryIndex,
                m_Path.c_str());
            break;
        case kSerializedFileBadScriptTypeIndex:
            message = FormatString("Invalid serialized file: entry %d names a script type reference the file does not hold. File: \"%s\"", refusal.entryIndex,
                m_Path.c_str());
            break;
        case kSerializedFileBadScriptFileIndex:
            message = FormatString("Invalid serialized file: script type reference %d names an external file the file does not hold. File: \"%s\"",
                refusal.entryIndex, m_Path.c_str());
            break;
        default:
            // The layout's other refusals carry no message of their own (an
            // unreadable type tree has logged its own where it has one).
            return;
    }
    ErrorString(message.c_str());
}

bool SerializedFile::TakeOverMetadata(SerializedFileMetadata& metadata)
{
    // Both tables are sized first and filled below; the size checks catch an allocation that left
    // a table shorter than the metadata's.
    m_Types.resize_initialized(metadata.types.size(), SerializedType(), true);
    m_Objects.resize_initialized(metadata.objects.size(), ObjectInfo(), true);
    m_ScriptTypes = metadata.scriptTypes;
    if (m_Types.size() != metadata.types.size() || m_Objects.size() != metadata.objects.size()
        || m_ScriptTypes.size() != metadata.scriptTypes.size())
        return false;
    // Swapped rather than copied, so the metadata is left holding this file's previous external
    // list.
    m_Externals.swap(metadata.externals);

    for (size_t i = 0; i < m_Types.size(); i++)
    {
        SerializedFileTypeEntry& stored = metadata.types[i];
        SerializedType& type = m_Types[i];
        type.type = SerializedFileTypeForClassID(stored.classID);
        type.scriptID = stored.scriptID;
        type.typeHash = stored.typeHash;
        type.isStrippedType = stored.isStripped;
        type.scriptTypeIndex = stored.scriptTypeIndex;
        type.typeTree = stored.typeTree;
        // The tree pointer moves to the entry and is cleared in the metadata, so only this file's
        // destructor deletes it.
        stored.typeTree = nullptr;
    }

    // Worked example: identifiers 3, 7, 7 or 3, 9, 5 refuse the file, while 3, 7, 9 pass.
    const SerializedFileObjectEntry* previous = nullptr;
    for (size_t i = 0; i < m_Objects.size(); i++)
    {
        const SerializedFileObjectEntry& stored = metadata.objects[i];
        // Objects are found by bisection, so one out of order, or twice in
        // the table, could never be found reliably.
        if (previous != nullptr && stored.localIdentifier <= previous->localIdentifier)
        {
            const core::string message = FormatString("Invalid serialized file: its objects are not sorted by local identifier. File: \"%s\"", m_Path.c_str());
            ErrorString(message.c_str());
            return false;
        }
        previous = &stored;
        ObjectInfo& object = m_Objects[i];
        object.localIdentifier = stored.localIdentifier;
        object.byteStart = stored.byteStart;
        object.byteSize = stored.byteSize;
        object.typeIndex = uint32_t(stored.typeIndex);
    }
    return true;
}

int32_t SerializedFile::GetClassIDOfType(int32_t typeIndex) const
{
    // typeIndex must be a valid entry index; no bounds check is made here.
    return SerializedFileClassIDOf(m_Types[size_t(typeIndex)].type);
}

bool SerializedFile::FixUpOldObjectTypes(const SerializedFileMetadata& metadata)
{
    // Files of format 17 and later need none of these fixes.
    if (m_FormatVersion > 16)
        return true;

    // Whether an entry already has an object that set its stripped flag and
    // script index.
    dynamic_array<uint8_t> entryHasObject(kMemTempAlloc);
    for (size_t i = 0; i < m_Objects.size(); i++)
    {
        const SerializedFileObjectEntry& stored = metadata.objects[i];
        int32_t typeIndex = int32_t(m_Objects[i].typeIndex);
        int16_t scriptTypeIndex = stored.scriptTypeIndex;
        const uint8_t isStripped = stored.isStripped;

        // Below format 16 each object entry carries its own class ID. An entry with no known class
        // adopts it, and for an entry whose class differs the object moves to a matching or new
        // entry cloned from it. Layout comparison is switched off for these entries.
        if (m_FormatVersion < 16)
        {
            SerializedType& type = m_Types[size_t(typeIndex)];
            if (type.type == nullptr || SerializedFileClassIDOf(type.type) == -1)
            {
                type.type = SerializedFileTypeForClassID(stored.classID);
                type.enableTypeTreeCompare = 0;
            }
            else if (SerializedFileClassIDOf(type.type) != stored.classID)
            {
                typeIndex = FindOrAddType(SerializedFileTypeForClassID(stored.classID), isStripped != 0, scriptTypeIndex, typeIndex);
                if (typeIndex < 0)
                    return false;
                m_Types[size_t(typeIndex)].enableTypeTreeCompare = 0;
            }
        }

        // At format 10 and below, a script behaviour's script reference is read out of its own
        // serialized bytes.
        if (m_FormatVersion <= 10 && GetClassIDOfType(typeIndex) == int32_t(kSerializedFileMonoBehaviourClassID)
            && !ExtractScriptReference(stored, m_Objects[i].byteStart, typeIndex, scriptTypeIndex))
            return false;

        // Resized inside the loop because FindOrAddType can grow m_Types.
        if (entryHasObject.size() < m_Types.size())
        {
            entryHasObject.resize_initialized(m_Types.size(), 0);
            if (entryHasObject.size() < m_Types.size())
                return false;
        }
        SerializedType& type = m_Types[size_t(typeIndex)];
        // The first object to use an entry sets its stripped flag and script index. Later objects
        // must agree on the flag, and one with another script index moves to an entry holding that
        // index, e.g. objects with scripts 0 and 1 on entry 2 end on entry 2 and on a new or
        // matching entry.
        if (entryHasObject[size_t(typeIndex)] == 0)
        {
            type.isStrippedType = isStripped;
            type.scriptTypeIndex = scriptTypeIndex;
        }
        else if (type.isStrippedType != isStripped)
        {
            const core::string message = FormatString("Invalid serialized file. File: \"%s\"", m_Path.c_str());
            ErrorString(message.c_str());
            return false;
        }
        else if (type.scriptTypeIndex != scriptTypeIndex)
        {
            typeIndex = FindOrAddType(type.type, isStripped != 0, scriptTypeIndex, typeIndex);
            if (typeIndex < 0)
                return false;
            if (entryHasObject.size() < m_Types.size())
            {
                entryHasObject.resize_initialized(m_Types.size(), 0);
                if (entryHasObject.size() < m_Types.size())
                    return false;
            }
        }
        entryHasObject[size_t(typeIndex)] = 1;
        m_Objects[i].typeIndex = uint32_t(typeIndex);
    }
    return true;
}

bool SerializedFile::ExtractScriptReference(const SerializedFileObjectEntry& stored, uint32_t objectStart, int32_t typeIndex, int16_t& scriptTypeIndex)
{
    // Finds m_Script by summing the fixed sizes of the root's earlier children and reads the two
    // 32-bit words there as file index and local identifier. It then returns the index of a
    // matching script reference, appending one when none matches.
    const TypeTree* tree = m_Types[size_t(typeIndex)].typeTree;
    // The sum stops at the first field whose size varies: nothing after it
    // has a position the tree can tell.
    bool found = false;
    uint64_t offset = 0;
    if (tree != nullptr)
    {
        for (TypeTreeIterator child = tree->Root().FirstChild(); !child.IsNull(); child = child.Next())
        {
            if (strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeNode* node = child.GetNode();
            if (node->m_ByteSize < 0)
                break;
            offset += uint64_t(node->m_ByteSize);
            // Aligned fields round the running offset up to a multiple of 4, e.g. 5 becomes 8 and
            // 8 stays 8.
            if ((node->m_MetaFlag & kAlignBytesFlag) != 0)
                offset = (offset + 3) & ~uint64_t(3);
        }
    }
    // The pair must lie inside the object's own bytes.
    if (!found || offset + 8 > stored.byteSize)
    {
        ErrorString("Script extraction failure");
        return false;
    }

    uint32_t pair[2] = {0, 0};
    m_Reader->ReadRange(pair, m_StartOffset + uint64_t(objectStart) + offset, sizeof(pair));
    // The two words are stored in the file's byte order.
    if (m_IsSwapped)
    {
        pair[0] = __builtin_bswap32(pair[0]);
        pair[1] = __builtin_bswap32(pair[1]);
    }
    SerializedFileScriptTypeReference reference;
    reference.fileIndex = int32_t(pair[0]);
    reference.localIdentifier = int32_t(pair[1]);

    for (size_t i = 0; i < m_ScriptTypes.size(); i++)
    {
        if (m_ScriptTypes[i].fileIndex == reference.fileIndex && m_ScriptTypes[i].localIdentifier == reference.localIdentifier)
        {
            scriptTypeIndex = int16_t(i);
            return true;
        }
    }
    // Entries index the references with 16 bits; the class remapping looks
    // the file index up in the external table.
    if (m_ScriptTypes.size() >= size_t(kSerializedFileMaxScriptTypes) || reference.fileIndex < 0
        || uint64_t(reference.fileIndex) > m_Externals.size())
    {
        const core::string message = FormatString("Invalid serialized file: object %lld has a script reference the file cannot hold. File: \"%s\"",
            (long long)stored.localIdentifier, m_Path.c_str());
        ErrorString(message.c_str());
        return false;
    }
    const size_t before = m_ScriptTypes.size();
    m_ScriptTypes.push_back(reference);
    // A push that left the size unchanged is treated as an allocation failure.
    if (m_ScriptTypes.size() == before)
        return false;
    scriptTypeIndex = int16_t(before);
    return true;
}

bool SerializedFile::RemapClasses()
{
    for (ObjectInfo& object : m_Objects)
    {
        const SerializedType& type = m_Types[object.typeIndex];
        const int32_t classID = SerializedFileClassIDOf(type.type);
        const Type* remapped = type.type;
        // A script behaviour changes class only when its script reference names external fileIndex
        // - 1 as the builtin resources file and carries kSerializedFileTerrainScriptIdentifier;
        // file index 0 and entries with no script keep their class.
        if (classID == int32_t(kSerializedFileMonoBehaviourClassID))
        {
            if (type.scriptTypeIndex < 0)
                continue;
            const SerializedFileScriptTypeReference& script = m_ScriptTypes[size_t(type.scriptTypeIndex)];
            if (script.fileIndex < 1 || script.localIdentifier != kSerializedFileTerrainScriptIdentifier
                || !SerializedFileIsBuiltinResources(m_Externals[size_t(script.fileIndex - 1)]))
                continue;
            remapped = SerializedFileTypeForClassID(218);
        }
        else if (classID < -1)
            remapped = nullptr;
        else
        {
            const int32_t newClassID = SerializedFileRemappedClassID(classID);
            if (newClassID == classID)
                continue;
            remapped = SerializedFileTypeForClassID(newClassID);
        }
        // The current entry serves as template, so a new entry inherits its tree and hash; the new
        // entry carries no script reference (-1).
        const int32_t typeIndex = FindOrAddType(remapped, type.isStrippedType != 0, -1, int32_t(object.typeIndex));
        if (typeIndex < 0)
            return false;
        object.typeIndex = uint32_t(typeIndex);
    }
    return true;
}

int32_t SerializedFile::FindOrAddType(const Type* type, bool isStripped, int16_t scriptTypeIndex, int32_t templateIndex)
{
    // An out-of-range template counts as none.
    if (templateIndex >= 0 && size_t(templateIndex) >= m_Types.size())
        templateIndex = -1;
    const int32_t classID = SerializedFileClassIDOf(type);
    // Existing entries are reused only when there is no template or the template's class already
    // equals the requested one; otherwise a new entry is appended, even if an identical one
    // exists.
    if (templateIndex < 0 || GetClassIDOfType(templateIndex) == classID)
    {
        for (size_t i = 0; i < m_Types.size(); i++)
        {
            const SerializedType& candidate = m_Types[i];
            if (SerializedFileClassIDOf(candidate.type) == classID && (candidate.isStrippedType != 0) == isStripped
                && candidate.scriptTypeIndex == scriptTypeIndex)
                return int32_t(i);
        }
    }

    SerializedType added;
    added.type = type;
    added.isStrippedType = isStripped ? 1 : 0;
    added.scriptTypeIndex = scriptTypeIndex;
    const size_t position = m_Types.size();
    // Indices are returned as int32_t, so the table stops growing at INT32_MAX entries; -1 reports
    // this or a failed push.
    if (position >= size_t(INT32_MAX))
        return -1;
    m_Types.push_back(added);
    if (m_Types.size() == position)
        return -1;
    if (templateIndex < 0)
        return int32_t(position);

    const SerializedType& source = m_Types[size_t(templateIndex)];
    // A template whose hash is all zeros passes on neither tree nor hash, leaving the new entry
    // without a stored layout.
    if (SerializedFileIsZeroHash(source.typeHash))
        return int32_t(position);
    // Copied rather than shared, so each entry deletes its own tree in the destructor.
    if (source.typeTree != nullptr)
        m_Types[position].typeTree = MIRUX_NEW(TypeTree, kMemTypeTree)(*source.typeTree);
    m_Types[position].typeHash = source.typeHash;
    return int32_t(position);
}

const SerializedFile::ObjectInfo* SerializedFile::FindObject(int64_t localIdentifier) const
{
    // Bisection over m_Objects, which TakeOverMetadata checked to be strictly ascending;
    // lower_bound gives the first identifier not below the key, so equality is checked next.
    const ObjectInfo* found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifier,
        [](const ObjectInfo& object, int64_t key) { return object.localIdentifier < key; });
    if (found == m_Objects.end() || found->localIdentifier != localIdentifier)
        return nullptr;
    return found;
}

bool SerializedFile::IsAvailable(int64_t localIdentifier) const
{
    return FindObject(localIdentifier) != nullptr;
}

const Type* SerializedFile::GetTypeOfObject(int64_t localIdentifier) const
{
    const ObjectInfo* object = FindObject(localIdentifier);
    return object != nullptr ? m_Types[object->typeIndex].type : nullptr;
}

void SerializedFile::GetAllLocalIdentifiers(dynamic_array<int64_t>& localIdentifiers) const
{
    // Appends to the caller's array; the reserve allows for every object, though only those whose
    // class has a factory are added.
    localIdentifiers.reserve(localIdentifiers.size() + m_Objects.size());
    for (const ObjectInfo& object : m_Objects)
    {
        const Type* type = m_Types[object.typeIndex].type;
        if (type != nullptr && type->factory != nullptr)
            localIdentifiers.push_back(object.localIdentifier);
    }
}

int64_t SerializedFile::GetHighestLocalIdentifier() const
{
    // The last entry holds the highest identifier because the table is sorted; an empty file
    // answers 0.
    return m_Objects.empty() ? 0 : m_Objects.back().localIdentifier;
}

bool SerializedFile::GetObjectInfo(int64_t localIdentifier, const Type*& type, SerializedFileScriptTypeReference& scriptReference,
    MemLabelIdentifier& label) const
{
    const ObjectInfo* object = FindObject(localIdentifier);
    if (object == nullptr)
        return false;
    const SerializedType& entry = m_Types[object->typeIndex];
    type = entry.type;
    // An entry without a script reference reports file index -1 and identifier 0.
    if (entry.scriptTypeIndex >= 0)
        scriptReference = m_ScriptTypes[size_t(entry.scriptTypeIndex)];
    else
    {
        scriptReference.fileIndex = -1;
        scriptReference.localIdentifier = 0;
    }
    label = m_MemLabel;
    return true;
}

void SerializedFile::AddExternalRef(const SerializedFileExternalReference& reference)
{
    // Appended after the externals read from the file, so existing file indices keep their
    // meaning.
    m_Externals.push_back(reference);
}

void SerializedFile::ReadObject(int64_t localIdentifier, int32_t readMode, bool isPersistent, const TypeTree** storedTree, bool* readWithTypeTree,
    Object& object)
{
    // Cleared first so every early return reports no type-tree read; an unknown identifier leaves
    // the object untouched.
    if (readWithTypeTree != nullptr)
        *readWithTypeTree = false;
    const ObjectInfo* info = FindObject(localIdentifier);
    if (info == nullptr)
        return;
    SerializedType& entry = m_Types[info->typeIndex];

    // Each entry compares the object's current layout with its stored tree at most once and caches
    // the result in layoutState; entries with comparison switched off are never compared, so they
    // never reach kLayoutEqual.
    if (m_HasTypeTrees && entry.enableTypeTreeCompare != 0 && entry.layoutState == kLayoutNotCompared && entry.typeTree != nullptr)
    {
        TypeTree current(kMemTypeTree);
        GenerateTypeTree(object, current, m_Options | kTypeTreeForLayoutComparison);
        entry.layoutState = CompareTypeTrees(current.Root(), entry.typeTree->Root()) ? kLayoutEqual : kLayoutDiffers;
    }

    object.SetIsPersistent(isPersistent);

    uint32_t options = m_Options | kReadWriteFromSerializedFile;
    if (m_IsSwapped)
        options |= kSwapEndianess;
    if (readMode == 1)
        options |= kLoadPersistentManagerReadMode1;
    const uint64_t position = m_StartOffset + info->byteStart;
    const int32_t byteSize = int32_t(info->byteSize);

    // The path is chosen per object. A stored tree not known to match is read through the checked
    // reader against that tree, and a matching or absent tree in native byte order is streamed
    // directly. A swapped file is read against the class's current layout.
    if (entry.typeTree != nullptr && entry.layoutState != kLayoutEqual)
    {
        object.Reset();
        SafeTypeTreeReader reader;
        reader.BeginReadObject(options, object.GetMemoryLabel(), entry.typeTree->Root(), m_Reader, position, info->byteSize);
        object.VirtualTransfer(reader);
        const uint64_t consumed = SerializedFileCheckedReadSize(reader, entry.typeTree->Root(), position, info->byteSize);
        reader.EndReadObject();
        // Only overruns are reported here; a stored layout that ends before the object's bytes do
        // raises no error.
        if (consumed > info->byteSize)
            ReportMismatchedSerialization(entry.type, byteSize, int32_t(consumed), object);
        if (readWithTypeTree != nullptr)
            *readWithTypeTree = true;
    }
    else if (!m_IsSwapped)
    {
        StreamReader reader(options, object.GetMemoryLabel());
        CachedReader& cache = reader.GetCachedReader();
        cache.Open(m_Reader, position, info->byteSize);
        // Only resource image slots 0 and 1 are given to the stream reader.
        cache.SetResourceImages(m_ResourceImages[0], m_ResourceImages[1]);
        object.VirtualTransfer(reader);
        const bool ranPastEnd = cache.IsOutOfBounds();
        const uint64_t end = cache.Close();
        // An overrun counts as byteSize + 1, so it is reported even when the closing position
        // happens to equal the object's end.
        const uint64_t consumed = ranPastEnd ? uint64_t(info->byteSize) + 1 : end - position;
        // Here any difference, short or long, is reported.
        if (consumed != info->byteSize)
            ReportMismatchedSerialization(entry.type, byteSize, int32_t(consumed), object);
    }
    else
    {
        // Objects have no byte-swapping stream slot; the checked reader
        // over the class's current layout reads the same fields swapped.
        TypeTree current(kMemTypeTree);
        GenerateTypeTree(object, current, m_Options | kTypeTreeForLayoutComparison);
        SafeTypeTreeReader reader;
        reader.BeginReadObject(options, object.GetMemoryLabel(), current.Root(), m_Reader, position, info->byteSize);
        object.VirtualTransfer(reader);
        const uint64_t consumed = SerializedFileCheckedReadSize(reader, current.Root(), position, info->byteSize);
        reader.EndReadObject();
        if (consumed != info->byteSize)
            ReportMismatchedSerialization(entry.type, byteSize, int32_t(consumed), object);
    }

    // The stored tree is handed out whichever path was used; it may be null.
    if (storedTree != nullptr)
        *storedTree = entry.typeTree;
    // Objects from the builtin resources file get fixed hide flags after reading, overriding
    // whatever the data set.
    if ((m_Options & kIsBuiltinResourcesFile) != 0)
        object.SetHideFlags(kSerializedFileBuiltinHideFlags);
}
