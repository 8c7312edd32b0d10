/*
 * Tests the self-relative pointer and OffsetPtrArrayTransfer by writing an Arrays record to bytes
 * with a stream writer and reading it back with a stream reader. Source arrays are filled straight
 * from a MotionAllocator, while reads reach it only through a TransferAllocatorScope, so each test
 * shows what a read does with and without one. Each array a test allocates is freed through that
 * allocator before the test ends.
 */
#include "Modules/Animation/motion/OffsetPtr.h"

#include <gtest/gtest.h>

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Two counted arrays in the order they are written and read; each count belongs to the OffsetPtr
// after it.
struct Arrays
{
    uint32_t indexCount = 0;
    OffsetPtr<uint32_t> indices;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        OffsetPtrArrayTransfer(transfer, indices, indexCount, "indices");
        OffsetPtrArrayTransfer(transfer, values, valueCount, "values");
    }
};

// Sets the array straight from the allocator, with no scope needed, then stores the element count
// and copies the elements in.
template<class T>
void Fill(OffsetPtr<T>& array, uint32_t& count, std::initializer_list<T> elements, motion::memory::Allocator& allocator)
{
    array.Set(AllocateOffsetPtrElements<T>(elements.size(), allocator));
    count = uint32_t(elements.size());
    std::copy(elements.begin(), elements.end(), array.Get());
}

dynamic_array<uint8_t> Write(Arrays& arrays)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    arrays.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

void Read(Arrays& arrays, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    // The reader is opened over the whole buffer, from position 0 to its size.
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    arrays.Transfer(reader);
    reader.GetCachedReader().Close();
}
}

TEST(OffsetPtr, PointsRelativeToItsOwnAddress)
{
    struct Holder
    {
        OffsetPtr<int> pointer;
        int target[2];
    } holder;
    EXPECT_TRUE(holder.pointer.IsNull());
    EXPECT_EQ(nullptr, holder.pointer.Get());
    holder.pointer.Set(&holder.target[1]);
    // The pointer is Holder's first member, so the offset is the target array's position in Holder
    // plus one int to reach element 1; with an 8-byte offset field and 4-byte ints that is 8 + 4 =
    // 12.
    EXPECT_EQ(int64_t(offsetof(Holder, target) + sizeof(int)), holder.pointer.GetOffset());
    holder.target[1] = 7;
    EXPECT_EQ(7, holder.pointer[0]);
    holder.pointer.Set(nullptr);
    EXPECT_EQ(0, holder.pointer.GetOffset());
}

TEST(OffsetPtrArrayTransfer, UnsignedAndFloatArraysRoundTripThroughTheScopeAllocator)
{
    motion::memory::MotionAllocator allocator(kMemAnimation);
    Arrays source;
    Fill<uint32_t>(source.indices, source.indexCount, {3u, 0xFFFFFFFFu, 12u}, allocator);
    Fill<float>(source.values, source.valueCount, {-1.5f, 0.25f}, allocator);
    dynamic_array<uint8_t> bytes = Write(source);
    // count, three words, count, two floats.
    ASSERT_EQ(28u, bytes.size());

    Arrays copy;
    {
        // Only the read runs inside the scope, so the copy's arrays come from the same allocator
        // they are freed through below.
        motion::memory::TransferAllocatorScope scope(allocator);
        Read(copy, bytes);
    }
    ASSERT_EQ(3u, copy.indexCount);
    ASSERT_EQ(2u, copy.valueCount);
    EXPECT_EQ(0xFFFFFFFFu, copy.indices[1]);
    EXPECT_EQ(12u, copy.indices[2]);
    EXPECT_FLOAT_EQ(0.25f, copy.values[1]);
    // Closing the scope restored the allocator it replaced, here none.
    EXPECT_EQ(nullptr, motion::memory::GetTransferAllocator());

    FreeOffsetPtrElements(source.indices, source.indexCount, allocator);
    FreeOffsetPtrElements(source.values, source.valueCount, allocator);
    FreeOffsetPtrElements(copy.indices, copy.indexCount, allocator);
    FreeOffsetPtrElements(copy.values, copy.valueCount, allocator);
}

TEST(OffsetPtrArrayTransfer, EmptyArraysAllocateNothingAndReadsWithoutAScopeStayEmpty)
{
    motion::memory::MotionAllocator allocator(kMemAnimation);
    Arrays empty;
    dynamic_array<uint8_t> bytes = Write(empty);
    // Two zero counts and nothing else: 4 + 4 = 8 bytes.
    ASSERT_EQ(8u, bytes.size());
    {
        motion::memory::TransferAllocatorScope scope(allocator);
        // Zero counts read inside a scope allocate nothing, so both arrays stay null.
        Read(empty, bytes);
    }
    EXPECT_TRUE(empty.indices.IsNull());
    EXPECT_TRUE(empty.values.IsNull());

    Arrays source;
    Fill<uint32_t>(source.indices, source.indexCount, {1u}, allocator);
    dynamic_array<uint8_t> one = Write(source);
    Arrays copy;
    LogCapture log;
    // Read with no scope: the one-element array is refused with a logged error and keeps its null
    // pointer and zero count.
    Read(copy, one);
    EXPECT_TRUE(copy.indices.IsNull());
    EXPECT_EQ(0u, copy.indexCount);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("without a transfer allocator"));
    FreeOffsetPtrElements(source.indices, source.indexCount, allocator);
}

TEST(OffsetPtrArrayTransfer, ACountBeyondTheDataAllocatesNothing)
{
    motion::memory::MotionAllocator allocator(kMemAnimation);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The index count alone claims 0x40000000 elements with no element bytes after it; the next
    // four zero bytes are the value count.
    const uint32_t absurd = 0x40000000u;
    bytes.resize_uninitialized(8);
    std::memcpy(bytes.data(), &absurd, 4);
    std::memset(bytes.data() + 4, 0, 4);
    Arrays copy;
    LogCapture log;
    {
        motion::memory::TransferAllocatorScope scope(allocator);
        Read(copy, bytes);
    }
    // The oversized count leaves the array null and the count zero, and something is logged.
    EXPECT_TRUE(copy.indices.IsNull());
    EXPECT_EQ(0u, copy.indexCount);
    EXPECT_FALSE(log.Entries().empty());
}
