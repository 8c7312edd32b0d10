// The player's reader of one serialized asset file: opens it, checks it,
// answers which objects it holds and of which class, and fills freshly made
// objects from the file's bytes. The byte layout and its rules are parsed by
// SerializedFileFormat.h; this reader adds the engine's side: class records
// from the type registry, the per-object type fix-ups of old versions, the
// class remapping table, the refusal messages, and the choice per object
// between the plain stream read (stored layout equals the class's current
// one) and the type-tree-checked read.
//
// Every number of a file is outside input: an index into a table must name
// an entry, the object table must be sorted by local identifier, and a
// refused file answers -1 with an error that names it; a bad file never
// crashes the reader or makes it read outside the file.
//
// Threading: the reference count changes atomically and the last Release
// may run on any thread. Opening, queries and object reads of one reader are
// serialised by its owner (the persistent manager, under its main mutex);
// different readers may read on different threads at once. The file cache
// reads through the asynchronous read manager, which must exist.
//
// Limits: files of 4 GiB or more are refused (result 2); at most 32,767
// script type references (the indexes are 16-bit).
//
//   SerializedFile* file = MIRUX_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
//   SerializedFileResourceImages images;                       // none
//   if (file->InitializeRead(path, images, 7168, false, 0, 0, SerializedFile::kWholeFile) != 0)
//   {
//       file->Release();
//       return;
//   }
//   const Type* type = file->GetTypeOfObject(localIdentifier);
//   Object* object = ... produced from type ...;
//   const TypeTree* storedTree = nullptr;
//   bool readWithTypeTree = false;
//   file->ReadObject(localIdentifier, 0, true, &storedTree, &readWithTypeTree, *object);
//   file->Release();
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Utilities/Hash128.h"

class FileCacherRead;
class Object;
class ResourceImage;
class Type;
class TypeTree;

// The resource images that belong to a file: "resG" (0), "res" (1) and a
// third slot that stays empty. Each is made with MIRUX_NEW(ResourceImage,
// kMemFile) or null; InitializeRead takes them over whatever it answers.
struct SerializedFileResourceImages
{
    enum { kSlotCount = 3 };
    ResourceImage* images[kSlotCount] = {nullptr, nullptr, nullptr};
};

// Answers the full class name of a script component's loaded script, for the
// mismatch message; installed by the scripting layer (none until then, and
// then every script reads as "unknown or not yet loaded").
typedef bool (*MismatchedScriptNameQuery)(Object& object, core::string& fullClassName);
void SetMismatchedScriptNameQuery(MismatchedScriptNameQuery query);

// Logs the error for an object whose transfer consumed `bytesRead` bytes of
// the `expectedSize` it has in its file; `type` is its class (null for none).
void ReportMismatchedSerialization(const Type* type, int32_t expectedSize, int32_t bytesRead, Object& object);

class SerializedFile
{
public:
    // InitializeRead's available size for "the whole file".
    static constexpr uint64_t kWholeFile = 0xFFFFFFFFu;

    // InitializeRead's results.
    enum
    {
        kOpened = 0,
        kFormatTooNew = 1,
        kFileTooLarge = 2,
        kInvalid = -1,
    };

    // Layout states of a type entry.
    enum
    {
        kLayoutNotCompared = -1,
        kLayoutEqual = 0,
        kLayoutDiffers = 1,
    };

    // One serialized type: the file's entries in file order, then the ones
    // the reader adds.
    struct SerializedType
    {
        // Null for none.
        const Type* type = nullptr;
        Hash128 scriptID;
        Hash128 typeHash;
        uint8_t isStrippedType = 0;
        // Clear: never compared with the current class, always read checked.
        uint8_t enableTypeTreeCompare = 1;
        int16_t scriptTypeIndex = -1;
        // Owned (label kMemTypeTree); null for none.
        TypeTree* typeTree = nullptr;
        int32_t layoutState = kLayoutNotCompared;
    };

    // One object, sorted by local identifier.
    struct ObjectInfo
    {
        int64_t localIdentifier = 0;
        // Counted from the serialized file's first byte (data offset added).
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
        // Position of its entry in the serialized types.
        uint32_t typeIndex = 0;
    };

    typedef std::vector<SerializedFileExternalReference, stl_allocator<SerializedFileExternalReference, kMemSerialization> > ExternalReferences;

    // `label` is the label of the reader's arrays and of the objects read
    // from it; the reader itself must be made under the same label.
    explicit SerializedFile(MemLabelIdentifier label = kMemSerialization);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at `path`: the serialized file begins at startOffset and
    // `availableSize` bytes of the underlying file count (kWholeFile: its
    // length). 0 opened, 1 format too new (not logged here), 2 file of 4 GiB
    // or more, -1 invalid. On any non-zero result the opener releases it.
    int InitializeRead(const core::string& path, const SerializedFileResourceImages& resourceImages, uint64_t cacheBlockSize,
        bool cacheReadAhead, uint32_t options, uint64_t startOffset, uint64_t availableSize);

    // Drops one reference; the last one frees the reader and all it owns.
    void Release();

    bool IsAvailable(int64_t localIdentifier) const;
    // The class of the object's entry; null when absent or of no class.
    const Type* GetTypeOfObject(int64_t localIdentifier) const;
    // Reserves the object count, then appends, in table order, every object
    // whose class can be produced (has a factory).
    void GetAllLocalIdentifiers(dynamic_array<int64_t>& localIdentifiers) const;
    // 0 for a file without objects.
    int64_t GetHighestLocalIdentifier() const;
    // False when absent; the script reference is (-1, 0) when the object's
    // entry names none; the label is the reader's.
    bool GetObjectInfo(int64_t localIdentifier, const Type*& type, SerializedFileScriptTypeReference& scriptReference,
        MemLabelIdentifier& label) const;

    // Fills `object` from the object's bytes; an absent identifier changes
    // nothing but clearing *readWithTypeTree. readMode 1 reads with the
    // persistent manager's read mode 1. *storedTree receives the entry's
    // stored tree (null for none), *readWithTypeTree whether the checked
    // read ran against it. Objects of a big-endian file that need no stored
    // tree are read swapped against the class's current layout. A read that
    // runs past the object's bytes stops there (the rest reads as zeros) and
    // counts as one byte more than the object holds.
    void ReadObject(int64_t localIdentifier, int32_t readMode, bool isPersistent, const TypeTree** storedTree, bool* readWithTypeTree,
        Object& object);

    // The entry of (type, stripped, script index), appended when there is
    // none; a template entry (-1 for none) lends its stored tree and hash.
    // -1 when the entry cannot be allocated.
    int32_t FindOrAddType(const Type* type, bool isStripped, int16_t scriptTypeIndex, int32_t templateIndex);

    void AddExternalRef(const SerializedFileExternalReference& reference);

    const ExternalReferences& GetExternalRefs() const { return m_Externals; }
    const dynamic_array<SerializedFileScriptTypeReference>& GetScriptTypeReferences() const { return m_ScriptTypes; }
    const dynamic_array<ObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const core::string& GetPathName() const { return m_Path; }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    uint32_t GetOptions() const { return m_Options; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    bool IsSwapped() const { return m_IsSwapped; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    ResourceImage* GetResourceImage(int slot) const;

private:
    ~SerializedFile();

    int ReadHeaderAndMetadata();
    void ReportRefusal(const SerializedFileRefusal& refusal);
    bool TakeOverMetadata(SerializedFileMetadata& metadata);
    bool FixUpOldObjectTypes(const SerializedFileMetadata& metadata);
    // objectStart counts from the serialized file's first byte.
    bool ExtractScriptReference(const SerializedFileObjectEntry& entry, uint32_t objectStart, int32_t typeIndex, int16_t& scriptTypeIndex);
    bool RemapClasses();
    const ObjectInfo* FindObject(int64_t localIdentifier) const;
    int32_t GetClassIDOfType(int32_t typeIndex) const;

    MemLabelIdentifier m_MemLabel;
    dynamic_array<SerializedType> m_Types;
    dynamic_array<ObjectInfo> m_Objects;
    dynamic_array<SerializedFileScriptTypeReference> m_ScriptTypes;
    ExternalReferences m_Externals;
    core::string m_Path;
    uint64_t m_StartOffset;
    uint64_t m_AvailableSize;
    uint32_t m_Options;
    uint32_t m_FormatVersion;
    int32_t m_TargetPlatform;
    bool m_IsSwapped;
    bool m_HasTypeTrees;
    FileCacherRead* m_Reader;
    ResourceImage* m_ResourceImages[SerializedFileResourceImages::kSlotCount];
    std::atomic<int32_t> m_RefCount;
};
