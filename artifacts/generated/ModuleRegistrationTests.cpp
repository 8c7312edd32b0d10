/*
 * Tests how modules add steps to a ModuleCallbacks record and how EnsureModulesRegistered drives
 * the process record. Module steps append "+A", "-A" and so on to s_ModuleTestTrace, so their
 * running order can be read back. The finished listener copies what it sees of the record into
 * s_FinishedSeen at the moment it fires. A queued runtime initialisation sets
 * s_PendingInitializationRan; together these let the last test prove the order of steps inside
 * EnsureModulesRegistered.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
std::string s_ModuleTestTrace;

void ModuleTestCreateA() { s_ModuleTestTrace += "+A"; }
void ModuleTestDestroyA() { s_ModuleTestTrace += "-A"; }
void ModuleTestCreateC() { s_ModuleTestTrace += "+C"; }
void ModuleTestDestroyC() { s_ModuleTestTrace += "-C"; }

// What the registration-finished listener saw of the process record.
struct RegistrationFinishedSeen
{
    int calls = 0;
    bool pendingInitializationRan = false;
    bool flagAlreadySet = false;
    uint32_t createCount = 0;
    const ModuleCallbacks* record = nullptr;
};
RegistrationFinishedSeen s_FinishedSeen;
bool s_PendingInitializationRan = false;

void ModuleTestPendingInitialization(void*)
{
    s_PendingInitializationRan = true;
}

// Snapshots the record during the call: the flag and the createCallbacks count are read here, not
// after EnsureModulesRegistered returns.
void ModuleTestRegistrationFinished(ModuleCallbacks& callbacks)
{
    s_FinishedSeen.record = &callbacks;
    ++s_FinishedSeen.calls;
    s_FinishedSeen.pendingInitializationRan = s_PendingInitializationRan;
    s_FinishedSeen.flagAlreadySet = callbacks.modulesRegistered;
    s_FinishedSeen.createCount = callbacks.createCallbacks.GetCount();
}
}

// Three modules on a record of the test's own: the middle one has no steps.
TEST(ModuleCallbacks, EachModuleAddsOneEntryPerArrayAndStepsRunInModuleOrder)
{
    ModuleCallbacks callbacks;
    AddModuleCallbacks(callbacks, &ModuleTestCreateA, &ModuleTestDestroyA);
    // A module with no steps still adds one entry to each array, as the counts of 3 below show.
    AddModuleCallbacks(callbacks, nullptr, nullptr);
    AddModuleCallbacks(callbacks, &ModuleTestCreateC, &ModuleTestDestroyC);

    EXPECT_EQ(3u, callbacks.registerCallbacks.GetCount());
    EXPECT_EQ(3u, callbacks.createCallbacks.GetCount());
    EXPECT_EQ(3u, callbacks.destroyCallbacks.GetCount());
    EXPECT_EQ(0u, callbacks.registrationFinished.GetCount());

    s_ModuleTestTrace.clear();
    callbacks.registerCallbacks.Invoke();
    // Registering modules itself adds nothing to the trace, so only the create and destroy steps
    // appear below.
    EXPECT_EQ("", s_ModuleTestTrace);
    callbacks.createCallbacks.Invoke();
    callbacks.destroyCallbacks.Invoke();
    // All create steps run before the destroy steps, each array in the order the modules were
    // added. The stepless module contributes nothing, which gives "+A+C-A-C".
    EXPECT_EQ("+A+C-A-C", s_ModuleTestTrace);
}

TEST(ModuleCallbacks, ProcessRecordIsOneRecord)
{
    EXPECT_EQ(&GetModuleCallbacks(), &GetModuleCallbacks());
}

// The process record can be registered once per process, so one test walks
// the whole sequence.
TEST(ModuleCallbacks, EnsureModulesRegisteredRunsTheModuleListOnce)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The process record must not be registered yet; any earlier registration in this process
    // would fail here, so the whole sequence lives in one test.
    ASSERT_FALSE(callbacks.modulesRegistered);
    callbacks.registrationFinished.Register(&ModuleTestRegistrationFinished);
    // Queued before EnsureModulesRegistered so the listener can show whether runtime
    // initialisations had already run when it fired.
    RegisterRuntimeInitializeAndCleanup::Register(&ModuleTestPendingInitialization, nullptr, 0, nullptr);

    EnsureModulesRegistered(callbacks);

    EXPECT_TRUE(callbacks.modulesRegistered);
    // 23 is the number of modules RegisterModules adds; each adds exactly one entry per array.
    EXPECT_EQ(23u, callbacks.registerCallbacks.GetCount());
    EXPECT_EQ(23u, callbacks.createCallbacks.GetCount());
    EXPECT_EQ(23u, callbacks.destroyCallbacks.GetCount());
    EXPECT_EQ(1, s_FinishedSeen.calls);
    EXPECT_TRUE(s_FinishedSeen.pendingInitializationRan) << "runtime initialisations run before the finished listeners";
    EXPECT_FALSE(s_FinishedSeen.flagAlreadySet) << "the flag is set after the listeners";
    EXPECT_EQ(23u, s_FinishedSeen.createCount);
    EXPECT_EQ(&callbacks, s_FinishedSeen.record);

    // This second call returns at the modulesRegistered check, so the counts and the listener's
    // call count stay unchanged.
    EnsureModulesRegistered(callbacks);

    EXPECT_EQ(23u, callbacks.registerCallbacks.GetCount());
    EXPECT_EQ(23u, callbacks.createCallbacks.GetCount());
    EXPECT_EQ(23u, callbacks.destroyCallbacks.GetCount());
    EXPECT_EQ(1, s_FinishedSeen.calls);

    // Every module's steps can run, start-up then shut-down.
    callbacks.createCallbacks.Invoke();
    callbacks.destroyCallbacks.Invoke();
}
