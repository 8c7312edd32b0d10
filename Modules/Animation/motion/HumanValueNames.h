// The fixed table of the 161 names of root-motion and human values (root
// and motion transforms, the four goals, the 55 body muscles, the 40 finger
// muscles and the translation degrees of freedom) and its lookup by the
// CRC-32 of a name, which is how a float curve on the Animator finds the
// value it drives.
//
// Threading: the table is built on first use (thread-safe static start) and
// read-only afterwards.
//
//   int index = HumanValueNameIndex(CRC32End(CRC32Update(CRC32Begin(), name, length)));
#pragma once

#include <cstdint>

enum
{
    kHumanValueNameCount = 161,
    // Indices above this one are muscles and degrees of freedom.
    kHumanValueLastRootIndex = 13,
};

// The name at `index` (0-160), or null.
const char* HumanValueName(int index);
// The index 0-160 of the name whose CRC-32 is `hash`, or -1.
int HumanValueNameIndex(uint32_t hash);
