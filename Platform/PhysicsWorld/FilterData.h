// Pair filtering: the four words every shape carries, the attributes of the
// two objects of a pair, and the filter shader the scene calls for each
// candidate pair of shapes (on the stepping thread, every step).
#pragma once

#include <cstdint>

namespace PhysicsWorld
{
struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;

    FilterData() = default;
    FilterData(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const FilterData& o) const { return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3; }
    bool operator!=(const FilterData& o) const { return !(*this == o); }
};

typedef uint32_t FilterObjectAttributes;
enum : uint32_t
{
    kFilterObjectRigidStatic = 0,
    kFilterObjectRigidDynamic = 1,
    kFilterObjectTypeMask = 0xF,
    kFilterObjectKinematic = 1u << 4,
    kFilterObjectTrigger = 1u << 5,
};

// What the shader answers besides the pair flags.
enum FilterFlag : uint32_t
{
    kFilterDefault = 0,
    kFilterKill = 1u << 0,
    kFilterSuppress = 1u << 1,
};

enum PairFlag : uint32_t
{
    kPairSolveContact = 1u << 0,
    kPairModifyContacts = 1u << 1,
    kPairNotifyTouchFound = 1u << 2,
    kPairNotifyTouchPersists = 1u << 3,
    kPairNotifyTouchLost = 1u << 4,
    kPairNotifyContactPoints = 1u << 9,
    kPairDetectDiscreteContact = 1u << 10,
    kPairDetectCcdContact = 1u << 11,
    kPairNotifyAnyTouch = kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost,
};

typedef uint32_t (*FilterShader)(FilterObjectAttributes attributes0, FilterData filterData0, FilterObjectAttributes attributes1,
    FilterData filterData1, uint32_t& pairFlags, const void* constantBlock, uint32_t constantBlockSize);
}
