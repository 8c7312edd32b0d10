// fuzz-serializedfile: arbitrary bytes as a serialized asset file. Each input
// goes through the header rules, the metadata parser of its version (type
// trees included) and a walk over every tree read; a file that parses is
// written again by the engine's writer and must parse to the same records.
//
// Seeds that the writer makes (every layout family, both byte orders, with
// and without type trees) go to "<executable>-corpus", which is added as a
// seed folder whenever no single input file is being run.
// Allocation caps apply unless given: -rss_limit_mb=2048 -malloc_limit_mb=1024.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Navigation scans siblings linearly; the walk stays bounded per tree.
const size_t kFuzzSerializedFileWalkedNodes = 256;

// Builds a tree whose root, node 0, gets the given class name as its type and "Base" as its name,
// with two children added under it: a "string" named m_Name of variable size (-1) carrying the
// align flag, and a 4-byte "int" named m_Count. m_Index numbers the nodes 0, 1 and 2 in that
// order, and the caller stores the returned tree in a type entry.
TypeTree* FuzzSerializedFileMakeTree(const char* className)
{
    TypeTree* tree = MIRUX_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    const uint32_t type = tree->InternString(className);
    const uint32_t name = tree->InternString("Base");
    // Holds the indices that AddChildNode returns, so each child is reached through Nodes() by
    // index.
    const size_t names[2] = { tree->AddChildNode(0), tree->AddChildNode(0) };
    const char* const fieldNames[2] = { "m_Name", "m_Count" };
    for (int i = 0; i < 2; i++)
    {
        TypeTreeNode& node = tree->Nodes()[names[i]];
        node.m_TypeStrOffset = tree->InternString(i == 0 ? "string" : "int");
        node.m_NameStrOffset = tree->InternString(fieldNames[i]);
        node.m_ByteSize = i == 0 ? -1 : 4;
        node.m_Index = i + 1;
        node.m_MetaFlag = i == 0 ? kAlignBytesFlag : 0;
    }
    TypeTreeNode& root = tree->Nodes()[0];
    root.m_TypeStrOffset = type;
    root.m_NameStrOffset = name;
    root.m_Index = 0;
    return tree;
}

// Writes one seed: two types, three objects, one external and, from version 11 on, one script
// type, all passed to the engine's writer for the given version and byte order.
void FuzzSerializedFileWriteSeed(const std::string& folder, uint32_t version, uint8_t byteOrder, bool withTrees)
{
    SerializedFileMetadata metadata;
    metadata.byteOrder = byteOrder;
    // Below version 13 trees are always present, so withTrees=false only changes anything from 13
    // up, which is why the tree-less seeds use versions 17 and 15.
    metadata.hasTypeTrees = withTrees || version < 13;
    metadata.engineVersion = "2017.2.0f3";
    const int32_t classIDs[2] = { 1, int32_t(kSerializedFileMonoBehaviourClassID) };
    metadata.types.resize(2);
    for (int i = 0; i < 2; i++)
    {
        metadata.types[i].classID = classIDs[i];
        // A different first hash byte for each type (1 and 2) keeps the two entries apart.
        metadata.types[i].typeHash.bytes[0] = uint8_t(i + 1);
        // Only the second type, and only from version 17, points at script type 0.
        metadata.types[i].scriptTypeIndex = version >= 17 && i == 1 ? 0 : -1;
        if (metadata.hasTypeTrees)
            metadata.types[i].typeTree = FuzzSerializedFileMakeTree(i == 0 ? "GameObject" : "MonoBehaviour");
    }
    // Below version 9 object offsets are counted from the file start past the header; from 9 they
    // start at 0. At version 9 the objects sit at 0, 12 and 24, each 9 bytes, so the last ends at
    // 33, inside the 36 data bytes.
    const uint32_t base = version >= 9 ? 0 : kSerializedFileHeaderSize;
    for (int i = 0; i < 3; i++)
    {
        SerializedFileObjectEntry object;
        object.localIdentifier = i + 1;
        object.byteStart = base + 12 * uint32_t(i);
        object.byteSize = 9;
        const int type = i == 1 ? 1 : 0;
        // From version 16 typeID is the index into types; before that it is the class ID. Example:
        // version 16, i=1 gives typeID 1, classID -1 and scriptTypeIndex 0; version 12, i=1 gives
        // typeID and classID both equal to the second class ID.
        object.typeID = version >= 16 ? uint32_t(type) : uint32_t(classIDs[type]);
        object.classID = version <= 15 ? classIDs[type] : -1;
        object.scriptTypeIndex = version >= 11 && version <= 16 && type == 1 ? 0 : -1;
        metadata.objects.push_back(object);
    }
    if (version >= 11)
        metadata.scriptTypes.push_back(SerializedFileScriptTypeReference{1, 11500});
    SerializedFileExternalReference external;
    external.guid = MiruxGUID{{0, 0, 14, 0}};
    external.pathName = "library/mirux default resources";
    metadata.externals.push_back(external);

    // 36 bytes valued 0 to 35 cover three 12-byte slots.
    uint8_t objectData[36];
    for (size_t i = 0; i < sizeof(objectData); i++)
        objectData[i] = uint8_t(i);
    dynamic_array<uint8_t> file(kMemSerialization);
    // A version the writer refuses simply gets no seed.
    if (!WriteSerializedFile(metadata, version, objectData, sizeof(objectData), file))
        return;
    char name[64];
    // The name starts with "/", so folder is given without a trailing slash; for example
    // "/seed-v17-le-notrees" fits easily in 64 chars.
    snprintf(name, sizeof(name), "/seed-v%u-%s%s", version, byteOrder == kSerializedFileBigEndian ? "be" : "le", withTrees ? "" : "-notrees");
    FILE* out = fopen((folder + name).c_str(), "wb");
    if (out == nullptr)
        return;
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
}

// 16 versions in two byte orders plus two tree-less files make 34 seeds when the writer accepts
// all of them.
void FuzzSerializedFileWriteSeeds(const std::string& folder)
{
    const uint32_t versions[] = { 0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 };
    for (uint32_t version : versions)
    {
        FuzzSerializedFileWriteSeed(folder, version, kSerializedFileLittleEndian, true);
        FuzzSerializedFileWriteSeed(folder, version, kSerializedFileBigEndian, true);
    }
    FuzzSerializedFileWriteSeed(folder, 17, kSerializedFileLittleEndian, false);
    FuzzSerializedFileWriteSeed(folder, 15, kSerializedFileBigEndian, false);
}

// Visits nodes by index up to min(size, 256): 1000 nodes give 256 visits, 3 give 3. Each visit
// reads both strings and steps to the first child, next sibling and parent, so navigation runs
// over fuzzed node data.
void FuzzSerializedFileWalkTree(const TypeTree& tree)
{
    const size_t count = tree.Nodes().size() < kFuzzSerializedFileWalkedNodes ? tree.Nodes().size() : kFuzzSerializedFileWalkedNodes;
    size_t sum = 0;
    for (size_t i = 0; i < count; i++)
    {
        const TypeTreeIterator node(&tree, i);
        sum += strlen(node.Name()) + strlen(node.Type());
        sum += node.FirstChild().IsNull() + node.Next().IsNull() + node.Parent().IsNull();
    }
    // Keeps the walk from being optimised away.
    if (sum == size_t(-1))
        __builtin_trap();
}

// Compares what a rewrite must keep. Header fields and all four counts come first, then types,
// objects, script types and externals pairwise at the same index. Type trees are compared only by
// presence and node count, not by content.
bool FuzzSerializedFileSameRecords(const SerializedFileMetadata& a, const SerializedFileMetadata& b)
{
    if (a.engineVersion != b.engineVersion || a.targetPlatform != b.targetPlatform || a.hasTypeTrees != b.hasTypeTrees || a.byteOrder != b.byteOrder
        || a.types.size() != b.types.size() || a.objects.size() != b.objects.size() || a.scriptTypes.size() != b.scriptTypes.size()
        || a.externals.size() != b.externals.size())
        return false;
    for (size_t i = 0; i < a.types.size(); i++)
    {
        const SerializedFileTypeEntry& x = a.types[i];
        const SerializedFileTypeEntry& y = b.types[i];
        if (x.classID != y.classID || x.isStripped != y.isStripped || x.scriptTypeIndex != y.scriptTypeIndex
            || memcmp(&x.scriptID, &y.scriptID, sizeof(x.scriptID)) != 0 || memcmp(&x.typeHash, &y.typeHash, sizeof(x.typeHash)) != 0
            || (x.typeTree == nullptr) != (y.typeTree == nullptr))
            return false;
        // y.typeTree is non-null here, because the presence check above matched.
        if (x.typeTree != nullptr && x.typeTree->Nodes().size() != y.typeTree->Nodes().size())
            return false;
    }
    for (size_t i = 0; i < a.objects.size(); i++)
    {
        const SerializedFileObjectEntry& x = a.objects[i];
        const SerializedFileObjectEntry& y = b.objects[i];
        if (x.localIdentifier != y.localIdentifier || x.byteStart != y.byteStart || x.byteSize != y.byteSize || x.typeID != y.typeID
            || x.typeIndex != y.typeIndex || x.classID != y.classID || x.scriptTypeIndex != y.scriptTypeIndex || x.isStripped != y.isStripped)
            return false;
    }
    for (size_t i = 0; i < a.scriptTypes.size(); i++)
    {
        if (a.scriptTypes[i].fileIndex != b.scriptTypes[i].fileIndex || a.scriptTypes[i].localIdentifier != b.scriptTypes[i].localIdentifier)
            return false;
    }
    for (size_t i = 0; i < a.externals.size(); i++)
    {
        if (memcmp(&a.externals[i].guid, &b.externals[i].guid, sizeof(MiruxGUID)) != 0 || a.externals[i].type != b.externals[i].type
            || a.externals[i].pathName != b.externals[i].pathName)
            return false;
    }
    return true;
}

// Files of version 9 and above are written again with the same object data
// area; the layout keeps every object inside it.
void FuzzSerializedFileRoundTrip(const SerializedFileHeader& header, const uint8_t* file, const SerializedFileMetadata& metadata, uint32_t options)
{
    if (header.formatVersion < 9)
        return;
    dynamic_array<uint8_t> rewritten(kMemSerialization);
    // The input's data area, from dataOffset to fileSize, is given to the writer as the object
    // data. A writer refusal of metadata its own parser accepted traps, so the fuzzer records it.
    if (!WriteSerializedFile(metadata, header.formatVersion, file + header.dataOffset, header.fileSize - header.dataOffset, rewritten))
        __builtin_trap();
    SerializedFileHeader again;
    SerializedFileRefusal refusal;
    // The rewritten header is read over the whole buffer from offset 0.
    if (ReadSerializedFileHeader(rewritten.data(), rewritten.size(), 0, rewritten.size(), again, refusal) != kSerializedFileOk)
        __builtin_trap();
    SerializedFileMetadata reparsed;
    // The same options as the first parse are used, so the engine version rule applies equally to
    // both parses.
    if (ParseSerializedFileMetadata(again, rewritten.data() + again.GetMetadataBlockStart(), again.metadataSize, options, reparsed, refusal) != kSerializedFileOk)
        __builtin_trap();
    if (!FuzzSerializedFileSameRecords(metadata, reparsed))
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, FuzzSerializedFileWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SerializedFileHeader header;
    SerializedFileRefusal refusal;
    // Inputs whose header is refused end here with no further work.
    if (ReadSerializedFileHeader(data, size, 0, size, header, refusal) != kSerializedFileOk)
        return 0;
    // The last byte picks whether the engine version rule applies.
    const uint32_t options = (data[size - 1] & 1) != 0 ? uint32_t(kIsBuiltinResourcesFile) : 0u;
    SerializedFileMetadata metadata;
    // The metadata block is located and sized from the header just read.
    if (ParseSerializedFileMetadata(header, data + header.GetMetadataBlockStart(), header.metadataSize, options, metadata, refusal) != kSerializedFileOk)
        return 0;
    // Type entries without a tree are skipped; every tree present is walked.
    for (const SerializedFileTypeEntry& type : metadata.types)
    {
        if (type.typeTree != nullptr)
            FuzzSerializedFileWalkTree(*type.typeTree);
    }
    FuzzSerializedFileRoundTrip(header, data, metadata, options);
    return 0;
}
