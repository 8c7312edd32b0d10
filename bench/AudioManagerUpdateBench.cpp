// The audio manager's frame with 256 playing 3-D sources that move each
// frame (each source recomputes its parameter cache and pushes it to its
// voice, the listener pushes its attributes, the kit updates), beside its
// anchor: the kit's own update with the same 256 voices on the same sound,
// each given its 3-D attributes, pan level, spread, pan, distances, volume
// and frequency directly. The output is the real-time no-sound output, so
// mixing runs on the kit's own thread on both sides and the main thread's
// work is what is measured. The counter is seconds per source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace SoundSystem;

// Each source's transform sits at index i + 1 of Scene::transforms, because the listener's object
// is made first and takes index 0.
const int kSources = 256;

// Writes the low `bytes` bytes of value, least significant first; for example, 48000 (0xBB80) with
// bytes = 4 appends 0x80, 0xBB, 0x00, 0x00.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Two seconds of a 16-bit mono tone at 48 kHz as a WAV file.
std::string WriteToneFile()
{
    // 96000 frames at 48000 frames per second is two seconds; at two bytes per mono sample the
    // data chunk is 192000 bytes.
    const uint32_t frames = 96000;
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data header, so 36 + 192000 = 192036.
    Put(bytes, 36 + frames * 2, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The fmt chunk is 16 bytes long: PCM format 1, one channel, 48000 Hz, 96000 bytes per second
    // (48000 × 2), 2-byte blocks and 16 bits per sample.
    Put(bytes, 16, 4);
    Put(bytes, 1, 2);
    Put(bytes, 1, 2);
    Put(bytes, 48000, 4);
    Put(bytes, 96000, 4);
    Put(bytes, 2, 2);
    Put(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put(bytes, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        Put(bytes, static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0))), 2);
    // The process id in the name keeps separate bench processes from writing the same file;
    // StopManager removes it.
    const std::string path = "/tmp/mirux-bench-audio-" + std::to_string(getpid()) + ".resource";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Holds what StartManager, MakeObject and the benchmark create, so that StopManager can destroy
// it; objects and transforms are filled in step, one entry per object.
struct Scene
{
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Transform*> transforms;
    std::string path;
};

void RegisterAudioClasses()
{
    // Both benchmarks call StartManager, and a benchmark function may run more than once, so the
    // static flag limits type registration to the first call.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterObjectModelForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, Behaviour, GameManager, GlobalGameManager,
        AudioManager, SampleClip, AudioClip, AudioBehaviour, AudioSource, AudioListener>();
    TypeRegistry& registry = TypeRegistry::Get();
    MessageHandler::Get().Initialize(registry, TypeOf<Object>());
    registry.InitializeAllClasses();
}

void StartManager(Scene& scene)
{
    RegisterAudioClasses();
    // Set before the manager is awoken below, so the setting is already in place when the manager
    // starts with the fields that follow.
    setenv("MIRUX_AUDIO_OUTPUT", "none", 1);
    scene.manager = NewObject<AudioManager>();
    scene.manager->Reset();
    scene.manager->m_SampleRate = 48000;
    scene.manager->m_RealVoiceCount = 255;
    scene.manager->m_VirtualVoiceCount = 512;
    scene.manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Sources and the listener reach the audio manager through this context entry, so it must be
    // set before any of them are made.
    SetManagerInContext(ManagerContext::kAudioManager, scene.manager);
    scene.path = WriteToneFile();
}

// Tears down in reverse: the game objects first, then the clip they play, then the manager's
// cleanup, and only then is the context entry cleared and the manager destroyed.
void StopManager(Scene& scene)
{
    for (GameObject* gameObject : scene.objects)
        DestroyObjectImmediate(gameObject);
    if (scene.clip != nullptr)
        DestroySingleObject(scene.clip);
    scene.manager->MainThreadCleanup();
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
    DestroySingleObject(scene.manager);
    std::remove(scene.path.c_str());
}

// The transform is added and placed before the audio component, so the component starts at its
// final position; each call adds one entry to both objects and transforms.
GameObject* MakeObject(Scene& scene, const Vector3f& position, const Type* component)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    transform->SetPosition(position);
    AddComponentUnchecked(*gameObject, component);
    scene.objects.push_back(gameObject);
    scene.transforms.push_back(transform);
    return gameObject;
}

// Puts sources on a circle of radius 20 in the x-z plane, 0.0245 rad apart (256 sources span about
// 6.27 rad, almost a full turn), with heights from 0 to 0.6; each frame turns them 0.01 rad, so
// every source moves every frame, and index 0 at frame 0 is (20, 0, 0).
Vector3f Place(int index, int frame)
{
    const float angle = 0.0245f * index + 0.01f * frame;
    return Vector3f(20.0f * std::cos(angle), 0.1f * (index % 7), 20.0f * std::sin(angle));
}

void SetPerSource(benchmark::State& state)
{
    // kIsIterationInvariantRate turns 256 into sources per second across all iterations, and
    // kInvert flips that into seconds per source.
    state.counters["per_source"] = benchmark::Counter(kSources, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AudioManagerUpdate256Sources(benchmark::State& state)
{
    Scene scene;
    StartManager(scene);
    StreamedResource resource;
    resource.m_Source = scene.path.c_str();
    // 44 header bytes plus 192000 data bytes: the exact size of the file WriteToneFile wrote.
    resource.m_Size = 44 + 96000 * 2;
    scene.clip = NewObject<AudioClip>();
    scene.clip->Reset();
    scene.clip->m_Resource = resource;
    scene.clip->m_Frequency = 48000;
    scene.clip->m_Channels = 1;
    scene.clip->m_Length = 2.0f;
    MakeObject(scene, Vector3f::zero, TypeOf<AudioListener>())->Activate();
    for (int i = 0; i < kSources; ++i)
    {
        GameObject* gameObject = MakeObject(scene, Place(i, 0), TypeOf<AudioSource>());
        AudioSource& source = *gameObject->QueryComponent<AudioSource>();
        // Play on awake is off, so Activate does not start the source; Play starts it after
        // activation instead.
        source.SetPlayOnAwake(false);
        source.SetAudioClip(scene.clip);
        source.SetLoop(true);
        // A pan level of 1 makes each source fully 3-D, matching set3DPanLevel(1.0f) in the
        // anchor; the cache is invalidated because the key was changed directly.
        source.m_PanLevelCustomCurve.GetKey(0).value = 1.0f;
        source.m_PanLevelCustomCurve.InvalidateCache();
        gameObject->Activate();
        source.Play(0.0);
    }
    // One update before timing starts, so the setup work of the first frame is not measured.
    scene.manager->Update();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // Moving the transforms is left out of the timing; only the manager's frame and the kit's
        // update are measured.
        state.PauseTiming();
        for (int i = 0; i < kSources; ++i)
            scene.transforms[static_cast<size_t>(i) + 1]->SetPosition(Place(i, frame));
        state.ResumeTiming();
        scene.manager->Update();
        // The kit's own update is timed too, as in the anchor, so both sides include it.
        scene.manager->GetSoundManager()->Update();
    }
    SetPerSource(state);
    StopManager(scene);
}
BENCHMARK(BM_AudioManagerUpdate256Sources)->Unit(benchmark::kMicrosecond);

void BM_AnchorKitUpdate256Voices(benchmark::State& state)
{
    Scene scene;
    StartManager(scene);
    // The anchor drives the kit that the manager itself started, with the same output and voice
    // settings.
    System* system = scene.manager->GetFMODSystem();
    Sound* sound = nullptr;
    // A looping 3-D software sound loaded as a sample from the same tone file the sources play.
    system->createSound(scene.path.c_str(), kMode3D | kModeLoopNormal | kModeSoftware | kModeCreateSample, nullptr, &sound);
    std::vector<Channel*> voices;
    for (int i = 0; i < kSources; ++i)
    {
        Channel* voice = nullptr;
        system->playSound(kChannelFree, sound, false, &voice);
        voices.push_back(voice);
    }
    system->update();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
        {
            const Vector3f p = Place(i, frame);
            const Vector position = {p.x, p.y, p.z};
            const Vector velocity = {0.0f, 0.0f, 0.0f};
            Channel* voice = voices[static_cast<size_t>(i)];
            voice->set3DAttributes(&position, &velocity);
            voice->set3DPanLevel(1.0f);
            voice->set3DSpread(0.0f);
            voice->setPan(0.0f);
            voice->set3DMinMaxDistance(1.0f, 500.0f);
            voice->setVolume(1.0f / 20.0f);
            voice->setFrequency(48000.0f);
        }
        system->update();
    }
    SetPerSource(state);
    // The sound is released before StopManager destroys the manager that owns the kit.
    sound->release();
    StopManager(scene);
}
BENCHMARK(BM_AnchorKitUpdate256Voices)->Unit(benchmark::kMicrosecond);
}
