// Loading a scene of 10,000 game objects, each with a transform (100 roots
// of 99 children), additively through the preload manager while frames run,
// then unloading it (outside the timing). The iteration time is the whole
// load, from the request to the scene being loaded.
// Counters: "loading_thread_ms" (the loading thread's Perform),
// "max_frame_integration_ms" (the longest main-thread integration of one
// frame, IntegrateFrame), "activation_ms" (the final main-thread step that
// awakes the scene's objects).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneTestFiles.h"
#include "Runtime/SceneManager/UnloadSceneOperation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
// Holds the two timings the scene-load timing callback last delivered; the benchmark loop reads
// them after each load is done and adds them to its running sums.
struct SceneLoadBenchTimings
{
    double performMs = 0.0;
    double activationMs = 0.0;
};

// Timing callback: `timings` is the SceneLoadBenchTimings given at registration. It keeps the
// loading thread's Perform time and takes the main-thread time as the activation time, overwriting
// the previous load's values, and ignores the other arguments.
void SceneLoadBenchRecord(void* timings, int32_t, float performMs, float mainThreadMs, float, float, const core::string&)
{
    SceneLoadBenchTimings& record = *static_cast<SceneLoadBenchTimings*>(timings);
    record.performMs = performMs;
    record.activationMs = mainThreadMs;
}

// Classes, a data folder holding "level0", a persistent manager and an active empty scene.
bool SceneLoadBenchSetUp(std::string& folder)
{
    // The classes a scene of game objects with transforms needs are registered before the message
    // handler is initialized over the type registry and its callbacks are resolved.
    RegisterObjectModelForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, GameManager, LevelGameManager, GlobalGameManager,
        BuildSettings, PreloadData>();
    GameObject::InitializeClass();
    Transform::InitializeClass();
    FindManagerClasses();
    MessageHandler::Get().Initialize(TypeRegistry::Get(), TypeOf<Object>());
    MessageHandler::Get().ResolveCallbacks();

    // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be a writable array; on
    // failure the setup returns false and the benchmark skips.
    char pattern[] = "/tmp/mirux-scene-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    folder = pattern;
    // An atexit function cannot capture, so the folder goes through a static string; the level
    // file is removed first, since rmdir only removes an empty folder.
    static std::string s_RemoveAtExit;
    s_RemoveAtExit = folder;
    std::atexit([] {
        unlink((s_RemoveAtExit + "/level0").c_str());
        rmdir(s_RemoveAtExit.c_str());
    });
    CreateAsyncReadManager();
    FileSystem::SetDataFolder(folder.c_str());
    InitPersistentManager();
    // The build settings list one scene, Big, which LoadScene below asks for by name.
    SetManagerInContext(ManagerContext::kBuildSettings, MakeSceneTestBuildSettings({"Assets/Scenes/Big.mirux"}));
    GetRuntimeSceneManager().CreateEmptySceneAndActivate();

    // 100 hierarchies of a root and 99 children give 100 × 100 = 10,000 game objects; whether
    // Write succeeds is the setup's result.
    SceneTestFile big;
    for (int i = 0; i < 100; ++i)
        big.AddHierarchy("Root", 99);
    return big.Write(folder + "/level0");
}

void BM_SceneLoadTenThousandObjectsAdditive(benchmark::State& state)
{
    // Static initialization runs the setup once per process, however often the benchmark function
    // is entered; later entries reuse the folder and the stored result.
    static std::string s_Folder;
    static const bool s_Ready = SceneLoadBenchSetUp(s_Folder);
    if (!s_Ready)
    {
        state.SkipWithError("the scene file could not be written");
        return;
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    SceneLoadBenchTimings timings;
    // Registered before the loop so each load's callback fills `timings`; it is unregistered with
    // the same pair after the loop.
    LoadSceneOperation::GetSceneLoadTimingCallbacks().Register(nullptr, &SceneLoadBenchRecord, &timings);
    double performMs = 0.0;
    double activationMs = 0.0;
    double maxFrameMs = 0.0;
    for (auto _ : state)
    {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        // Additive, so the empty active scene stays loaded while each iteration adds Big and then
        // removes it.
        LoadSceneOperation* load = scenes.LoadScene("Big", -1, RuntimeSceneManager::kLoadAdditive, false);
        if (load == nullptr)
        {
            state.SkipWithError("the scene did not resolve");
            break;
        }
        // Frames are driven by hand: each IntegrateFrame runs one frame's main-thread integration,
        // and only the longest frame across all iterations is kept.
        while (!load->IsDone())
        {
            const std::chrono::steady_clock::time_point frameStart = std::chrono::steady_clock::now();
            GetPreloadManager().IntegrateFrame();
            maxFrameMs = std::max(maxFrameMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
        }
        // With manual time, this is the iteration's time: from the request through every frame to
        // done, leaving out the unload below.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        performMs += timings.performMs;
        activationMs += timings.activationMs;

        // The scene is taken from the load before it is released; FinishAll drains the unload
        // untimed, so the next iteration starts with only the empty scene.
        UnloadSceneOperation* unload = scenes.UnloadSceneAsync(load->GetScene());
        load->Release();
        if (unload != nullptr)
        {
            GetPreloadManager().FinishAll();
            unload->Release();
        }
    }
    LoadSceneOperation::GetSceneLoadTimingCallbacks().Unregister(&SceneLoadBenchRecord, &timings);
    // At least 1, so a run that stopped early never divides by zero; five iterations totalling 400
    // ms of Perform give loading_thread_ms 80. The frame maximum is not averaged.
    const double iterations = double(std::max<int64_t>(1, state.iterations()));
    state.counters["loading_thread_ms"] = performMs / iterations;
    state.counters["activation_ms"] = activationMs / iterations;
    state.counters["max_frame_integration_ms"] = maxFrameMs;
}
// Five fixed iterations, since each one loads and unloads 10,000 objects.
BENCHMARK(BM_SceneLoadTenThousandObjectsAdditive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
