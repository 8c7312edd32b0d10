// The animation module through the script runtime: its table of script
// classes, the marks its listener puts on state machine behaviour caches,
// and curves driving the fields of a script object, by binding and through
// the module's evaluator.
#include "Modules/Animation/AnimationTestSupport.h"

#include <string>

#include "Modules/Animation/AnimationModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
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
        if (slot != 8 && slot != 10)
            EXPECT_NE(nullptr, slots[slot]) << "slot " << slot;
    }
    EXPECT_STREQ("AnimationState", ScriptingClassGetName(table.animationState));
    EXPECT_STREQ("MiruxEngine.Animations", ScriptingClassGetNamespace(table.animatorControllerPlayable));
    EXPECT_STREQ("StateMachineBehaviour", ScriptingClassGetName(table.stateMachineBehaviour));
}
