// The serialization passes. Every serialized class writes one member
// template, Transfer, that visits its fields in declaration order; each pass
// gives the visit its meaning:
//   StreamWriter         writes the fields to a block-cached byte stream;
//   StreamReader         reads them back (SwappedStreamReader: other byte order);
//   PPtrRemapper         hands every object reference to a GenerateIDFunctor;
//   TypeTreeGenerator    describes the layout as a TypeTree;
//   SafeTypeTreeReader   reads data stored under a possibly older TypeTree.
//
//   template<class TransferFunction>
//   void Mesh::Transfer(TransferFunction& transfer)
//   {
//       Super::Transfer(transfer);
//       transfer.SetVersion(2);
//       TRANSFER(m_VertexCount);                       // "m_VertexCount", "int"
//       transfer.Transfer(m_Name, "m_Name");
//       transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
//       transfer.Align();
//   }
//
// Every pass derives from TransferBase (options and the meta-flag stack) and
// offers the same members: Transfer, TransferWithTypeString, TransferBasicData
// (numbers), TransferPPtr (object references), TransferSTLStyleArray
// (dynamic_array, std::vector, core::string), Align, SetVersion, the version
// queries and the Is... answers. SerializeTraits (SerializeTraits.h) decides
// which of them a field type uses.
//
// Threading: a pass object belongs to the one thread that runs it.
#pragma once

#include <cstdint>

// Option bits a pass is run with.
enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // Reading from, or writing to, a serialized file: object references are
    // stored as (file, local identifier) pairs.
    kReadWriteFromSerializedFile = 1 << 0,
    // Generation: nodes whose meta flags carry kIgnoreNodeIndexMask get no index.
    kDontAssignNodeIndices = 1 << 5,
    // Opening: presets the byte-swap flag; reading: the data is byte-swapped.
    kSwapEndianess = 1 << 9,
    // A type tree generated to compare the stored layout with the current one.
    kTypeTreeForLayoutComparison = 1 << 13,
    // An object copy through memory (cloning, CopySerializedObject).
    kIsObjectCopy = 1 << 14,
    // The persistent manager's read mode 1.
    kLoadPersistentManagerReadMode1 = 1 << 23,
    // The file being read is the built-in resources.
    kIsBuiltinResourcesFile = 1 << 24,
    // Stored forms a reader can rebuild from other fields are left out of
    // the layout (a compressed clip's compressed rotation curves).
    kLeaveOutRebuildableData = 1 << 25,
};

// Meta flags carried by the fields of a transfer (and stored in type trees).
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1 << 0,
    // A reference that ties a scene hierarchy together.
    kStrongPPtrMask = 1 << 6,
    // No node index when the generator's options carry kDontAssignNodeIndices.
    kIgnoreNodeIndexMask = 1 << 12,
    // Pad the stream to a multiple of 4 after this field.
    kAlignBytesFlag = 1 << 14,
    // Some descendant carries kAlignBytesFlag.
    kAnyChildUsesAlignBytesFlag = 1 << 15,
    kTransferUsingFlowMappingStyle = 1 << 21,
};

inline TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

class TransferBase
{
public:
    enum { kMetaFlagStackCapacity = 64 };

    explicit TransferBase(uint32_t options = 0) : m_Options(options), m_MetaFlagDepth(0) { m_MetaFlagStack[0] = 0; }

    uint32_t GetFlags() const { return m_Options; }
    void SetFlags(uint32_t options) { m_Options = options; }
    bool NeedsInstanceIDRemapping() const { return (m_Options & kReadWriteFromSerializedFile) != 0; }
    bool ConvertEndianess() const { return (m_Options & kSwapEndianess) != 0; }
    bool IsObjectCopy() const { return (m_Options & kIsObjectCopy) != 0; }

    // Pushes (flags OR the current meta flags); the current flags become it.
    // The depth follows the nesting of transfer code, never of data, so the
    // fixed stack is ample; past it the flags are merged into the top (a
    // superset), which keeps push and pop paired.
    void PushMetaFlag(uint32_t flags)
    {
        uint32_t combined = flags | m_MetaFlagStack[m_MetaFlagDepth];
        if (m_MetaFlagDepth + 1 < kMetaFlagStackCapacity)
            ++m_MetaFlagDepth;
        else
            ++m_MetaFlagOverflow;
        m_MetaFlagStack[m_MetaFlagDepth] = combined;
    }
    void PopMetaFlag()
    {
        if (m_MetaFlagOverflow > 0)
            --m_MetaFlagOverflow;
        else if (m_MetaFlagDepth > 0)
            --m_MetaFlagDepth;
    }
    uint32_t GetMetaFlags() const { return m_MetaFlagStack[m_MetaFlagDepth]; }

private:
    uint32_t m_Options;
    int32_t m_MetaFlagDepth;
    int32_t m_MetaFlagOverflow = 0;
    uint32_t m_MetaFlagStack[kMetaFlagStackCapacity];
};

// TRANSFER(m_Field) transfers a member under its own name.
#define TRANSFER(x) transfer.Transfer(x, #x)
