// Bit-packed vectors: quantised floats over a range (PackedBitVectorFloat),
// unsigned integers of a common bit length (PackedBitVectorInt) and unit
// quaternions in 32 bits each (PackedQuatVector). Compressed meshes and
// compressed rotation curves store their data in them.
//
// Bit layout, shared by all three: items follow one another with no gap, each
// from its least significant bit, bytes filled from their least significant
// bit; item i of a b-bit vector starts at bit i × b. Bits past the last item
// are zero.
//
// Stored data is never trusted: the unpackers decode only the items that both
// the item count and the bytes hold (and nothing for a bit size above 32),
// and return how many values they wrote; the rest of the destination is left
// as it was. A quaternion whose three stored components square to more than 1
// gets 0 for the left-out one.
//
// Threading: values; no shared state.
//
//   PackedBitVectorFloat packed;
//   const float values[] = { 0.0f, 0.5f, 1.0f };
//   packed.PackFloats(values, 1, sizeof(float), 3, 2, false);  // codes 0, 2, 3
//   float back[3];
//   packed.UnpackFloats(back, 1, sizeof(float), 0, -1);        // 0, 0.6667, 1
//
// Serialization: the Transfer templates use only the pass interface; all
// three forms have the stored type name "PackedBitVector".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class PackedBitVectorFloat
{
public:
    PackedBitVectorFloat() : m_NumItems(0), m_Range(0.0f), m_Start(0.0f), m_Data(kMemDefault), m_BitSize(0) {}

    static const char* GetTypeString() { return "PackedBitVector"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    // The first `components` floats of each of `chunks` chunks spaced
    // `strideBytes` apart. With `adaptive`, the bit size grows by
    // ⌈log2(range)⌉; the stored size is at most 24, and 0 when all values
    // are equal (then nothing but the start is kept).
    void PackFloats(const float* source, int components, int strideBytes, int chunks, int bitSize, bool adaptive);
    // From item `firstItem` on, `chunks` chunks (-1: as many as the vector
    // holds) of `components` floats, `strideBytes` apart in `destination`.
    size_t UnpackFloats(float* destination, int components, int strideBytes, int firstItem, int chunks) const;

    uint32_t m_NumItems;
    float m_Range;
    float m_Start;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize;
};

class PackedBitVectorInt
{
public:
    PackedBitVectorInt() : m_NumItems(0), m_Data(kMemDefault), m_BitSize(0) {}

    static const char* GetTypeString() { return "PackedBitVector"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    // The bit size is the bit length of the largest value (0 for all zeros).
    void PackInts(const uint32_t* values, size_t count);
    void PackInts(const uint16_t* values, size_t count);
    // Every item from the start, at most `maxItems`; the 16-bit form keeps
    // the low 16 bits.
    size_t UnpackInts(uint32_t* destination, size_t maxItems = SIZE_MAX) const;
    size_t UnpackInts(uint16_t* destination, size_t maxItems = SIZE_MAX) const;

    uint32_t m_NumItems;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize;
};

// Quaternions as four floats each, in x, y, z, w order (the layout of
// Quaternionf). Per item: a 3-bit code (bits 0-1 the index of the largest
// component, bit 2 its sign), then the other three in index order, the one
// after the largest (cyclically) in 9 bits and the two others in 10.
class PackedQuatVector
{
public:
    PackedQuatVector() : m_NumItems(0), m_Data(kMemDefault) {}

    static const char* GetTypeString() { return "PackedBitVector"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        // The stored layout marks the field itself as well as its array.
        transfer.Align();
    }

    void PackQuats(const float* xyzw, size_t count);
    // At most `maxItems` quaternions.
    size_t UnpackQuats(float* xyzw, size_t maxItems = SIZE_MAX) const;
    // How many quaternions the item count and the bytes both hold.
    size_t GetItemsHeld() const;

    uint32_t m_NumItems;
    dynamic_array<uint8_t> m_Data;
};
