/*
 * Packing goes through one writer that ORs bits into a buffer its caller has already sized and
 * zeroed. Unpacking goes through one reader that pulls any run of up to 32 bits out of the few
 * bytes it spans. Floats are scanned for their minimum and maximum before being mapped onto 2^bits
 * − 1 evenly spaced codes, integers take the width of their largest value, and quaternions take a
 * fixed 32 bits. Each unpacker first asks PackedBitItemsHeld how many items both the count and the
 * byte length supply, and decodes only those.
 */
#include "Runtime/Utilities/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Appends items to a zeroed byte array, least significant bit first.
class PackedBitWriter
{
public:
    explicit PackedBitWriter(uint8_t* data) : m_Data(data), m_BitPosition(0) {}

    // Only set bits are written, so the buffer must start zeroed; bits of value above `bits` are
    // ignored. Writing 2 in 2 bits at position 2 sets bit 3 of byte 0, giving 0x08.
    void Write(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++m_BitPosition)
        {
            if ((value >> i) & 1u)
                m_Data[m_BitPosition >> 3] |= uint8_t(1u << (m_BitPosition & 7));
        }
    }

private:
    uint8_t* m_Data;
    size_t m_BitPosition;
};

// The `bits` bits (at most 32) at `bitPosition`; the caller has checked
// that they lie inside the data.
uint32_t PackedBitRead(const uint8_t* data, size_t bitPosition, int bits)
{
    if (bits == 0)
        return 0;
    const size_t first = bitPosition >> 3;
    const int shift = int(bitPosition & 7);
    // At bit 10 with 9 bits, first = 1, shift = 2 and bytes = (2 + 9 + 7) / 8 = 2. The widest
    // case, shift 7 with 32 bits, gathers 5 bytes, which still fits the 64-bit accumulator.
    const int bytes = (shift + bits + 7) / 8;
    uint64_t gathered = 0;
    for (int i = 0; i < bytes; ++i)
        gathered |= uint64_t(data[first + i]) << (8 * i);
    // Built in 64 bits so that bits = 32 gives 0xFFFFFFFF without a full-width 32-bit shift.
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    return uint32_t((gathered >> shift) & mask);
}

// How many of `items` b-bit items starting at item `firstItem` the bytes hold.
size_t PackedBitItemsHeld(size_t byteCount, size_t firstItem, size_t items, int bits)
{
    if (bits == 0)
        return items;
    const size_t totalBits = byteCount * 8;
    const size_t firstBit = firstItem * size_t(bits);
    if (firstBit >= totalBits)
        return 0;
    // Counts whole items left after firstBit: 2 bytes of 3-bit items from item 0 hold 16 / 3 = 5.
    return std::min(items, (totalBits - firstBit) / size_t(bits));
}

int PackedBitLength(uint32_t value)
{
    int bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

template<class T>
void PackedBitPackInts(PackedBitVectorInt& vector, const T* values, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, uint32_t(values[i]));
    const int bits = PackedBitLength(largest);
    vector.m_NumItems = uint32_t(count);
    vector.m_BitSize = uint8_t(bits);
    // {0, 1, 5} take 3 bits each, so 9 bits round up to 2 bytes; all zeros or no values give bit
    // size 0 and no bytes.
    vector.m_Data.resize_initialized((count * size_t(bits) + 7) / 8, 0);
    PackedBitWriter writer(vector.m_Data.data());
    for (size_t i = 0; i < count; ++i)
        writer.Write(uint32_t(values[i]), bits);
}

template<class T>
size_t PackedBitUnpackInts(const PackedBitVectorInt& vector, T* destination, size_t maxItems)
{
    const int bits = vector.m_BitSize;
    // m_BitSize comes from stored data and can reach 255; a width the 32-bit reader cannot return
    // decodes nothing.
    if (bits > 32)
        return 0;
    const size_t held = PackedBitItemsHeld(vector.m_Data.size(), 0, std::min<size_t>(maxItems, vector.m_NumItems), bits);
    for (size_t i = 0; i < held; ++i)
        destination[i] = T(PackedBitRead(vector.m_Data.data(), i * size_t(bits), bits));
    return held;
}

// 3 + 9 + 10 + 10 = 32, so each quaternion fills exactly four bytes.
const int kPackedQuatLargestBits = 9;
const int kPackedQuatOtherBits = 10;
}

void PackedBitVectorFloat::PackFloats(const float* source, int components, int strideBytes, int chunks, int bitSize, bool adaptive)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source);
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        const float* values = reinterpret_cast<const float*>(bytes + size_t(chunk) * size_t(strideBytes));
        for (int c = 0; c < components; ++c)
        {
            if (values[c] < minimum)
                minimum = values[c];
            if (values[c] > maximum)
                maximum = values[c];
        }
    }
    const size_t count = components > 0 && chunks > 0 ? size_t(components) * size_t(chunks) : 0;
    if (count == 0)
    {
        // Nothing packed: keep the record finite rather than storing the
        // infinities the search started from.
        m_NumItems = 0;
        m_Range = 0.0f;
        m_Start = 0.0f;
        m_BitSize = 0;
        m_Data.clear();
        return;
    }

    const float range = maximum - minimum;
    // The size follows the range's magnitude: 16 bits over a range of 300 becomes 16 + ⌈8.23⌉ =
    // 25, which the next line clamps to 24. A range under 1 has a negative log2 and shrinks the
    // size, and the clamp keeps it from going below 0.
    if (range > 0.0f && adaptive)
        bitSize += int(std::ceil(std::log2(range)));
    const int bits = minimum == maximum ? 0 : std::max(0, std::min(bitSize, 24));

    m_NumItems = uint32_t(count);
    m_Range = range;
    m_Start = minimum;
    m_BitSize = uint8_t(bits);
    // With 0 bits, m_Data ends up empty and the unpacker returns m_Start for every item.
    m_Data.resize_initialized((size_t(bits) * count + 7) / 8, 0);
    if (bits == 0)
        return;

    const float inverseRange = range > 0.0f ? 1.0f / range : 0.0f;
    const uint32_t largestCode = (1u << bits) - 1u;
    const float codeScale = float(largestCode);
    PackedBitWriter writer(m_Data.data());
    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        const float* values = reinterpret_cast<const float*>(bytes + size_t(chunk) * size_t(strideBytes));
        for (int c = 0; c < components; ++c)
        {
            // t is clamped to [0, 1] and rounded to the nearest code. With 2 bits over range 1,
            // 0.5 gives 3 × 0.5 + 0.5 = 2.0, code 2, and 1.0 gives 3.5, code 3.
            const float t = std::min(1.0f, std::max(0.0f, (values[c] - m_Start) * inverseRange));
            const uint32_t code = std::min(largestCode, uint32_t(codeScale * t + 0.5f));
            writer.Write(code, bits);
        }
    }
}

size_t PackedBitVectorFloat::UnpackFloats(float* destination, int components, int strideBytes, int firstItem, int chunks) const
{
    const int bits = m_BitSize;
    // A width the reader cannot return, no components, or a negative start writes nothing and
    // returns 0.
    if (bits > 32 || components <= 0 || firstItem < 0)
        return 0;
    if (chunks < 0)
        chunks = int(m_NumItems / uint32_t(components));
    const size_t wanted = size_t(chunks) * size_t(components);
    const size_t inVector = size_t(firstItem) < m_NumItems ? std::min<size_t>(wanted, m_NumItems - size_t(firstItem)) : 0;
    const size_t held = PackedBitItemsHeld(m_Data.size(), size_t(firstItem), inVector, bits);

    // Codes step by range / (2^bits − 1), so code 2 of 2 bits over range 1 gives 2/3. With 0 bits
    // every read code is 0, so every item comes back as m_Start.
    const double scale = bits == 0 ? double(m_Range) : double(m_Range) / double((uint64_t(1) << bits) - 1);
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    size_t bitPosition = size_t(firstItem) * size_t(bits);
    for (size_t item = 0; item < held; ++item, bitPosition += size_t(bits))
    {
        const size_t chunk = item / size_t(components);
        const size_t component = item % size_t(components);
        const uint32_t code = PackedBitRead(m_Data.data(), bitPosition, bits);
        const float value = float(scale * double(code) + double(m_Start));
        std::memcpy(out + chunk * size_t(strideBytes) + component * sizeof(float), &value, sizeof(float));
    }
    return held;
}

void PackedBitVectorInt::PackInts(const uint32_t* values, size_t count)
{
    PackedBitPackInts(*this, values, count);
}

void PackedBitVectorInt::PackInts(const uint16_t* values, size_t count)
{
    PackedBitPackInts(*this, values, count);
}

size_t PackedBitVectorInt::UnpackInts(uint32_t* destination, size_t maxItems) const
{
    return PackedBitUnpackInts(*this, destination, maxItems);
}

size_t PackedBitVectorInt::UnpackInts(uint16_t* destination, size_t maxItems) const
{
    return PackedBitUnpackInts(*this, destination, maxItems);
}

void PackedQuatVector::PackQuats(const float* xyzw, size_t count)
{
    m_NumItems = uint32_t(count);
    m_Data.resize_initialized(count * 4, 0);
    PackedBitWriter writer(m_Data.data());
    for (size_t i = 0; i < count; ++i)
    {
        const float* q = xyzw + i * 4;
        int largest = 0;
        for (int c = 1; c < 4; ++c)
        {
            // Strict > keeps the earlier index on a tie, so x wins over an equally large z.
            if (std::fabs(q[c]) > std::fabs(q[largest]))
                largest = c;
        }
        // The reader rebuilds only the magnitude of the left-out component, so its sign must be
        // kept in bit 2.
        writer.Write(uint32_t(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            // The width depends on where c stands after the left-out index, so the reader must
            // walk the components in the same order to know each width.
            const int bits = c == (largest + 1) % 4 ? kPackedQuatLargestBits : kPackedQuatOtherBits;
            const float t = std::min(1.0f, std::max(0.0f, (q[c] + 1.0f) * 0.5f));
            // Maps [-1, 1] onto 0 .. 2^bits − 1 by truncation: 0 in 10 bits gives 1023 × 0.5 =
            // 511.5, stored as 511.
            writer.Write(uint32_t(float((1u << bits) - 1u) * t), bits);
        }
    }
}

size_t PackedQuatVector::GetItemsHeld() const
{
    // At 32 bits per item, 16 bytes hold 4 quaternions whatever m_NumItems claims.
    return PackedBitItemsHeld(m_Data.size(), 0, m_NumItems, 32);
}

size_t PackedQuatVector::UnpackQuats(float* xyzw, size_t maxItems) const
{
    const size_t held = std::min(maxItems, GetItemsHeld());
    size_t bitPosition = 0;
    for (size_t i = 0; i < held; ++i)
    {
        float* q = xyzw + i * 4;
        const uint32_t code = PackedBitRead(m_Data.data(), bitPosition, 3);
        bitPosition += 3;
        const int largest = int(code & 3u);
        double squares = 0.0;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int bits = c == (largest + 1) % 4 ? kPackedQuatLargestBits : kPackedQuatOtherBits;
            const uint32_t stored = PackedBitRead(m_Data.data(), bitPosition, bits);
            bitPosition += size_t(bits);
            // Inverts the packer's mapping: 511 of 9 bits gives 1.0, and 0 gives −1.0.
            q[c] = float(double(stored) / (double((1u << bits) - 1u) * 0.5) - 1.0);
            squares += double(q[c]) * double(q[c]);
        }
        // The left-out component is whatever brings the norm to 1; the test keeps the square root
        // off a negative argument.
        const float left = squares < 1.0 ? float(std::sqrt(1.0 - squares)) : 0.0f;
        q[largest] = (code & 4u) != 0 ? -left : left;
    }
    return held;
}
