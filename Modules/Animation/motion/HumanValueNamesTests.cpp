/*
 * Samples positions from every section of the name table and checks each name at its index and
 * that the name's CRC-32 maps back to that same index. Out-of-range indices give null, and the
 * hash of a name outside the table gives -1.
 */
#include "Modules/Animation/motion/HumanValueNames.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Utilities/CRC32.h"

TEST(HumanValueNames, TableOrderAndLookupByHash)
{
    const struct
    {
        int index;
        const char* name;
    } cases[] = {
        { 0, "MotionT.x" },        { 13, "RootQ.w" },           { 14, "LeftFootT.x" },
        { 41, "RightHandQ.w" },    { 42, "Spine Front-Back" },   { 96, "Right Hand In-Out" },
        { 98, "LeftHand.Thumb.Spread" }, { 117, "RightHand.Thumb.1 Stretched" },
        { 137, "SpineTDOF.x" },    { 160, "RightShoulderTDOF.z" },
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(nullptr, HumanValueName(c.index));
        EXPECT_STREQ(c.name, HumanValueName(c.index));
        const uint32_t hash = CRC32End(CRC32Update(CRC32Begin(), c.name, std::strlen(c.name)));
        EXPECT_EQ(c.index, HumanValueNameIndex(hash)) << c.name;
    }
    EXPECT_EQ(nullptr, HumanValueName(161));
    EXPECT_EQ(nullptr, HumanValueName(-1));
    // 17 is the byte length of the name string.
    EXPECT_EQ(-1, HumanValueNameIndex(CRC32End(CRC32Update(CRC32Begin(), "m_LocalPosition.x", 17))));
}
