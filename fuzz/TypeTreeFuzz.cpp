// fuzz-typetree: arbitrary bytes as one stored type tree. The first byte
// picks the format version (low five bits, modulo 18, so both encodings and
// every version) and the byte order (top bit); the rest is the tree. A tree
// that reads is navigated node by node, compared with itself, written back in
// the same encoding and read again, and must compare equal to what it was.
//
// Without a corpus folder on the command line the run starts from seeds that
// the engine's own tree writer makes, one per version and byte order, in
// "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeWrite.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const int kFuzzTypeTreeVersionCount = 18;
volatile size_t g_FuzzTypeTreeSink;

struct FuzzTypeTreeSeedInner
{
    MIRUX_DECLARE_SERIALIZE(FuzzTypeTreeSeedInner)
    int32_t m_Count;
    core::string m_Label;
};

struct FuzzTypeTreeSeed
{
    MIRUX_DECLARE_SERIALIZE(FuzzTypeTreeSeed)
    float m_Scale;
    FuzzTypeTreeSeedInner m_Inner;
    std::vector<int16_t> m_Values;
    uint8_t m_Flag;
};

template<class TransferFunction>
void FuzzTypeTreeSeedInner::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Count);
    TRANSFER(m_Label);
}

template<class TransferFunction>
void FuzzTypeTreeSeed::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Scale);
    TRANSFER(m_Inner);
    TRANSFER(m_Values);
    transfer.Transfer(m_Flag, "m_Flag", kAlignBytesFlag);
}

void FuzzTypeTreeWriteSeeds(const std::string& folder)
{
    FuzzTypeTreeSeed seed = FuzzTypeTreeSeed();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", FuzzTypeTreeSeed::GetTypeString(), &seed, kNoTransferFlags);
    seed.Transfer(generator);
    generator.EndTransfer();

    for (int version = 0; version < kFuzzTypeTreeVersionCount; ++version)
    {
        for (int swap = 0; swap < 2; ++swap)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            bytes.push_back(static_cast<uint8_t>(version | (swap ? 0x80 : 0)));
            WriteTypeTree(tree, bytes, version, swap != 0);
            const std::string path = folder + "/seed-v" + std::to_string(version) + (swap ? "-big" : "-little");
            FILE* file = fopen(path.c_str(), "wb");
            if (file == nullptr)
                continue;
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
    }
}

// Every navigation step must stay inside the tree; the sum keeps the reads alive.
size_t FuzzTypeTreeWalk(const TypeTree& tree)
{
    size_t sum = 0;
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        sum += strlen(it.Name()) + strlen(it.Type());
        const TypeTreeIterator child = it.FirstChild();
        if (!child.IsNull() && child.Parent() != it)
            abort();
        const TypeTreeIterator next = it.Next();
        if (!next.IsNull() && (next.GetNodeIndex() <= i || next.Parent() != it.Parent()))
            abort();
        if (it.GetNode()->m_IsArray != 0 && (child.IsNull() || child.Next().IsNull()))
            abort();
        sum += it.Parent().GetNodeIndex() + it.FindChildByPath("Array.data").GetNodeIndex();
    }
    sum += tree.Root().FirstChild().LastSibling().GetNodeIndex();
    return sum;
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, FuzzTypeTreeWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int version = (data[0] & 0x1F) % kFuzzTypeTreeVersionCount;
    const bool swap = (data[0] & 0x80) != 0;
    const uint8_t* const end = data + size;

    TypeTree tree(kMemTypeTree);
    const uint8_t* cursor = data + 1;
    if (!ReadTypeTree(tree, cursor, end, version, swap))
        return 0;
    if (cursor < data + 1 || cursor > end)
        abort();

    g_FuzzTypeTreeSink = FuzzTypeTreeWalk(tree);
    if (!CompareTypeTrees(tree.Root(), tree.Root()))
        abort();

    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteTypeTree(tree, written, version, swap);
    TypeTree again(kMemTypeTree);
    const uint8_t* rereadCursor = written.data();
    if (!ReadTypeTree(again, rereadCursor, written.data() + written.size(), version, swap))
        abort();
    if (rereadCursor != written.data() + written.size() || !CompareTypeTrees(tree.Root(), again.Root()))
        abort();
    return 0;
}
