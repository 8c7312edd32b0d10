// The script-callback buffers on a running script runtime: array lengths
// from the kit's block and channel counts, requests of other lengths
// answered by fresh arrays holding the stored one's first elements, and a
// script clip's PCM read handing the script an array and copying it back.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/ScriptCallbackBuffers.h"
#include "Platform/SoundSystem/SoundTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"

namespace
{
float* Elements(ScriptingArray* array)
{
    return static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
}

// A static method of the core library taking one array: Array.Reverse(Array).
ScriptingMethod* ArrayReverse()
{
    ScriptingClass* array = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Array");
    dynamic_array<ScriptingMethod*> methods(kMemTempAlloc);
    ScriptingClassGetMethods(array, methods);
    for (ScriptingMethod* method : methods)
        if (std::strcmp(ScriptingMethodGetName(method), "Reverse") == 0 && ScriptingMethodGetArgumentCount(method) == 1 && !ScriptingMethodIsGenericDefinition(method))
            return method;
    return nullptr;
}

class ScriptClipTest : public AudioTest::AudioFixture
{
};
}

TEST(ScriptCallbackBuffersTest, ArraysFollowTheKitAndOtherLengthsGetCopies)
{
    ASSERT_TRUE(AudioTest::StartScriptRuntime());
    SoundTest::ScopedOutput output("none-nrt");
    SoundSystem::System* system = SoundTest::StartSystem(16, 8, 512);
    int outputChannels = 0, inputChannels = 0;
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);

    ScriptCallbackBuffers buffers;
    buffers.Rebuild(system);
    EXPECT_EQ(4096u, buffers.GetClipReadArrayLength());
    EXPECT_EQ(512u * static_cast<uint32_t>(std::max(outputChannels, inputChannels)), buffers.GetFilterArrayLength());
    ScriptingArray* stored = buffers.GetClipReadArray(4096);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(stored, buffers.GetClipReadArray(4096));
    EXPECT_EQ(buffers.GetFilterArrayLength(), ScriptingArrayLength(buffers.GetFilterArray(buffers.GetFilterArrayLength())));
    for (int i = 0; i < 4096; ++i)
        Elements(stored)[i] = static_cast<float>(i + 1);

    ScriptingArray* shorter = buffers.GetClipReadArray(2);
    ASSERT_NE(stored, shorter);
    ASSERT_EQ(2u, ScriptingArrayLength(shorter));
    EXPECT_EQ(1.0f, Elements(shorter)[0]);
    EXPECT_EQ(2.0f, Elements(shorter)[1]);
    ScriptingArray* longer = buffers.GetClipReadArray(5000);
    ASSERT_EQ(5000u, ScriptingArrayLength(longer));
    EXPECT_EQ(4096.0f, Elements(longer)[4095]);
    EXPECT_EQ(0.0f, Elements(longer)[4096]);
    // The stored array is kept through both.
    EXPECT_EQ(stored, buffers.GetClipReadArray(4096));

    // A rebuild replaces both arrays.
    buffers.Rebuild(system);
    EXPECT_EQ(4096u, ScriptingArrayLength(buffers.GetClipReadArray(4096)));
    system->release();
}

TEST_F(ScriptClipTest, AReadHandsTheScriptAnArrayAndCopiesOnlyWhatItHolds)
{
    ASSERT_TRUE(AudioTest::StartScriptRuntime());
    ScriptingMethod* reverse = ArrayReverse();
    ASSERT_NE(nullptr, reverse);
    ScriptingImage* core = ScriptingOpenAssemblyImage(MIRUX_MANAGED_DIR "/MiruxEngine.CoreModule.dll");
    ScriptingClass* objectClass = core != nullptr ? ScriptingClassFromName(core, "MiruxEngine", "Object") : nullptr;
    ASSERT_NE(nullptr, objectClass);

    AudioClip* clip = MakeClip(StreamedResource(), 48000, 1, 1.0f);
    AudioClip::LegacyData& legacy = clip->GetOrCreateLegacyData();
    legacy.scriptCreated = true;
    legacy.scriptLength = 48000;
    legacy.soundFormat = SoundSystem::kSoundFormatPCMFloat;
    ASSERT_TRUE(clip->ReloadFMODSound());
    legacy.scriptingDomain = ScriptingDomainGet();
    legacy.readerMethod = reverse;
    ASSERT_NE(nullptr, ScriptingCreateWrapperForObject(objectClass, clip));

    ScriptCallbackBuffers& buffers = m_Manager->GetScriptCallbackBuffers();
    ScriptingArray* stored = buffers.GetClipReadArray(4096);
    ASSERT_NE(nullptr, stored);
    for (int i = 0; i < 4096; ++i)
        Elements(stored)[i] = static_cast<float>(i + 1);
    SoundSystem::Sound* sound = clip->GetSoundHandle()->m_Sound;

    // 18 bytes: the script gets 4 floats (the stored array's first four),
    // reverses them, and the two bytes beyond them read as silence.
    uint8_t buffer[18];
    std::memset(buffer, 0x7F, sizeof(buffer));
    EXPECT_EQ(SoundSystem::kResultOK, AudioClip::ScriptPCMReadCallback(sound, buffer, sizeof(buffer)));
    float read[4];
    std::memcpy(read, buffer, sizeof(read));
    EXPECT_EQ(4.0f, read[0]);
    EXPECT_EQ(1.0f, read[3]);
    EXPECT_EQ(0, buffer[16]);
    EXPECT_EQ(0, buffer[17]);
    EXPECT_EQ(1.0f, Elements(stored)[0]) << "the stored array is not what the script got";

    // A sound whose clip is gone answers 22 and touches nothing.
    DestroyClip(clip);
    std::memset(buffer, 0x7F, sizeof(buffer));
    EXPECT_NE(SoundSystem::kResultOK, AudioClip::ScriptPCMReadCallback(nullptr, buffer, sizeof(buffer)));
    EXPECT_EQ(0x7F, buffer[0]);
}
