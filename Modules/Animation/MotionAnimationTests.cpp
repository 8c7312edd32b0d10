// The animation module's start and stop without the script runtime: the
// module object behind IAnimation, the script-cache listener, and the
// evaluator operations' answers for what is not a clip.
#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/MotionAnimation.h"
#include "Runtime/Misc/GlobalCallbacks.h"

TEST(MotionAnimationModule, StartPublishesTheModuleAndListensToScriptCachesAndStopUndoesBoth)
{
    IAnimation* const before = GetIAnimation();
    SetIAnimation(nullptr);
    CallbackArray<void(MonoScriptCache*)>& listeners = GlobalCallbacks::Get().didBuildScriptCache;
    const uint32_t listenersBefore = listeners.GetCount();
    const uint32_t loadListenersBefore = GlobalCallbacks::Get().didLoadScriptAssemblies.GetCount();

    AnimationModuleCreate();
    EXPECT_NE(nullptr, dynamic_cast<MotionAnimation*>(GetIAnimation()));
    EXPECT_EQ(listenersBefore + 1, listeners.GetCount());
    EXPECT_EQ(loadListenersBefore + 1, GlobalCallbacks::Get().didLoadScriptAssemblies.GetCount());
    // A cache without a class is left alone rather than crashing the build.
    listeners.Invoke(nullptr);

    AnimationModuleDestroy();
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(listenersBefore, listeners.GetCount());
    EXPECT_EQ(loadListenersBefore, GlobalCallbacks::Get().didLoadScriptAssemblies.GetCount());
    // A second stop finds nothing to free.
    AnimationModuleDestroy();
    EXPECT_EQ(nullptr, GetIAnimation());
    SetIAnimation(before);
}

TEST(MotionAnimationModule, EvaluatorsNeedAClipAndDestroyingClearsThePointer)
{
    MotionAnimation module;
    EXPECT_EQ(nullptr, module.CreateAnimatedPropertyEvaluator(nullptr, nullptr));
    GameObject& notAClip = *NewObject<GameObject>();
    EXPECT_EQ(nullptr, module.CreateAnimatedPropertyEvaluator(&notAClip, nullptr));
    DestroySingleObject(&notAClip);

    // A clip with a null script object: an evaluator without records that
    // evaluates to nothing.
    AnimationClip& clip = *NewObject<AnimationClip>();
    clip.Reset();
    clip.GetFloatCurves().emplace_back();
    clip.GetFloatCurves().back().attribute = "speed";
    IAnimatedPropertyEvaluator* evaluator = module.CreateAnimatedPropertyEvaluator(&clip, nullptr);
    ASSERT_NE(nullptr, evaluator);
    evaluator->Evaluate(nullptr, 0.5f);
    module.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator);
    module.DestroyAnimatedPropertyEvaluator(evaluator);
    DestroySingleObject(&clip);
}
