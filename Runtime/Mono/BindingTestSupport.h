// Test support of the binding tests: the global managers the bindings reach
// (delayed calls, tags) installed for one test, frames of the delayed calls
// and update lists on a clock of their own (a sixtieth of a second each),
// and the checks of the checks assembly run from C++.
//
// Threading: main thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"

class BindingTestClock : public DelayedCallTimeSource
{
public:
    double GetFrameTime() const override { return time; }
    double GetFixedTime() const override { return time; }
    double GetActiveTime() const override { return time; }
    int32_t GetFrameCount() const override { return frame; }

    double time = 0.0;
    int32_t frame = 0;
};

class BindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Main-thread work that earlier tests or their finalised objects
        // queued goes first, so that the tests count only their own.
        RunMainThreadTasks();
        SetDelayedCallTimeSource(&m_Clock);
        m_DelayedID = NewObject<DelayedCallManager>()->GetInstanceID();
        SetManagerInContext(ManagerContext::kDelayedCallManager, Object::IDToPointer(m_DelayedID));
        m_TagsID = NewObject<TagManager>()->GetInstanceID();
        SetManagerInContext(ManagerContext::kTagManager, Object::IDToPointer(m_TagsID));
        TakeLog();
    }

    void TearDown() override
    {
        // Each check destroys what it made; the managers go last.
        SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        SetManagerInContext(ManagerContext::kTagManager, nullptr);
        for (int32_t id : { m_DelayedID, m_TagsID })
        {
            if (Object* manager = Object::IDToPointer(id))
                DestroySingleObject(manager);
        }
        SetDelayedCallTimeSource(nullptr);
    }

public:
    // Runs a static check of the checks assembly (namespace "MiruxTests");
    // the test fails with the exception's message and trace when it throws.
    // Tests of other fixtures call it as BindingTest::RunCheck.
    static void RunCheck(const char* className, const char* methodName, ScriptingObject* argument = nullptr)
    {
        ScriptingMethod* method = ScriptingHost::ChecksMethod(className, methodName);
        ASSERT_NE(nullptr, method);
        ScriptingInvocation invocation(method);
        invocation.SetLogException(false);
        if (argument != nullptr)
            invocation.Arguments().AddObject(argument);
        ScriptingObject* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            ScriptingExceptionInfo info;
            ScriptingExtractExceptionInfo(exception, info);
            FAIL() << className << "." << methodName << ": " << info.message.c_str() << "\n" << info.stackTrace.c_str();
        }
    }

protected:
    // The entries of the checks' LifeLog so far, joined by ", ", and a fresh log.
    static std::string TakeLog()
    {
        ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
        ScriptingString* text = take.InvokeReturnString();
        return text != nullptr ? std::string(ScriptingStringToCoreString(text).c_str()) : std::string("<no log>");
    }

    void Frame()
    {
        ++m_Clock.frame;
        m_Clock.time += 1.0 / 60.0;
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetBehaviourManager().Update();
    }

    BindingTestClock m_Clock;
    int32_t m_DelayedID = 0;
    int32_t m_TagsID = 0;
};
