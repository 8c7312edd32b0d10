/*
 * Checks that a shader compiler extension plug-in can reserve keywords by name only while a
 * name-to-index lookup is installed. A keyword set counts as touched when any of its bits is a
 * reserved index. The two flag words build up by OR across calls, and the process-wide plug-in
 * masks answer only for keyword indices 0 to 31.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stands in for the installed keyword lookup: 6 and 255 lie inside the 256 indices that the four
// 64-bit words of a keyword set hold, 256 is one past them, and -1 marks an unknown name.
int LookUpKeyword(const char* name)
{
    if (std::strcmp(name, "SHADOWS_SCREEN") == 0)
        return 6;
    if (std::strcmp(name, "EXT_LAST") == 0)
        return 255;
    if (std::strcmp(name, "EXT_BEYOND") == 0)
        return 256;
    return -1;
}

TEST(ShaderCompilerExtPluginConfigureTest, ReservedKeywordsAreFoundInKeywordSets)
{
    MiruxShaderCompilerExtPluginConfigure configure;
    IMiruxShaderCompilerExtPluginConfigure& plugin = configure;
    // Index 255 is bit 63 of the fourth word (3 * 64 + 63), and index 6 is bit 6 of the first.
    const uint64_t setWith6And255[4] = { uint64_t(1) << 6, 0, 0, uint64_t(1) << 63 };
    const uint64_t setWith255[4] = { 0, 0, 0, uint64_t(1) << 63 };
    const uint64_t setWith7[4] = { uint64_t(1) << 7, 0, 0, 0 };

    // Without the keyword map nothing can be reserved (the shader module
    // installs it at start-up; it is put back at the end).
    const MiruxShaderCompilerExtPluginConfigure::KeywordIndexLookup installed = MiruxShaderCompilerExtPluginConfigure::GetKeywordIndexLookup();
    MiruxShaderCompilerExtPluginConfigure::SetKeywordIndexLookup(nullptr);
    {
        LogCapture log;
        plugin.ReserveKeyword("SHADOWS_SCREEN");
        EXPECT_TRUE(log.HasMessageContaining("Shader keyword 'SHADOWS_SCREEN' could not be reserved"));
        EXPECT_FALSE(configure.HasReservedKeyword(setWith6And255));
    }

    MiruxShaderCompilerExtPluginConfigure::SetKeywordIndexLookup(&LookUpKeyword);
    plugin.ReserveKeyword("SHADOWS_SCREEN");
    // A null name goes in among the real ones; the checks below still see only index 6 reserved.
    plugin.ReserveKeyword(nullptr);
    EXPECT_TRUE(configure.IsKeywordReserved(6));
    EXPECT_TRUE(configure.HasReservedKeyword(setWith6And255));
    // Only 6 is reserved so far, so the set holding 255 alone and the set holding 7 touch nothing
    // reserved.
    EXPECT_FALSE(configure.HasReservedKeyword(setWith255));
    EXPECT_FALSE(configure.HasReservedKeyword(setWith7));
    plugin.ReserveKeyword("EXT_LAST");
    EXPECT_TRUE(configure.HasReservedKeyword(setWith255));
    {
        LogCapture log;
        plugin.ReserveKeyword("EXT_BEYOND");
        plugin.ReserveKeyword("UNKNOWN");
        // 256 is out of range and UNKNOWN maps to -1, so each is refused with one logged message.
        EXPECT_EQ(2u, log.Entries().size());
    }
    EXPECT_FALSE(configure.IsKeywordReserved(256));
    MiruxShaderCompilerExtPluginConfigure::SetKeywordIndexLookup(installed);

    plugin.AddFirstWordFlags(0x5);
    plugin.AddFirstWordFlags(0x2);
    plugin.AddSecondWordFlags(0x80000000u);
    // 0x5 | 0x2 gives 0x7.
    EXPECT_EQ(0x7u, configure.GetFirstWordFlags());
    EXPECT_EQ(0x80000000u, configure.GetSecondWordFlags());
}

TEST(ShaderCompilerExtPluginConfigureTest, KeywordMasksAnswerForTheFirst32Keywords)
{
    EXPECT_FALSE(IsKeywordInFirstPluginMask(0));
    EXPECT_FALSE(IsKeywordInSecondPluginMask(0));
    // The masks from each call are ORed: bits 0 and 31 end up in the first word and bit 2 in the
    // second.
    AddShaderKeywordPluginMasks(ShaderKeywordPluginMasks{ 0x1u, 0 });
    AddShaderKeywordPluginMasks(ShaderKeywordPluginMasks{ 0x80000000u, 0x4u });
    EXPECT_TRUE(IsKeywordInFirstPluginMask(0));
    EXPECT_TRUE(IsKeywordInFirstPluginMask(31));
    EXPECT_FALSE(IsKeywordInFirstPluginMask(2));
    EXPECT_TRUE(IsKeywordInSecondPluginMask(2));
    EXPECT_FALSE(IsKeywordInSecondPluginMask(0));
    // 32 and -1 lie outside the 32 bits a mask holds, so both answer false.
    EXPECT_FALSE(IsKeywordInFirstPluginMask(32));
    EXPECT_FALSE(IsKeywordInFirstPluginMask(-1));
}
}
