/*
 * Builds a serialized file in memory in two stages, which WriteSerializedFile runs in order.
 * WriteSerializedFileMetadata pushes the types, objects and references through one encoder into a
 * block. WriteSerializedFileLayout then places a 20-byte header, that block and the object data
 * into one buffer. The encoder appends to the caller's array, byte-reversing multi-byte values
 * when the metadata is big-endian, and pads to 4 counted from the block start it was given. The
 * format version decides at each step which fields are written and how wide they are.
 */
#include "Runtime/Serialize/SerializedFileWriter.h"

#include <cstring>

#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeWrite.h"

namespace
{
// Blocks and files must stay strictly below this, so every size fits the header's 32-bit words.
const uint64_t kSerializedFileWriterMaxSize = 0xFFFFFFFFu;

class SerializedFileMetadataEncoder
{
public:
    // blockStart is the offset Align4 counts from; swap byte-reverses each 16, 32 and 64-bit
    // value, while single bytes and byte runs are copied as given.
    SerializedFileMetadataEncoder(dynamic_array<uint8_t>& output, size_t blockStart, bool swap)
        : m_Output(output), m_BlockStart(blockStart), m_Swap(swap) {}

    void Write8(uint8_t value) { m_Output.push_back(value); }
    void Write16(uint16_t value) { WriteSwapped(m_Swap ? __builtin_bswap16(value) : value); }
    void Write32(uint32_t value) { WriteSwapped(m_Swap ? __builtin_bswap32(value) : value); }
    void Write64(uint64_t value) { WriteSwapped(m_Swap ? __builtin_bswap64(value) : value); }

    void WriteBytes(const void* bytes, size_t size)
    {
        const size_t offset = m_Output.size();
        // The copy is skipped for size 0, so an empty run never hands its pointer to memcpy.
        m_Output.resize_uninitialized(offset + size);
        if (size != 0)
            memcpy(m_Output.data() + offset, bytes, size);
    }

    // The text up to its first NUL, then a NUL.
    void WriteString(const char* text) { WriteBytes(text, strlen(text) + 1); }

    void Align4()
    {
        // Example: block start 1, size 6, so 5 bytes into the block; three zeros are appended,
        // giving size 9 and 8 bytes past the start.
        while ((m_Output.size() - m_BlockStart) % 4 != 0)
            m_Output.push_back(0);
    }

    dynamic_array<uint8_t>& Output() { return m_Output; }
    bool IsSwapped() const { return m_Swap; }

private:
    template<class T>
    void WriteSwapped(T value) { WriteBytes(&value, sizeof(value)); }

    dynamic_array<uint8_t>& m_Output;
    size_t m_BlockStart;
    bool m_Swap;
};

// Fails only when a type entry needs a tree it lacks; bytes already appended stay in the output
// for the caller to clear.
bool EncodeSerializedFileTypes(const SerializedFileMetadata& metadata, uint32_t version, SerializedFileMetadataEncoder& encoder)
{
    encoder.Write32(uint32_t(metadata.types.size()));
    for (const SerializedFileTypeEntry& entry : metadata.types)
    {
        encoder.Write32(uint32_t(entry.classID));
        if (version >= 16)
            encoder.Write8(entry.isStripped);
        if (version >= 17)
            encoder.Write16(uint16_t(entry.scriptTypeIndex));
        // Hashes start at version 13, and a script ID precedes the hash only for script classes.
        if (version >= 13)
        {
            // Below 16 every negative class ID reads as -1, a script class.
            const bool isScript = entry.classID == int32_t(kSerializedFileMonoBehaviourClassID) || entry.classID == -1
                || (version < 16 && entry.classID < 0);
            if (isScript)
                encoder.WriteBytes(entry.scriptID.bytes, sizeof(entry.scriptID.bytes));
            encoder.WriteBytes(entry.typeHash.bytes, sizeof(entry.typeHash.bytes));
        }
        // Below 13 a tree is always written; WriteSerializedFileMetadata has already refused such
        // files without trees.
        if (metadata.hasTypeTrees || version < 13)
        {
            if (entry.typeTree == nullptr)
                return false;
            WriteTypeTree(*entry.typeTree, encoder.Output(), int(version), encoder.IsSwapped());
        }
    }
    return true;
}

void EncodeSerializedFileObjects(const SerializedFileMetadata& metadata, uint32_t version, SerializedFileMetadataEncoder& encoder)
{
    encoder.Write32(uint32_t(metadata.objects.size()));
    for (const SerializedFileObjectEntry& entry : metadata.objects)
    {
        if (version >= 14)
        {
            // From version 14 identifiers are 64-bit, preceded by padding to a 4-byte boundary
            // from the block start.
            encoder.Align4();
            encoder.Write64(uint64_t(entry.localIdentifier));
        }
        else
        {
            encoder.Write32(uint32_t(entry.localIdentifier));
        }
        encoder.Write32(entry.byteStart);
        encoder.Write32(entry.byteSize);
        encoder.Write32(entry.typeID);
        // The trailing fields depend on version: class ID up to 15, a zero 16-bit word up to 10,
        // script type index from 11 to 16, stripped byte only in 15 and 16.
        if (version <= 15)
            encoder.Write16(uint16_t(entry.classID));
        if (version <= 10)
            encoder.Write16(0);
        if (version >= 11 && version <= 16)
            encoder.Write16(uint16_t(entry.scriptTypeIndex));
        if (version == 15 || version == 16)
            encoder.Write8(entry.isStripped);
    }
}

void EncodeSerializedFileReferences(const SerializedFileMetadata& metadata, uint32_t version, SerializedFileMetadataEncoder& encoder)
{
    if (version >= 11)
    {
        encoder.Write32(uint32_t(metadata.scriptTypes.size()));
        for (const SerializedFileScriptTypeReference& reference : metadata.scriptTypes)
        {
            encoder.Write32(uint32_t(reference.fileIndex));
            if (version >= 14)
            {
                encoder.Align4();
                encoder.Write64(uint64_t(reference.localIdentifier));
            }
            else
            {
                encoder.Write32(uint32_t(reference.localIdentifier));
            }
        }
    }

    encoder.Write32(uint32_t(metadata.externals.size()));
    for (const SerializedFileExternalReference& reference : metadata.externals)
    {
        // From version 6 a skipped string precedes each external, written empty; from 5 the GUID
        // words and the type follow.
        if (version >= 6)
            encoder.WriteString("");
        if (version >= 5)
        {
            for (uint32_t word : reference.guid.data)
                encoder.Write32(word);
            encoder.Write32(uint32_t(reference.type));
        }
        encoder.WriteString(reference.pathName.c_str());
    }
    // From version 5 the externals list ends with one more empty string.
    if (version >= 5)
        encoder.WriteString("");
}
}

void WriteSerializedFileHeader(const SerializedFileHeader& header, uint8_t* bytes)
{
    const uint32_t words[4] = { header.metadataSize, header.fileSize, header.formatVersion, header.dataOffset };
    for (int i = 0; i < 4; i++)
    {
        // Each word is byte-reversed before being copied in, and memcpy leaves the destination
        // free of any alignment need.
        const uint32_t word = __builtin_bswap32(words[i]);
        memcpy(bytes + 4 * i, &word, 4);
    }
    bytes[16] = header.byteOrder;
    bytes[17] = bytes[18] = bytes[19] = 0;
}

bool WriteSerializedFileMetadata(const SerializedFileMetadata& metadata, uint32_t formatVersion, dynamic_array<uint8_t>& block)
{
    // The block is cleared first, so every false return here leaves it empty.
    block.clear();
    if (formatVersion == 1 || formatVersion > kSerializedFileNewestVersion)
        return false;
    if (formatVersion < 13 && !metadata.hasTypeTrees)
        return false;
    // Counts are written as 32-bit words, so larger lists are refused before any encoding.
    if (metadata.types.size() > INT32_MAX || metadata.objects.size() > INT32_MAX || metadata.scriptTypes.size() > INT32_MAX
        || metadata.externals.size() > INT32_MAX)
        return false;

    // Below version 9 the byte order byte leads the block and the encoder's block start becomes 1.
    if (formatVersion < 9)
        block.push_back(metadata.byteOrder);
    // Alignment counts from the metadata's first byte, after the byte order byte.
    SerializedFileMetadataEncoder encoder(block, block.size(), metadata.byteOrder == kSerializedFileBigEndian);
    if (formatVersion >= 7)
        encoder.WriteString(metadata.engineVersion.c_str());
    if (formatVersion >= 8)
        encoder.Write32(uint32_t(metadata.targetPlatform));
    if (formatVersion >= 13)
        encoder.Write8(metadata.hasTypeTrees ? 1 : 0);
    if (!EncodeSerializedFileTypes(metadata, formatVersion, encoder))
    {
        block.clear();
        return false;
    }
    // Versions 7 to 13 carry a zero 32-bit word between the types and the objects.
    if (formatVersion >= 7 && formatVersion <= 13)
        encoder.Write32(0);
    EncodeSerializedFileObjects(metadata, formatVersion, encoder);
    EncodeSerializedFileReferences(metadata, formatVersion, encoder);
    // Checked after encoding, because tree and string sizes are only known once written.
    if (block.size() >= kSerializedFileWriterMaxSize)
    {
        block.clear();
        return false;
    }
    return true;
}

bool WriteSerializedFileLayout(uint32_t formatVersion, uint8_t byteOrder, const dynamic_array<uint8_t>& block,
    const uint8_t* objectData, size_t objectDataSize, dynamic_array<uint8_t>& file)
{
    file.clear();
    // Readers align fields to 4 counted from the file's first byte, so the
    // object data starts on a 16-byte boundary (zeros between).
    const size_t headerSize = kSerializedFileHeaderSize;
    // Example: a 100-byte block gives 20 + 100 + 15 = 135, masked to 128, so the data starts at
    // 128 after 8 zero bytes; below 9 the data starts at 20.
    const uint64_t dataStart = formatVersion >= 9 ? (uint64_t(headerSize) + block.size() + 15) & ~uint64_t(15) : headerSize;
    // Below 9 there is no padding: 20 + block + data.
    const uint64_t total = formatVersion >= 9 ? dataStart + objectDataSize : uint64_t(headerSize) + block.size() + objectDataSize;
    if (total >= kSerializedFileWriterMaxSize)
        return false;

    SerializedFileHeader header;
    header.metadataSize = uint32_t(block.size());
    header.fileSize = uint32_t(total);
    header.formatVersion = formatVersion;
    header.byteOrder = byteOrder;
    // Below 9 the header's data offset is written as zero.
    header.dataOffset = formatVersion >= 9 ? uint32_t(dataStart) : 0;

    // Zero-filling supplies the padding bytes between block and data.
    file.resize_initialized(size_t(total), 0);
    // If the resize did not reach the full size, the function returns false without writing
    // anything.
    if (file.size() != total)
        return false;
    WriteSerializedFileHeader(header, file.data());
    // Below 9 the block goes after the object data, at 20 + objectDataSize.
    uint8_t* blockDestination = file.data() + (formatVersion >= 9 ? headerSize : headerSize + objectDataSize);
    uint8_t* dataDestination = file.data() + size_t(dataStart);
    if (!block.empty())
        memcpy(blockDestination, block.data(), block.size());
    if (objectDataSize != 0)
        memcpy(dataDestination, objectData, objectDataSize);
    return true;
}

bool WriteSerializedFile(const SerializedFileMetadata& metadata, uint32_t formatVersion, const uint8_t* objectData, size_t objectDataSize,
    dynamic_array<uint8_t>& file)
{
    // The intermediate block is local and is released when the function returns.
    dynamic_array<uint8_t> block(kMemSerialization);
    if (!WriteSerializedFileMetadata(metadata, formatVersion, block))
    {
        // A metadata failure also empties the caller's file, so a false result never leaves stale
        // output from an earlier call.
        file.clear();
        return false;
    }
    return WriteSerializedFileLayout(formatVersion, metadata.byteOrder, block, objectData, objectDataSize, file);
}
