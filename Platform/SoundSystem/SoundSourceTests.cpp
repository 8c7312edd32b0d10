#include <gtest/gtest.h>

#include <cstdio>

#include "Platform/SoundSystem/SoundSource.h"

using namespace SoundSystem;
using SoundSystem::Detail::SoundSource;

// The decoders' seek callbacks all come here: each origin, and the targets
// just outside the window on either side.
TEST(SoundSource, SeekFromTakesEachOriginAndRefusesTargetsOutsideTheWindow)
{
    const unsigned char bytes[10] = {};
    SoundSource source;
    ASSERT_EQ(kResultOK, source.OpenMemory(bytes, sizeof(bytes)));
    const struct
    {
        int64_t offset;
        int whence;
        Result result;
        uint64_t position; // after the call; a refused seek keeps the last
    } cases[] = {
        { 4, SEEK_SET, kResultOK, 4 },
        { 3, SEEK_CUR, kResultOK, 7 },
        { -7, SEEK_CUR, kResultOK, 0 },
        { -1, SEEK_CUR, kResultFileCouldNotSeek, 0 },
        { -2, SEEK_END, kResultOK, 8 },
        { 0, SEEK_END, kResultOK, 10 },
        { 1, SEEK_END, kResultFileCouldNotSeek, 10 },
        { -11, SEEK_END, kResultFileCouldNotSeek, 10 },
        { 11, SEEK_SET, kResultFileCouldNotSeek, 10 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result, source.SeekFrom(c.offset, c.whence)) << c.offset << " from " << c.whence;
        EXPECT_EQ(c.position, source.Tell()) << c.offset << " from " << c.whence;
    }
}
