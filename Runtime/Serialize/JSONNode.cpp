/*
 * Implements the JSON pool's block source over the temporary label and the JSONValue helpers,
 * which forward to RapidJSON except GetDouble.
 */
#include "Runtime/Serialize/JSONNode.h"

void* JSONTempAllocator::Malloc(size_t size)
{
    // A zero-size request answers null instead of allocating.
    if (size == 0)
        return nullptr;
    return MallocWithLabel(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void* JSONTempAllocator::Realloc(void* block, size_t, size_t newSize)
{
    // A zero new size frees and answers null; a null block becomes a plain Malloc; the old size is
    // unused.
    if (newSize == 0)
    {
        Free(block);
        return nullptr;
    }
    if (block == nullptr)
        return Malloc(newSize);
    return ReallocWithLabel(block, newSize, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void JSONTempAllocator::Free(void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, kMemTempAlloc);
}

void JSONValue::SetString(JSONNode& value, const char* text, size_t length, JSONPoolAllocator& allocator)
{
    value.SetString(text, rapidjson::SizeType(length), allocator);
}

double JSONValue::GetDouble(const JSONNode& value)
{
    // Double is tested first, then the integer forms widened: a stored 5 answers 5.0; a value that
    // is not a number answers 0.0.
    if (value.IsDouble())
        return value.GetDouble();
    if (value.IsInt())
        return double(value.GetInt());
    if (value.IsUint())
        return double(value.GetUint());
    if (value.IsInt64())
        return double(value.GetInt64());
    if (value.IsUint64())
        return double(value.GetUint64());
    return 0.0;
}

void JSONValue::AddMember(JSONNode& object, JSONNode& name, JSONNode& value, JSONPoolAllocator& allocator)
{
    object.AddMember(name, value, allocator);
}
