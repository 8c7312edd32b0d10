/*
 * Builds a hash table over the fixed block of common texts, so that any text can be mapped to its
 * one shared copy in that block. The constructor walks the block text by text, hashes each text
 * with 32-bit FNV-1a and files a pointer into the block, never a copy, in one of kBucketCount
 * buckets. Find returns pointers already inside the block at once and hashes any other text to a
 * single bucket. The registered initialise and cleanup hooks call Create and Destroy, and only
 * between those two calls can Find match texts from outside the block.
 */
#include "Runtime/BaseClasses/CommonStringTable.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

// Offsets into this block are stored in serialized type trees: never reorder.
const char CommonStringBuffer[kCommonStringBufferSize] =
    "AABB\0" "AnimationClip\0" "AnimationCurve\0" "AnimationState\0" "Array\0" "Base\0" "BitField\0"
    "bitset\0" "bool\0" "char\0" "ColorRGBA\0" "Component\0" "data\0" "deque\0" "double\0" "dynamic_array\0"
    "FastPropertyName\0" "first\0" "float\0" "Font\0" "GameObject\0" "Generic Mono\0" "GradientNEW\0"
    "GUID\0" "GUIStyle\0" "int\0" "list\0" "long long\0" "map\0" "Matrix4x4f\0" "MdFour\0" "MonoBehaviour\0"
    "MonoScript\0" "m_ByteSize\0" "m_Curve\0" "m_EditorClassIdentifier\0" "m_EditorHideFlags\0" "m_Enabled\0"
    "m_ExtensionPtr\0" "m_GameObject\0" "m_Index\0" "m_IsArray\0" "m_IsStatic\0" "m_MetaFlag\0" "m_Name\0"
    "m_ObjectHideFlags\0" "m_PrefabInternal\0" "m_PrefabParentObject\0" "m_Script\0" "m_StaticEditorFlags\0"
    "m_Type\0" "m_Version\0" "Object\0" "pair\0" "PPtr<Component>\0" "PPtr<GameObject>\0" "PPtr<Material>\0"
    "PPtr<MonoBehaviour>\0" "PPtr<MonoScript>\0" "PPtr<Object>\0" "PPtr<Prefab>\0" "PPtr<Sprite>\0"
    "PPtr<TextAsset>\0" "PPtr<Texture>\0" "PPtr<Texture2D>\0" "PPtr<Transform>\0" "Prefab\0" "Quaternionf\0"
    "Rectf\0" "RectInt\0" "RectOffset\0" "second\0" "set\0" "short\0" "size\0" "SInt16\0" "SInt32\0"
    "SInt64\0" "SInt8\0" "staticvector\0" "string\0" "TextAsset\0" "TextMesh\0" "Texture\0" "Texture2D\0"
    "Transform\0" "TypelessData\0" "UInt16\0" "UInt32\0" "UInt64\0" "UInt8\0" "unsigned int\0"
    "unsigned long long\0" "unsigned short\0" "vector\0" "Vector2f\0" "Vector3f\0" "Vector4f\0"
    "m_ScriptingClassIdentifier\0" "Gradient\0" "Type*\0" "int2_storage\0" "int3_storage\0" "BoundsInt\0";

namespace
{
// Null outside Create/Destroy; Find reads it to decide whether a text from outside the block can
// be matched at all.
CommonStringTable* s_CommonStringTable = nullptr;

void CreateCommonStringTable(void*)
{
    CommonStringTable::Create();
}

void DestroyCommonStringTable(void*)
{
    CommonStringTable::Destroy();
}

RegisterRuntimeInitializeAndCleanup s_CommonStringTableRegistration(&CreateCommonStringTable, &DestroyCommonStringTable, 0);
}

CommonStringTable::CommonStringTable()
    : m_Label(kMemString)
{
    // Each bucket is labelled before it reserves anything, so all of its storage is charged to
    // kMemString.
    for (size_t i = 0; i < kBucketCount; ++i)
        m_Buckets[i].set_memory_label(kMemString);

    // Counted first so that every bucket is allocated exactly to its size.
    size_t counts[kBucketCount] = {};
    // Each step skips the current text and its NUL and lands on the next text; the walk ends once
    // it passes the last byte of the block.
    for (const char* text = CommonStringBuffer; text < CommonStringBuffer + kCommonStringBufferSize; text += std::strlen(text) + 1)
        counts[Hash(text) % kBucketCount]++;
    for (size_t i = 0; i < kBucketCount; ++i)
        m_Buckets[i].reserve(counts[i]);
    // This pass uses the same walk and hash as the counting pass, so each bucket fills exactly to
    // what was reserved for it.
    for (const char* text = CommonStringBuffer; text < CommonStringBuffer + kCommonStringBufferSize; text += std::strlen(text) + 1)
    {
        const uint32_t hash = Hash(text);
        // The hash is stored beside the pointer so that Find can reject most entries without
        // calling strcmp.
        m_Buckets[hash % kBucketCount].push_back(Entry{hash, text});
    }
}

void CommonStringTable::Create()
{
    // A second Create keeps the existing table instead of building another.
    if (s_CommonStringTable == nullptr)
        s_CommonStringTable = MIRUX_NEW(CommonStringTable, kMemString)();
}

void CommonStringTable::Destroy()
{
    MIRUX_DELETE(s_CommonStringTable, kMemString);
    // Cleared so that Get and Find see no table after destruction.
    s_CommonStringTable = nullptr;
}

CommonStringTable* CommonStringTable::Get()
{
    return s_CommonStringTable;
}

uint32_t CommonStringTable::Hash(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    // Bytes are read as unsigned, so characters with the high bit set hash alike whatever the
    // signedness of char. For "a" the result is (0x811C9DC5 ^ 0x61) * 16777619 = 0xE40C292C, which
    // is 3826002220 and lands in bucket 0 because 3826002220 % 20 is 0.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

const char* CommonStringTable::Find(const char* text)
{
    // A pointer anywhere inside the block, even one into the middle of a text, is returned
    // unchanged without a look-up.
    if (text == nullptr || IsInBuffer(text))
        return text;
    const CommonStringTable* table = s_CommonStringTable;
    if (table == nullptr)
        return nullptr;
    const uint32_t hash = Hash(text);
    const dynamic_array<Entry>& bucket = table->m_Buckets[hash % kBucketCount];
    // An entry matches only on an equal hash and equal characters, and a miss scans just this one
    // bucket.
    for (size_t i = 0; i < bucket.size(); ++i)
    {
        if (bucket[i].hash == hash && std::strcmp(bucket[i].text, text) == 0)
            return bucket[i].text;
    }
    return nullptr;
}
