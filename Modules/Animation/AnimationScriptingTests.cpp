// The animation module through the script runtime: its table of script
// classes, the marks its listener puts on state machine behaviour caches,
// and curves driving the fields of a script object, by binding and through
// the module's evaluator.
#include "Modules/Animation/AnimationTestSupport.h"

#include <string>

#include "Modules/Animation/AnimationModuleScriptingClasses.h"
#include "Modules/Animation/Binding/AnimatedPropertyEvaluator.h"
#include "Modules/Animation/Binding/ScriptFieldBinding.h"
#include "Modules/Animation/MotionAnimation.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Testing/LogCapture.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
ScriptingImage* s_AnimationChecksImage = nullptr;

// The runtime and a script manager over the engine and animation assemblies
// and the checks, once per process.
bool StartAnimationScripts()
{
    if (s_AnimationChecksImage != nullptr)
        return true;
    if (!IsScriptingInitialized() && !ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
        return false;
    MonoManager* manager = NewObject<MonoManager>();
    for (const char* name : {"MiruxEngine.dll", "MiruxEngine.CoreModule.dll", "MiruxEngine.AnimationModule.dll"})
        manager->m_AssemblyNames.push_back(name);
    manager->LoadAssembliesAndBuildTables();
    s_AnimationChecksImage = ScriptingOpenAssemblyImage(MIRUX_ANIMATION_CHECKS_DIR "/MiruxTests.Animation.dll");
    if (s_AnimationChecksImage == nullptr)
        return false;
    manager->m_AssemblyNames.push_back("MiruxTests.Animation.dll");
    manager->m_Images.push_back(s_AnimationChecksImage);
    return true;
}

ScriptingClass* AnimationChecksClass(const char* name)
{
    ScriptingClass* klass = ScriptingClassFromName(s_AnimationChecksImage, "MiruxTests.Animation", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

ScriptingObject* CallAnimationCheck(const char* className, const char* name, ScriptingArguments arguments = ScriptingArguments())
{
    ScriptingClass* klass = AnimationChecksClass(className);
    ScriptingMethod* method = klass != nullptr ? ScriptingFindMethod(klass, name, arguments.GetCount()) : nullptr;
    EXPECT_NE(nullptr, method) << className << "." << name;
    if (method == nullptr)
        return nullptr;
    ScriptingObject* exception = nullptr;
    ScriptingObject* answer = ScriptingInvokeMethod(method, nullptr, arguments, &exception);
    EXPECT_EQ(nullptr, exception) << className << "." << name << " raised";
    return answer;
}

std::string DescribeDriven(ScriptingObject* driven)
{
    ScriptingArguments arguments;
    arguments.AddObject(driven);
    ScriptingObject* text = CallAnimationCheck("BindingChecks", "Describe", arguments);
    return text != nullptr ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)).c_str()) : std::string();
}

class AnimationScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartAnimationScripts()); }
};
}

TEST_F(AnimationScriptingTest, TheModuleTableFindsEveryClassOfTheAssemblyWithoutAnError)
{
    LogCapture log;
    BuildAnimationModuleScriptingClasses();
    const AnimationModuleScriptingClasses& table = GetAnimationModuleScriptingClasses();
    EXPECT_FALSE(log.HasMessageContaining("Unable to find"));
    ScriptingClass* const* slots = reinterpret_cast<ScriptingClass* const*>(&table);
    // Animator, AnimatorControllerParameter: optional, and not there until the animator lands.
    for (int slot = 0; slot < kAnimationModuleScriptingClassesSlotCount; ++slot)
    {
        const bool optionalAndAbsent = slot == 8 || slot == 10;
        EXPECT_TRUE(optionalAndAbsent || slots[slot] != nullptr) << "slot " << slot;
    }
    EXPECT_STREQ("AnimationState", ScriptingClassGetName(table.animationState));
    EXPECT_STREQ("MiruxEngine.Animations", ScriptingClassGetNamespace(table.animatorControllerPlayable));
    EXPECT_STREQ("StateMachineBehaviour", ScriptingClassGetName(table.stateMachineBehaviour));
}

TEST_F(AnimationScriptingTest, TheModuleMarksStateMachineBehavioursAndSharedOnesAsTheirCachesAreBuilt)
{
    AnimationModuleCreate();
    const struct
    {
        const char* className;
        bool stateMachine;
        bool shared;
    } cases[] = {
        {"Walker", true, false},
        {"SharedWalker", true, true},
        {"PlainScript", false, false},
    };
    for (const auto& c : cases)
    {
        MonoScriptCache* cache = MonoScriptCache::Build(AnimationChecksClass(c.className), nullptr, 0);
        EXPECT_EQ(c.stateMachine, cache->IsStateMachineScript()) << c.className;
        EXPECT_EQ(c.shared, cache->IsSharedBetweenAnimators()) << c.className;
        MonoScriptCache::ReleaseWithoutManager(cache);
    }
    AnimationModuleDestroy();
    MonoScriptCache* unmarked = MonoScriptCache::Build(AnimationChecksClass("Walker"), nullptr, 0);
    EXPECT_FALSE(unmarked->IsStateMachineScript());
    MonoScriptCache::ReleaseWithoutManager(unmarked);
}

TEST_F(AnimationScriptingTest, FieldPathsBindValueFieldsAndNeverReachThroughReferences)
{
    const std::string untouched = "base 0 speed 0 weight 0 on False tint 0 0 0 0 swatch 0 0 holder 0 values 0 0 count 0 shared 0";
    const struct
    {
        const char* path;
        bool binds;
        float value;
        const char* expected;
    } cases[] = {
        {"speed", true, 2.5f, "base 0 speed 2.5 weight 0 on False tint 0 0 0 0 swatch 0 0 holder 0 values 0 0 count 0 shared 0"},
        {"weight", true, 0.25f, "base 0 speed 0 weight 0.25 on False tint 0 0 0 0 swatch 0 0 holder 0 values 0 0 count 0 shared 0"},
        {"on", true, -0.002f, "base 0 speed 0 weight 0 on True tint 0 0 0 0 swatch 0 0 holder 0 values 0 0 count 0 shared 0"},
        {"baseSpeed", true, 7.0f, "base 7 speed 0 weight 0 on False tint 0 0 0 0 swatch 0 0 holder 0 values 0 0 count 0 shared 0"},
        {"tint.a", true, 0.5f, "base 0 speed 0 weight 0 on False tint 0 0 0 0.5 swatch 0 0 holder 0 values 0 0 count 0 shared 0"},
        {"swatch.tint.a", true, 0.75f, "base 0 speed 0 weight 0 on False tint 0 0 0 0 swatch 0 0.75 holder 0 values 0 0 count 0 shared 0"},
        // Through a reference or an array the field is another object's.
        {"holder.x", false, 9.0f, nullptr},
        {"values.Length", false, 9.0f, nullptr},
        {"count", false, 9.0f, nullptr},
        {"shared", false, 9.0f, nullptr},
        {"tint.missing", false, 9.0f, nullptr},
        {"", false, 9.0f, nullptr},
    };
    for (const auto& c : cases)
    {
        ScriptingObject* driven = CallAnimationCheck("BindingChecks", "MakeDriven");
        ASSERT_NE(nullptr, driven);
        ScriptFieldBinding binding;
        ASSERT_EQ(c.binds, BindScriptField(c.path, driven, binding)) << c.path;
        if (c.binds)
            WriteScriptField(binding, driven, c.value);
        EXPECT_EQ(c.binds ? std::string(c.expected) : untouched, DescribeDriven(driven)) << c.path;
    }

    // The bool threshold either side of zero.
    ScriptingObject* driven = CallAnimationCheck("BindingChecks", "MakeDriven");
    ScriptFieldBinding on;
    ASSERT_TRUE(BindScriptField("on", driven, on));
    WriteScriptField(on, driven, 1.0f);
    WriteScriptField(on, driven, 0.0005f);
    EXPECT_EQ(untouched, DescribeDriven(driven));
}

TEST_F(AnimationScriptingTest, TheModulesEvaluatorDrivesTheBoundFieldsOfAClipAndSkipsTheRest)
{
    AnimationClip& clip = *NewObject<AnimationClip>();
    clip.Reset();
    const auto addCurve = [&clip](const char* attribute, std::initializer_list<std::pair<float, float>> keys) {
        FloatCurve curve;
        curve.attribute = attribute;
        for (const auto& key : keys)
            curve.curve.AddKey(KeyframeTpl<float>(key.first, key.second, 0.0f, 0.0f));
        clip.GetFloatCurves().push_back(curve);
    };
    addCurve("speed", {{0.0f, 0.0f}, {1.0f, 4.0f}});
    addCurve("on", {{0.0f, 0.5f}});
    addCurve("tint.a", {{0.0f, 1.0f}, {1.0f, 1.0f}});
    addCurve("holder.x", {{0.0f, 3.0f}});
    addCurve("missing", {{0.0f, 3.0f}});

    AnimationModuleCreate();
    IAnimation* module = GetIAnimation();
    ASSERT_NE(nullptr, module);
    ScriptingObject* driven = CallAnimationCheck("BindingChecks", "MakeDriven");
    IAnimatedPropertyEvaluator* evaluator = module->CreateAnimatedPropertyEvaluator(&clip, driven);
    ASSERT_NE(nullptr, evaluator);
    EXPECT_EQ(3u, static_cast<AnimatedPropertyEvaluator*>(evaluator)->GetRecords().size());
    evaluator->Evaluate(driven, 1.0f);
    EXPECT_EQ("base 0 speed 4 weight 0 on True tint 0 0 0 1 swatch 0 0 holder 0 values 0 0 count 0 shared 0", DescribeDriven(driven));
    module->DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator);
    AnimationModuleDestroy();
    DestroySingleObject(&clip);
}
