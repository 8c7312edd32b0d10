// One legacy Animation state over 16 and 256 transforms, each with a
// position, a rotation and a scale curve of 31 keys, stepped at 60 Hz:
// Advance (the state's time, the blend and the transform writes), against
// the bare loop of the same three EvaluateClamp calls per transform. Items
// per second are transforms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Animation/Clip/AnimationClip.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/GameCode/Behaviour.h"
#include "bench/HierarchyBenchSupport.h"

namespace
{
// Key k sits at k/30 seconds, so the 31 keys (k = 0..30) span exactly 0 to 1 second and the clip
// is one second long.
const int kLegacyBenchKeys = 31;
// Each benchmark iteration moves time by one 60 Hz frame, so 60 iterations cover one full pass of
// the clip.
const double kLegacyBenchStep = 1.0 / 60.0;

void RegisterLegacyBenchClasses()
{
    // Both benchmarks call this function; the static flag means the classes, the two
    // InitializeClass calls and the manager are set up only on the first call in the process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterObjectModelForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, Behaviour, Motion, AnimationClip, Animation>();
    GameObject::InitializeClass();
    Transform::InitializeClass();
    CreateLegacyAnimationManager();
}

// A looping clip animating the children "B0" .. "B<count-1>".
AnimationClip* MakeLegacyBenchClip(int count)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->Reset();
    clip->SetName("Bench");
    clip->SetLegacy(true);
    clip->SetWrapMode(kAnimationWrapLoop);
    for (int b = 0; b < count; ++b)
    {
        // This path must match the child names BM_LegacyAnimationAdvance gives its transforms, so
        // that each set of three curves binds to exactly one child.
        const std::string path = "B" + std::to_string(b);
        Vector3Curve position, scale;
        QuaternionCurve rotation;
        position.path = scale.path = rotation.path = path.c_str();
        for (int k = 0; k < kLegacyBenchKeys; ++k)
        {
            // For example, k = 15 gives a key at 0.5 s.
            const float t = float(k) / 30.0f;
            // Adding b to the phase gives each transform a different motion; for example, k = 0
            // and b = 2 give sin(0.6) ≈ 0.565.
            const float s = std::sin(float(k + b) * 0.3f);
            // Position x follows s and y holds the transform's index b; the in and out tangents
            // are both (1, 0, 0).
            position.curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(s, float(b), 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
            // Scale x swings between 0.9 and 1.1 as s goes from -1 to 1.
            scale.curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(1.0f + 0.1f * s, 1.0f, 1.0f)));
            // (0, sin(s/2), 0, cos(s/2)) is the unit quaternion for a rotation of s radians about
            // Y, so no key needs normalising.
            rotation.curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0.0f, std::sin(0.5f * s), 0.0f, std::cos(0.5f * s))));
        }
        clip->GetPositionCurves().push_back(position);
        clip->GetScaleCurves().push_back(scale);
        clip->GetRotationCurves().push_back(rotation);
    }
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

void BM_LegacyAnimationAdvance(benchmark::State& state)
{
    RegisterLegacyBenchClasses();
    const int count = int(state.range(0));
    Transform* root = MakeHierarchyBenchNode(nullptr);
    for (int b = 0; b < count; ++b)
        MakeHierarchyBenchNode(root)->GetGameObject().SetName(("B" + std::to_string(b)).c_str());
    Animation* animation = static_cast<Animation*>(AddComponentUnchecked(root->GetGameObject(), TypeOf<Animation>()));
    AnimationClip* clip = MakeLegacyBenchClip(count);
    animation->GetClips().push_back(PPtr<AnimationClip>(clip));
    // "Bench" is the name MakeLegacyBenchClip gives the clip.
    animation->Play(core::string("Bench"), 0);
    double time = 0.0;
    // This first Advance at time 0 runs before the timed loop, so any work done on the first call
    // is not measured.
    animation->Advance(time);
    for (auto _ : state)
    {
        // Time keeps growing without bound; the loop wrap mode keeps sampling inside the
        // one-second clip.
        time += kLegacyBenchStep;
        animation->Advance(time);
    }
    state.SetItemsProcessed(state.iterations() * count);
    DestroyObjectImmediate(&root->GetGameObject());
    // The clip is reached only through a PPtr in the component's clip list, so it is destroyed
    // separately after the hierarchy.
    DestroySingleObject(clip);
}

// The anchor: the three curve evaluations per transform and nothing else.
void BM_LegacyAnimationBareCurves(benchmark::State& state)
{
    RegisterLegacyBenchClasses();
    const int count = int(state.range(0));
    AnimationClip* clip = MakeLegacyBenchClip(count);
    double time = 0.0;
    for (auto _ : state)
    {
        time += kLegacyBenchStep;
        // fmod folds time into [0, 1), the clip's key range, as looping does; after 61 steps, time
        // ≈ 1.0167 gives t ≈ 0.0167.
        const float t = float(std::fmod(time, 1.0));
        // One component of each result is added into sum, and sum is passed to DoNotOptimize, so
        // the compiler cannot drop the evaluations.
        float sum = 0.0f;
        for (int b = 0; b < count; ++b)
        {
            sum += clip->GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t).x;
            sum += clip->GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t).y;
            sum += clip->GetScaleCurves()[size_t(b)].curve.EvaluateClamp(t).x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    DestroySingleObject(clip);
}
}

BENCHMARK(BM_LegacyAnimationBareCurves)->Arg(16)->Arg(256);
BENCHMARK(BM_LegacyAnimationAdvance)->Arg(16)->Arg(256);
