// Fixtures for the audio module's tests: an audio manager running on the
// exact non-real-time output (or the WAV writer) in the manager table, a
// resource file written at test time, and clips that point into it.
//
// Threading: main thread. Only tests include this.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/SoundSystem/SoundTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace AudioTest
{
// The entries whose message holds text.
inline int Count(const LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The script runtime on the built assemblies with every binding
// registered; once per process, never shut down (its clean-up takes seconds).
inline bool StartScriptRuntime()
{
    return IsScriptingInitialized() || ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls);
}

// A resource file assembled from byte blocks, removed when it goes.
class ResourceFile
{
public:
    explicit ResourceFile(const std::string& tag)
        : m_Path(std::string(::testing::TempDir()) + "mirux-audio-" + tag + "-" + std::to_string(getpid()) + ".resource")
    {
    }
    ~ResourceFile() { std::remove(m_Path.c_str()); }
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    // Appends the bytes and answers their range.
    StreamedResource Append(const std::vector<uint8_t>& bytes)
    {
        StreamedResource resource;
        resource.m_Source = m_Path.c_str();
        resource.m_Offset = m_Bytes.size();
        resource.m_Size = bytes.size();
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        std::fwrite(m_Bytes.data(), 1, m_Bytes.size(), file);
        std::fclose(file);
        return resource;
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    std::vector<uint8_t> m_Bytes;
};

class AudioFixture : public ::testing::Test
{
protected:
    // Output "none-nrt" unless a test asks for the WAV writer first.
    void StartAudio(const std::string& output = "none-nrt")
    {
        setenv("MIRUX_AUDIO_OUTPUT", output.c_str(), 1);
        m_Manager = NewObject<AudioManager>();
        m_Manager->Reset();
        ConfigureManager(*m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
    }
    void StopAudio()
    {
        for (Object* clip : m_Clips)
            DestroySingleObject(clip);
        m_Clips.clear();
        if (m_Manager == nullptr)
            return;
        m_Manager->MainThreadCleanup();
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(m_Manager);
        m_Manager = nullptr;
        setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
    }
    void SetUp() override { StartAudio(); }
    void TearDown() override { StopAudio(); }
    virtual void ConfigureManager(AudioManager&) {}

    // A clip on the range with the given format facts, not yet loaded.
    AudioClip* MakeClip(const StreamedResource& resource, int frequency, int channels, float length, int loadType = SampleClip::kDecompressOnLoad)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clip->Reset();
        clip->m_Resource = resource;
        clip->m_Frequency = frequency;
        clip->m_Channels = channels;
        clip->m_BitsPerSample = 16;
        clip->m_Length = length;
        clip->m_LoadType = loadType;
        m_Clips.push_back(clip);
        return clip;
    }
    // Frees a clip made by MakeClip before the fixture does.
    void DestroyClip(AudioClip* clip)
    {
        for (size_t i = 0; i < m_Clips.size(); ++i)
            if (m_Clips[i] == clip)
            {
                m_Clips.erase(m_Clips.begin() + static_cast<long>(i));
                break;
            }
        DestroySingleObject(clip);
    }
    SoundManager& Sounds() { return *GetSoundManager(); }
    // One audio frame as the module runs it: the manager's update (which
    // mixes one block on a non-real-time output), then the sound manager's.
    void Frame()
    {
        m_Manager->Update();
        if (SoundManager* sounds = m_Manager->GetSoundManager())
            sounds->Update();
    }
    void UpdateUntilSettled(const SoundHandle& handle)
    {
        for (int i = 0; i < 500 && (handle.GetLoadState() == SoundHandle::kLoadStateLoadingContainer || handle.GetLoadState() == SoundHandle::kLoadStateLoadingSound); ++i)
        {
            Frame();
            usleep(1000);
        }
    }

    AudioManager* m_Manager = nullptr;
    std::vector<Object*> m_Clips;
};

// An audio fixture whose tests build game objects: they go before the
// manager does.
class AudioObjectFixture : public AudioFixture
{
protected:
    void TearDown() override
    {
        DestroyObjects();
        AudioFixture::TearDown();
    }
    void DestroyObjects()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
    }
    // An inactive game object with its transform, destroyed with the test.
    GameObject& MakeAudioTestObject()
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        m_Objects.push_back(gameObject);
        AddComponentUnchecked(*gameObject, TypeOf<Transform>());
        return *gameObject;
    }
    // A source that waits for a play call.
    static AudioSource& AddIdleSource(GameObject& gameObject)
    {
        AudioSource& source = *static_cast<AudioSource*>(AddComponentUnchecked(gameObject, TypeOf<AudioSource>()));
        source.SetPlayOnAwake(false);
        return source;
    }
    // Ends a run on the WAV writer at `path`: the objects and the manager go
    // (which closes the file), the samples are read and the file removed,
    // and the default output starts again for the fixture's tear-down.
    std::vector<float> StopAndReadWriterOutput(const std::string& path, int& channels)
    {
        DestroyObjects();
        StopAudio();
        channels = 0;
        std::vector<float> written = SoundTest::ReadWriterFile(path, channels);
        std::remove(path.c_str());
        StartAudio();
        return written;
    }
    // The first channel of interleaved output from its first sound on;
    // empty when the file held no channels.
    static std::vector<float> FirstChannelFromFirstSound(const std::vector<float>& written, int channels)
    {
        if (channels <= 0)
            return {};
        size_t first = 0;
        while (first < written.size() && written[first] == 0.0f)
            ++first;
        return SoundTest::ChannelOf(written, channels, 0, first / static_cast<size_t>(channels));
    }

    std::vector<GameObject*> m_Objects;
};
}
