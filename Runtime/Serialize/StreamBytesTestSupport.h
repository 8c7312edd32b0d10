// For tests: numbers at a byte offset of a written stream (platform order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Containers/DynamicArray.h"

template<class T>
T StreamValueAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    T value = T();
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template<class T>
void SetStreamValueAt(dynamic_array<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}
