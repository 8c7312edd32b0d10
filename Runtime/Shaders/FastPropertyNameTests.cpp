/*
 * Checks handle assignment against the live table that the test main has already initialised.
 * Built-in names and their aliases get tagged handles that read back as primary names. Plain names
 * get consecutive indices that built-in registrations do not consume. Unset and out-of-range
 * handles read as "<noninit>", hash lookup finds only registered names, and concurrent
 * registration of one name yields one handle.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// The runtime start (the test main) has initialised the table.
TEST(FastPropertyNameTest, BuiltinNamesGetTaggedHandles)
{
    // The array base "mirux_LightColor" and the alias "glstate_light0_diffuse" both resolve to
    // vector 0, and both read back as the primary name "mirux_LightColor0".
    const struct
    {
        const char* name;
        uint32_t handle;
        const char* readBack;
    } cases[] = {
        { "mirux_LightColor0", 0x40000000u, "mirux_LightColor0" },
        { "mirux_LightColor", 0x40000000u, "mirux_LightColor0" },
        { "glstate_light0_diffuse", 0x40000000u, "mirux_LightColor0" },
        { "_World2Shadow2", 0x80000008u, "mirux_WorldToShadow2" },
        { "white", 0xC0000000u, "white" },
        { "bump", 0xC0000007u, "bump" },
    };
    for (const auto& c : cases)
    {
        FastPropertyName name;
        name.Init(c.name);
        EXPECT_EQ(c.handle, uint32_t(name.index)) << c.name;
        EXPECT_STREQ(c.readBack, name.GetName()) << c.name;
        EXPECT_TRUE(name.IsBuiltin());
    }
}

TEST(FastPropertyNameTest, PlainNamesGetStableIndicesAndBuiltinsDoNotAdvanceThem)
{
    // Initialization registers "" first, so its handle is 0.
    EXPECT_EQ(0, PropertyNameToId(""));
    const int32_t first = PropertyNameToId("_FastPropertyNameTestFirst");
    // "_Time" is built-in vector 73. Registering it between the two plain names must not advance
    // the plain index, so second is first + 1.
    EXPECT_EQ(0x40000000 + 73, PropertyNameToId("_Time"));
    const int32_t second = PropertyNameToId("_FastPropertyNameTestSecond");
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(first, PropertyNameToId("_FastPropertyNameTestFirst"));
    // Matching is byte-wise, so a different first-letter case is a different, new name.
    EXPECT_NE(first, PropertyNameToId("_fastPropertyNameTestFirst"));

    FastPropertyName named(second);
    EXPECT_STREQ("_FastPropertyNameTestSecond", named.GetName());
}

TEST(FastPropertyNameTest, UnsetAndUnknownHandlesReadAsNoninit)
{
    FastPropertyName unset;
    EXPECT_EQ(-1, unset.index);
    EXPECT_STREQ("<noninit>", unset.GetName());
    EXPECT_EQ(-1, PropertyNameToId("<noninit>"));
    // 114 is past the vector table, and 0x3FFFFFF0 is past the registered plain names.
    EXPECT_STREQ("<noninit>", FastPropertyName(int32_t(0x40000000u + 114)).GetName());
    EXPECT_STREQ("<noninit>", FastPropertyName(0x3FFFFFF0).GetName());
}

TEST(FastPropertyNameTest, HashFindsRegisteredNamesOnly)
{
    const uint32_t hash = ComputePropertyNameHash("_FastPropertyNameTestHashed");
    EXPECT_LT(hash, 0x10000000u);
    FastPropertyName fromHash;
    fromHash.InitFromHash(hash);
    // The hash of a name not yet registered finds nothing and leaves -1.
    EXPECT_EQ(-1, fromHash.index);
    const int32_t id = PropertyNameToId("_FastPropertyNameTestHashed");
    fromHash.InitFromHash(hash);
    EXPECT_EQ(id, fromHash.index);
    // CRC-32 of "123456789" is 0xCBF43926.
    EXPECT_EQ(0x0BF43926u, ComputePropertyNameHash("123456789"));
}

TEST(FastPropertyNameTest, ThreadsRegisteringOneNameShareOneHandle)
{
    const int32_t before = PropertyNameToId("_FastPropertyNameTestBefore");
    std::vector<int32_t> handles(4, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&handles, t]() { handles[size_t(t)] = PropertyNameToId("_FastPropertyNameTestRaced"); });
    for (std::thread& thread : threads)
        thread.join();
    for (int32_t handle : handles)
        EXPECT_EQ(handles[0], handle);
    // Assumes no other test registers names while this one runs. Four racing registrations must
    // consume exactly one index, so the next new name gets before + 2.
    EXPECT_EQ(before + 1, handles[0]);
    EXPECT_EQ(before + 2, PropertyNameToId("_FastPropertyNameTestAfter"));
}
}
