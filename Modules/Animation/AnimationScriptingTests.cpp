// The animation module through the script runtime: its table of script
// classes, the marks its listener puts on state machine behaviour caches,
// and curves driving the fields of a script object, by binding and through
// the module's evaluator.
#include "Modules/Animation/AnimationTestSupport.h"

#include <string>

#include "Modules/Animation/AnimationModuleScriptingClasses.h"
#include "Modules/Animation/Binding/AnimatedPropertyEvaluator.h"
#include "Modules/Animation/Binding/ScriptFieldBinding.h"
#include "Modules/Animation/Legacy/AnimationEventDispatch.h"
#include "Modules/Animation/MotionAnimation.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Testing/LogCapture.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
// Set only after the checks assembly opens; a non-null value is what tells StartAnimationScripts
// the whole start has already run, so later fixtures return at once.
ScriptingImage* s_AnimationChecksImage = nullptr;

// The runtime and a script manager over the engine and animation assemblies
// and the checks, once per process.
bool StartAnimationScripts()
{
    if (s_AnimationChecksImage != nullptr)
        return true;
    // A runtime already initialized elsewhere in the process is reused; initializing is attempted
    // only when there is none, and a failure makes the start report false.
    if (!IsScriptingInitialized() && !ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
        return false;
    // The manager loads the engine, core and animation assemblies and builds its tables from them
    // before the checks assembly is known to it.
    MonoManager* manager = NewObject<MonoManager>();
    for (const char* name : {"MiruxEngine.dll", "MiruxEngine.CoreModule.dll", "MiruxEngine.AnimationModule.dll"})
        manager->m_AssemblyNames.push_back(name);
    manager->LoadAssembliesAndBuildTables();
    // The checks assembly is opened on its own and appended to the manager's names and images only
    // after the load, so it sits beside the loaded assemblies without going through
    // LoadAssembliesAndBuildTables.
    s_AnimationChecksImage = ScriptingOpenAssemblyImage(MIRUX_ANIMATION_CHECKS_DIR "/MiruxTests.Animation.dll");
    if (s_AnimationChecksImage == nullptr)
        return false;
    manager->m_AssemblyNames.push_back("MiruxTests.Animation.dll");
    manager->m_Images.push_back(s_AnimationChecksImage);
    return true;
}

// Looks up a checks class in the MiruxTests.Animation namespace; a miss is a non-fatal failure
// naming the class, and null comes back so the caller can carry on.
ScriptingClass* AnimationChecksClass(const char* name)
{
    ScriptingClass* klass = ScriptingClassFromName(s_AnimationChecksImage, "MiruxTests.Animation", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

// Runs a static method of a checks class, found by name and by the number of arguments, with no
// instance. A missing class or method fails the test and answers null without invoking; an
// exception from the method is recorded as a failure, and whatever the method returned is passed
// back.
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

// Renders a driven object through BindingChecks.Describe as one line of field names and values,
// the text the binding tests compare; a null answer becomes the empty string.
std::string DescribeDriven(ScriptingObject* driven)
{
    ScriptingArguments arguments;
    arguments.AddObject(driven);
    ScriptingObject* text = CallAnimationCheck("BindingChecks", "Describe", arguments);
    return text != nullptr ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)).c_str()) : std::string();
}

std::string AnimationCheckText(const char* className, const char* name)
{
    ScriptingObject* text = CallAnimationCheck(className, name);
    return text != nullptr ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)).c_str()) : std::string();
}

class AnimationScriptingTest : public ::testing::Test
{
protected:
    // Each scripting test stops at once when the runtime or the checks assembly could not be
    // started.
    void SetUp() override { ASSERT_TRUE(StartAnimationScripts()); }
};

// An active object with a transform, an Animation and two script
// components of the checks' EventReceiver.
class AnimationEventScriptingTest : public AnimationScriptingTest
{
protected:
    void SetUp() override
    {
        AnimationScriptingTest::SetUp();
        target = NewObject<GameObject>();
        target->Reset();
        target->SetName("Target");
        AddComponentUnchecked(*target, TypeOf<Transform>());
        animation = static_cast<Animation*>(AddComponentUnchecked(*target, TypeOf<Animation>()));
        // Two EventReceiver components on the one object each receive every event, which is why
        // every expected log below repeats each entry twice.
        for (int i = 0; i < 2; ++i)
        {
            core::string error(kMemString);
            EXPECT_NE(nullptr, AddComponent(*target, TypeOf<MonoBehaviour>(), AnimationChecksClass("EventReceiver"), &error)) << error.c_str();
        }
        target->Activate();
        // TakeLog hands back the log and empties it, so reading it once here drops anything an
        // earlier test left behind.
        AnimationCheckText("EventChecks", "TakeLog");
    }
    void TearDown() override
    {
        // The clips the fixture made are destroyed separately from the game object.
        DestroyObjectImmediate(target);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }

    // A looping legacy clip of one second with one event.
    AnimationClip& MakeLoopingClip(const char* name, const AnimationEvent& event)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->Reset();
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(2);
        Vector3Curve position;
        // Two keys with slope 1 at both ends move x in a straight line from 0 at 0 s to 1 at 1 s,
        // giving the clip its one-second length.
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
        clip->GetPositionCurves().push_back(position);
        clip->GetEvents().push_back(event);
        // AwakeFromLoad runs after the curve and the event are in place, so the clip is prepared
        // from its finished contents.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(clip);
        // Listing the clip on the Animation is what lets Play find it by name; the clips vector
        // only serves teardown.
        animation->GetClips().push_back(PPtr<AnimationClip>(clip));
        return *clip;
    }

    GameObject* target = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationClip*> clips;
};

// Runs an API check with the given wrappers; its answer.
std::string AnimationApiCheck(const char* name, std::initializer_list<Object*> objects)
{
    ScriptingArguments arguments;
    // Each object travels as its script wrapper and a null stays null; the API checks answer the
    // empty string when all their checks pass, as the tests below expect.
    for (Object* object : objects)
        arguments.AddObject(object != nullptr ? ScriptingWrapperFor(object) : nullptr);
    ScriptingObject* text = CallAnimationCheck("ApiChecks", name, arguments);
    return text != nullptr ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)).c_str()) : std::string();
}

// A legacy clip at 30 frames a second moving x from 0 to `length` over
// `length` seconds, with a key every frame.
AnimationClip* MakeApiClip(const char* name, float length)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->Reset();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetSampleRate(30.0f);
    Vector3Curve position;
    const Vector3f slope(1.0f, 0.0f, 0.0f);
    // Rounded to the nearest whole frame: a length of 2 gives 60 frames and so 61 keys at 0, 1/30,
    // and so on up to 2 s.
    const int frames = int(length * 30.0f + 0.5f);
    for (int frame = 0; frame <= frames; ++frame)
    {
        const float time = float(frame) / 30.0f;
        // A value equal to the time and slope 1 at every key make x exactly the clip time, so
        // sampling Walk at 0.5 s gives x 0.5.
        position.curve.AddKey(KeyframeTpl<Vector3f>(time, Vector3f(time, 0.0f, 0.0f), slope, slope));
    }
    clip->GetPositionCurves().push_back(position);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

AnimationEvent MakeScriptEvent(const char* function, float time = 0.5f)
{
    // Only the time and function name are set; the tests fill any parameter they need afterwards.
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}
}

TEST_F(AnimationScriptingTest, TheModuleTableFindsEveryClassOfTheAssemblyWithoutAnError)
{
    // The capture starts before the build so a required class that cannot be found shows up as an
    // Unable to find message.
    LogCapture log;
    BuildAnimationModuleScriptingClasses();
    const AnimationModuleScriptingClasses& table = GetAnimationModuleScriptingClasses();
    EXPECT_FALSE(log.HasMessageContaining("Unable to find"));
    // Reading the table as an array of pointers rests on the static_assert next to the table's
    // fill function, one pointer per slot.
    ScriptingClass* const* slots = reinterpret_cast<ScriptingClass* const*>(&table);
    // Animator, AnimatorControllerParameter: optional, and not there until the animator lands.
    for (int slot = 0; slot < kAnimationModuleScriptingClassesSlotCount; ++slot)
    {
        // Slots 8 and 10 are animator and animatorControllerParameter in the struct's field order,
        // the two entries allowed to stay null.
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
    // The assemblies' load makes the table the marking reads.
    ReleaseAnimationModuleScriptingClasses();
    GlobalCallbacks::Get().didLoadScriptAssemblies.Invoke();
    EXPECT_NE(nullptr, GetAnimationModuleScriptingClassesIfBuilt());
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
        // Each cache is built fresh, so any mark it carries can only come from the module's
        // listener at build time.
        MonoScriptCache* cache = MonoScriptCache::Build(AnimationChecksClass(c.className), nullptr, 0);
        EXPECT_EQ(c.stateMachine, cache->IsStateMachineScript()) << c.className;
        EXPECT_EQ(c.shared, cache->IsSharedBetweenAnimators()) << c.className;
        MonoScriptCache::ReleaseWithoutManager(cache);
    }
    AnimationModuleDestroy();
    // Built after AnimationModuleDestroy, a Walker cache stays unmarked, showing the listener goes
    // away with the module.
    MonoScriptCache* unmarked = MonoScriptCache::Build(AnimationChecksClass("Walker"), nullptr, 0);
    EXPECT_FALSE(unmarked->IsStateMachineScript());
    MonoScriptCache::ReleaseWithoutManager(unmarked);
}

TEST_F(AnimationScriptingTest, FieldPathsBindValueFieldsAndNeverReachThroughReferences)
{
    // What MakeDriven produces with nothing written; every path that does not bind must leave the
    // object exactly like this.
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
        // A fresh driven object for every case keeps one case's write out of the next description.
        ScriptingObject* driven = CallAnimationCheck("BindingChecks", "MakeDriven");
        ASSERT_NE(nullptr, driven);
        ScriptFieldBinding binding;
        ASSERT_EQ(c.binds, BindScriptField(c.path, driven, binding)) << c.path;
        // Only bound paths are written; a failed bind must leave the object unchanged.
        if (c.binds)
            WriteScriptField(binding, driven, c.value);
        EXPECT_EQ(c.binds ? std::string(c.expected) : untouched, DescribeDriven(driven)) << c.path;
    }

    // The bool threshold either side of zero.
    ScriptingObject* driven = CallAnimationCheck("BindingChecks", "MakeDriven");
    ScriptFieldBinding on;
    ASSERT_TRUE(BindScriptField("on", driven, on));
    // A value as small as -0.002 turns the flag on above, while 0.0005 here turns it back off, so
    // neither the sign nor exact zero decides the bool.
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
    // speed runs from 0 to 4 over one second, on holds 0.5 and tint.a holds 1; holder.x reaches
    // through a reference and missing names no field, so neither gets a record.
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
    // Three records, for speed, on and tint.a, the curves whose paths bind on the driven object.
    EXPECT_EQ(3u, static_cast<AnimatedPropertyEvaluator*>(evaluator)->GetRecords().size());
    // At 1 s speed reads 4, the 0.5 on the bool curve sets on to True and tint.a is 1; the two
    // unbound curves write nothing.
    evaluator->Evaluate(driven, 1.0f);
    EXPECT_EQ("base 0 speed 4 weight 0 on True tint 0 0 0 1 swatch 0 0 holder 0 values 0 0 count 0 shared 0", DescribeDriven(driven));
    module->DestroyAnimatedPropertyEvaluator(evaluator);
    // The destroy call also sets the caller's pointer to null.
    EXPECT_EQ(nullptr, evaluator);
    AnimationModuleDestroy();
    DestroySingleObject(&clip);
}

TEST_F(AnimationEventScriptingTest, EveryReceiverGetsTheArgumentItsParameterAsksForAndOtherShapesAreRefused)
{
    Transform* transform = target->QueryComponent<Transform>();
    // This clip serves only as an object of the wrong type for OnTransform; its own event never
    // fires here because nothing is played.
    AnimationClip& clip = MakeLoopingClip("Unrelated", MakeScriptEvent("Nothing"));
    const struct
    {
        const char* function;
        Object* object;
        const char* log;
        bool refused;
    } cases[] = {
        {"OnStep", nullptr, "step 0.5;step 0.5;", false},
        {"OnCount", nullptr, "count 7;count 7;", false},
        {"OnText", nullptr, "text hi;text hi;", false},
        {"OnKind", nullptr, "kind Jump;kind Jump;", false},
        {"OnTransform", transform, "transform Transform;transform Transform;", false},
        {"OnTransform", nullptr, "transform null;transform null;", false},
        // A clip is no Transform: refused, not passed as null.
        {"OnTransform", &clip, "", true},
        {"OnTwo", nullptr, "", true},
        {"OnVector", nullptr, "", true},
        {"NoSuchMethod", nullptr, "", false},
    };
    for (const auto& c : cases)
    {
        AnimationEvent event = MakeScriptEvent(c.function);
        event.floatParameter = 0.5f;
        // OnKind is given 2 and logs it by its enum name; every other function gets 7.
        event.intParameter = c.function == std::string("OnKind") ? 2 : 7;
        event.data = "hi";
        event.objectReferenceParameter = PPtr<Object>(c.object);
        LogCapture log;
        // Every shape, even a method no receiver has, counts as fired; a refused one is told apart
        // only by the error it logs naming the function and EventReceiver.
        EXPECT_TRUE(FireAnimationEvent(event, *animation, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.log, AnimationCheckText("EventChecks", "TakeLog")) << c.function;
        EXPECT_EQ(c.refused, log.HasMessageContaining(std::string("Failed to call AnimationEvent ") + c.function + " of class EventReceiver")) << c.function;
    }
}

TEST_F(AnimationEventScriptingTest, ARecordParameterReceivesTheWholeEventWithTheAnimatorsRecords)
{
    AnimationEvent event = MakeScriptEvent("OnRecord", 0.25f);
    event.data = "hi";
    event.floatParameter = 1.5f;
    event.intParameter = 3;
    event.objectReferenceParameter = PPtr<Object>(target->QueryComponent<Transform>());
    const AnimatorStateInfoRecord state = {11, 22, 33, 0.5f, 2.0f, 1.0f, 1.0f, 44, 1};
    const AnimatorClipInfoRecord clipInfo = {0, 0.75f};
    // The state and clip records go in as pointers with no sender, so the delivered event reports
    // an animator origin, sender null and the clip's 0.75.
    FireAnimationEvent(event, *animation, nullptr, &state, &clipInfo);
    EXPECT_EQ("record;record;", AnimationCheckText("EventChecks", "TakeLog"));
    EXPECT_EQ("time 0.25 function OnRecord text hi float 1.5 int 3 legacy False animator True sender null state 11 33 2 True clip 0.75 object Transform",
        AnimationCheckText("EventChecks", "DescribeLast"));
    // Delivered, the event forgets the records it was given.
    EXPECT_EQ(nullptr, event.animatorStateInfo);
    EXPECT_EQ(nullptr, event.stateSender);
}

TEST_F(AnimationEventScriptingTest, ALoopingClipsEventReachesTheScriptsOncePerLoopAlsoAcrossTheWrap)
{
    AnimationEvent step = MakeScriptEvent("OnStep");
    step.floatParameter = 0.5f;
    MakeLoopingClip("Walk", step);
    ASSERT_TRUE(animation->Play(core::string("Walk"), 0));
    const struct
    {
        double time;
        const char* log;
    } frames[] = {
        {0.4, ""},
        {0.6, "step 0.5;step 0.5;"},
        {0.9, ""},
        // 0.9 to 1.6 wraps and passes 1.5 once.
        {1.6, "step 0.5;step 0.5;"},
        {2.4, ""},
        // A frame longer than the loop passes the event twice (2.5 and 3.5).
        {3.6, "step 0.5;step 0.5;step 0.5;step 0.5;"},
        {4.45, ""},
        {4.55, "step 0.5;step 0.5;"},
    };
    for (const auto& frame : frames)
    {
        // Advance takes a play time that only grows, and each read of the log holds the events
        // passed between the previous time and this one; the event at 0.5 s of each loop falls at
        // 0.5, 1.5, 2.5, 3.5 and 4.5.
        animation->Advance(frame.time);
        EXPECT_EQ(frame.log, AnimationCheckText("EventChecks", "TakeLog")) << "at " << frame.time;
    }
}

TEST_F(AnimationEventScriptingTest, ALegacyStateSendsItsHandleWithTheRecord)
{
    MakeLoopingClip("Wave", MakeScriptEvent("OnRecord"));
    ASSERT_TRUE(animation->Play(core::string("Wave"), 0));
    // 0.6 s passes the default event time of 0.5 once, giving one log entry per receiver.
    animation->Advance(0.6);
    EXPECT_EQ("record;record;", AnimationCheckText("EventChecks", "TakeLog"));
    // Delivered from a legacy state, the event names that state, Wave, as its sender and carries
    // empty animator records.
    EXPECT_EQ("time 0.5 function OnRecord text  float 0 int 0 legacy True animator False sender Wave state 0 0 0 False clip 0 object null",
        AnimationCheckText("EventChecks", "DescribeLast"));
}

TEST_F(AnimationEventScriptingTest, TheScriptAPIReadsPlaysAndStopsStatesByName)
{
    AnimationClip* walk = MakeApiClip("Walk", 2.0f);
    AnimationClip* run = MakeApiClip("Run", 1.0f);
    clips.push_back(walk);
    clips.push_back(run);
    animation->GetClips().push_back(PPtr<AnimationClip>(walk));
    animation->GetClips().push_back(PPtr<AnimationClip>(run));
    animation->SetClip(PPtr<AnimationClip>(walk));
    // The capture covers the check's attempt to play a state named Missing, whose not-found
    // message is checked below.
    LogCapture log;
    EXPECT_EQ("", AnimationApiCheck("StatesAreReadAndWrittenByName", {animation}));
    EXPECT_TRUE(log.HasMessageContaining("The animation state Missing could not be played because it couldn't be found!"));
    EXPECT_EQ("", AnimationApiCheck("ClipsAnswerTheirSettings", {walk}));

    // Sampling a clip onto another object at 0.5 s.
    GameObject* other = NewObject<GameObject>();
    other->Reset();
    AddComponentUnchecked(*other, TypeOf<Transform>());
    other->Activate();
    // Walk's x equals its time, so sampling at 0.5 s onto the other object's transform puts it at
    // 0.5 0 0.
    EXPECT_EQ("0.5 0 0", AnimationApiCheck("SampledAt", {walk, other}));
    DestroyObjectImmediate(other);
}

// The copy itself is the component's test; here the script's arguments
// reach it in their order.
TEST_F(AnimationEventScriptingTest, AddClipFromAScriptMakesTheNamedRangeWithItsLoopFrame)
{
    // Source has a key every thirtieth of a second for one second; the part is expected to hold
    // four of them, frames 0 to 3, and to end its range at 3/30 s.
    AnimationClip* source = MakeApiClip("Source", 1.0f);
    clips.push_back(source);
    AnimationApiCheck("AddPart", {animation, source});
    AnimationState* part = animation->GetState(core::string("Part"));
    ASSERT_NE(nullptr, part);
    ASSERT_NE(nullptr, part->GetClip());
    EXPECT_EQ(4, part->GetClip()->GetPositionCurves().front().curve.GetKeyCount());
    EXPECT_NEAR(3.0f / 30.0f, part->GetRangeStop(), 1e-6f);
}

TEST_F(AnimationEventScriptingTest, AGoneStateAndAGoneComponentRaiseAndReachNothing)
{
    AnimationClip* walk = MakeApiClip("Walk", 2.0f);
    clips.push_back(walk);
    animation->GetClips().push_back(PPtr<AnimationClip>(walk));
    // KeepWalk runs while the component still exists, before it is destroyed under the script's
    // wrapper.
    AnimationApiCheck("KeepWalk", {animation});
    ScriptingObject* wrapper = ScriptingWrapperFor(animation);
    ScriptingGCHandle keep;
    // A strong handle keeps the wrapper alive after the native component is destroyed, so
    // GoneObjectsRaise receives a wrapper whose component is gone; the handle is released at the
    // end.
    keep.AcquireStrong(wrapper);
    DestroyObjectImmediate(animation);
    // Cleared so nothing later in the test touches the destroyed component.
    animation = nullptr;
    ScriptingArguments arguments;
    arguments.AddObject(wrapper);
    ScriptingObject* text = CallAnimationCheck("ApiChecks", "GoneObjectsRaise", arguments);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("", std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text)).c_str()));
    keep.Release();
}
