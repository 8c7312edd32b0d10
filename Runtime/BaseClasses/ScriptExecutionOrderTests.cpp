/*
 * Tests the execution-order table and the script-cache hook: every class starts with no
 * awake-queue override and native order 0, overrides stay per class and bad settings are refused
 * with one logged error, and the hook's answer replaces the class order only for the object it
 * recognises. The fixture's TearDown removes the hook and puts BaseClassesTestThing back to 18, so
 * each test starts from the defaults whatever the previous one set. The hook answers for whichever
 * identifier s_ScriptOrderTestScriptID holds, so the third test sets that before installing it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseClassesTestClasses.h"
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Compared against every identifier the hook is asked about; the third test stores its scripted
// object's identifier here.
int32_t s_ScriptOrderTestScriptID = 0;

// Answers -7 for the one object that "has a script".
bool ScriptOrderTestHook(int32_t instanceID, const Type*, int32_t* order)
{
    if (instanceID != s_ScriptOrderTestScriptID)
        return false;
    *order = -7;
    return true;
}

class ScriptExecutionOrderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetScriptCacheExecutionOrderHook(nullptr);
        SetAwakeQueueOverride(TypeOf<BaseClassesTestThing>(), kNoAwakeQueueOverride);
    }
};
}

TEST_F(ScriptExecutionOrderTest, EveryClassStartsWithoutOverrideAndOrderZero)
{
    // The unregistered class reads as the "[UNREGISTERED]" placeholder (see the last refused
    // case's message), so it checks the defaults for a class without an index.
    for (const Type* type : {TypeOf<Object>(), TypeOf<BaseClassesTestThing>(), TypeOf<BaseClassesTestUnregistered>()})
    {
        EXPECT_EQ(18, GetAwakeQueueOverride(type)) << type->GetName();
        // With no hook installed the identifier is not looked at, so the class entry's native
        // order 0 answers.
        EXPECT_EQ(0, GetScriptExecutionOrderWithClass(-12, type)) << type->GetName();
    }
}

TEST_F(ScriptExecutionOrderTest, OverrideIsPerClassAndBadValuesAreRefused)
{
    SetAwakeQueueOverride(TypeOf<BaseClassesTestThing>(), 0);
    EXPECT_EQ(0, GetAwakeQueueOverride(TypeOf<BaseClassesTestThing>()));
    // The subclass has its own entry, so an override on its base does not reach it.
    EXPECT_EQ(18, GetAwakeQueueOverride(TypeOf<BaseClassesTestSubThing>()));
    SetAwakeQueueOverride(TypeOf<BaseClassesTestThing>(), 17);
    EXPECT_EQ(17, GetAwakeQueueOverride(TypeOf<BaseClassesTestThing>()));
    // Setting the group in the low half leaves the high half, the native order, at 0.
    EXPECT_EQ(0, GetScriptExecutionOrderWithClass(-12, TypeOf<BaseClassesTestThing>()));

    struct Case
    {
        const Type* type;
        int32_t group;
        const char* message;
    };
    // 19 and -1 lie just outside 0 to 18, and the unregistered class is refused even with a valid
    // group; each call must log exactly one error naming the class as its record reads.
    const Case cases[] = {
        {TypeOf<BaseClassesTestThing>(), 19, "Cannot set awake queue group 19 for class BaseClassesTestThing (groups 0 to 17, 18 for none, on an indexed class)."},
        {TypeOf<BaseClassesTestThing>(), -1, "Cannot set awake queue group -1 for class BaseClassesTestThing (groups 0 to 17, 18 for none, on an indexed class)."},
        {TypeOf<BaseClassesTestUnregistered>(), 3, "Cannot set awake queue group 3 for class [UNREGISTERED] (groups 0 to 17, 18 for none, on an indexed class)."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        SetAwakeQueueOverride(c.type, c.group);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.message, log.Entries()[0].message);
        EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    }
    // The refused calls kept the last accepted value, 17, and gave the unregistered class no
    // override.
    EXPECT_EQ(17, GetAwakeQueueOverride(TypeOf<BaseClassesTestThing>()));
    EXPECT_EQ(18, GetAwakeQueueOverride(TypeOf<BaseClassesTestUnregistered>()));
}

TEST_F(ScriptExecutionOrderTest, ScriptCacheOrderComesFromTheHookWhenItAnswers)
{
    BaseClassesTestThing* scripted = NewObject<BaseClassesTestThing>();
    BaseClassesTestThing* plain = NewObject<BaseClassesTestThing>();
    const int32_t scriptedID = scripted->GetInstanceID();
    const int32_t plainID = plain->GetInstanceID();
    s_ScriptOrderTestScriptID = scriptedID;

    // Before the hook is installed both objects answer class order 0, and the comparison is
    // strict, so neither sorts first.
    EXPECT_FALSE(CompareScriptExecutionOrder(scriptedID, plainID));
    SetScriptCacheExecutionOrderHook(&ScriptOrderTestHook);
    EXPECT_EQ(-7, GetScriptExecutionOrderWithClass(scriptedID, TypeOf<BaseClassesTestThing>()));
    EXPECT_EQ(0, GetScriptExecutionOrderWithClass(plainID, TypeOf<BaseClassesTestThing>()));
    EXPECT_EQ(-7, GetScriptExecutionOrder(scriptedID));
    // -7 is lower than 0, so the scripted object sorts first, and the strict comparison makes the
    // reverse false.
    EXPECT_TRUE(CompareScriptExecutionOrder(scriptedID, plainID));
    EXPECT_FALSE(CompareScriptExecutionOrder(plainID, scriptedID));

    // A gone object has order 0, whatever the hook would say.
    DestroySingleObject(scripted);
    EXPECT_EQ(0, GetScriptExecutionOrder(scriptedID));
    // Identifier 0 is checked as well and also yields 0.
    EXPECT_EQ(0, GetScriptExecutionOrder(0));
    DestroySingleObject(plain);
}
