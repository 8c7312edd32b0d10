/*
 * Builds, once, the ordered list of 161 human value names with their CRC-32 hashes, and answers
 * index-to-name and hash-to-index lookups from it. The order defines the indices: two transforms
 * of seven values each (Motion, Root), four goal transforms, 55 body muscles, 40 finger muscles,
 * then 24 translation degrees of freedom. Both lookups share one function-local static table, so
 * whichever is called first builds it.
 */
#include "Modules/Animation/motion/HumanValueNames.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Utilities/CRC32.h"

namespace
{
// Body muscle names in degree-of-freedom order; they fill indices 42 to 96, right after the six
// transforms.
const char* const kHumanBodyMuscleNames[55] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
    "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
    "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
    "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
    "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
    "Jaw Close", "Jaw Left-Right",
    "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down",
    "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out",
};

struct HumanValueNameTable
{
    std::vector<std::string> names;
    std::vector<uint32_t> hashes;

    HumanValueNameTable()
    {
        const char* const axes[] = { ".x", ".y", ".z", ".w" };
        // Each transform adds three translation names then four rotation names; for example, Root
        // gives RootT.x through RootQ.w at indices 7 to 13.
        const auto addTransform = [this, &axes](const std::string& prefix) {
            for (int i = 0; i < 3; ++i)
                names.push_back(prefix + "T" + axes[i]);
            for (int i = 0; i < 4; ++i)
                names.push_back(prefix + "Q" + axes[i]);
        };
        addTransform("Motion");
        addTransform("Root");
        for (const char* goal : { "LeftFoot", "RightFoot", "LeftHand", "RightHand" })
            addTransform(goal);
        for (const char* muscle : kHumanBodyMuscleNames)
            names.push_back(muscle);
        for (const char* hand : { "LeftHand.", "RightHand." })
        {
            for (const char* finger : { "Thumb", "Index", "Middle", "Ring", "Little" })
            {
                // Four degrees per finger, five fingers and two hands make 40 names;
                // LeftHand.Thumb.1 Stretched lands at index 97.
                for (const char* degree : { "1 Stretched", "Spread", "2 Stretched", "3 Stretched" })
                    names.push_back(std::string(hand) + finger + "." + degree);
            }
        }
        for (const char* bone : { "Spine", "Chest", "UpperChest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder" })
        {
            // Only x, y and z are used here, giving 8 × 3 = 24 names at indices 137 to 160.
            for (int i = 0; i < 3; ++i)
                names.push_back(std::string(bone) + "TDOF" + axes[i]);
        }
        // Each hash covers the name's bytes without a terminator, matching a caller that hashes a
        // name with its length.
        for (const std::string& name : names)
            hashes.push_back(CRC32End(CRC32Update(CRC32Begin(), name.data(), name.size())));
    }
};

const HumanValueNameTable& GetHumanValueNameTable()
{
    // The function-local static is built on first use, and C++11 and later make its initialisation
    // thread-safe.
    static const HumanValueNameTable table;
    return table;
}
}

const char* HumanValueName(int index)
{
    const HumanValueNameTable& table = GetHumanValueNameTable();
    // The negative check comes before the size_t cast, so -1 cannot wrap to a huge index.
    return index >= 0 && size_t(index) < table.names.size() ? table.names[size_t(index)].c_str() : nullptr;
}

int HumanValueNameIndex(uint32_t hash)
{
    const HumanValueNameTable& table = GetHumanValueNameTable();
    // A linear scan that returns the first match, so if two names shared a hash the lower index
    // would win.
    for (size_t i = 0; i < table.hashes.size(); ++i)
    {
        if (table.hashes[i] == hash)
            return int(i);
    }
    return -1;
}
