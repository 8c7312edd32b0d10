// The player loop's script entry points and the rectangle transforms'
// driven-properties hook, against the real engine assembly.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
// Returns the script side's log text. Each test calls it first to throw away earlier entries, and
// an empty answer after a second drain shows that a take empties the log.
std::string TakeLog()
{
    ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
    return std::string(ScriptingStringToCoreString(take.InvokeReturnString()).c_str());
}

// A negative argument means no argument is added, so only non-negative ints reach the probe.
ScriptingObject* CallProbe(const char* method, int argument = -1)
{
    ScriptingInvocation invocation(ScriptingHost::ChecksMethod("PlayerLoopProbe", method));
    if (argument >= 0)
        invocation.Arguments().AddInt(argument);
    return invocation.Invoke();
}

bool ProbeAnswer(const char* method, int argument = -1)
{
    ScriptingObject* answer = CallProbe(method, argument);
    // The probe's boxed bool is read as its first byte; a null result counts as false.
    return answer != nullptr && *static_cast<const uint8_t*>(ScriptingObjectUnbox(answer)) != 0;
}

TEST(ScriptingPlayerLoopSteps, PostedWorkRunsInPostingOrderWhenTheStepDrainsTheContext)
{
    // Posting alone runs nothing. One drain runs the three items in order, plus the item that one
    // of them posts during that same drain, and a second drain finds the queue empty.
    TakeLog();
    ASSERT_TRUE(ProbeAnswer("Post", 3));
    EXPECT_EQ("", TakeLog());
    ExecuteScriptSynchronizationContextTasks();
    EXPECT_EQ("posted 0, posted 1, posted 2, posted from the drain", TakeLog());
    ExecuteScriptSynchronizationContextTasks();
    EXPECT_EQ("", TakeLog());
}

TEST(ScriptingPlayerLoopSteps, WorkPostedByAScriptThreadRunsOnTheMainThreadInPostingOrder)
{
    TakeLog();
    ASSERT_TRUE(ProbeAnswer("PostFromAWorker", 3));
    EXPECT_EQ("", TakeLog());
    ExecuteScriptSynchronizationContextTasks();
    // The three items come from a script thread but run on the main thread during the drain, in
    // the order they were posted.
    EXPECT_EQ("worker 0 on main, worker 1 on main, worker 2 on main", TakeLog());
}

TEST(ScriptingPlayerLoopSteps, ACallbackWaitingForAThreadThatPostsCompletes)
{
    TakeLog();
    CallProbe("PostAWaitForAPostingWorker");
    ExecuteScriptSynchronizationContextTasks();
    EXPECT_EQ("the worker posted, posted by the worker", TakeLog());
}

TEST(ScriptingPlayerLoopSteps, PostedWorkThatThrowsEndsThePassAndTheRestRunsOnceInTheNext)
{
    TakeLog();
    CallProbe("PostWithAThrowingOne");
    ExecuteScriptSynchronizationContextTasks();
    // The throwing item stops the pass after the first item. The next pass runs only the third
    // one, once, and the thrower is not run again.
    EXPECT_EQ("first", TakeLog());
    ExecuteScriptSynchronizationContextTasks();
    EXPECT_EQ("third", TakeLog());
}

TEST(ScriptingPlayerLoopSteps, BeforeRenderAndMouseEventsReachTheScriptSide)
{
    TakeLog();
    CallProbe("Listen");
    InvokeScriptsOnBeforeRender();
    CallProbe("StopListening");
    InvokeScriptsOnBeforeRender();
    // Only the call made while listening is logged, so after StopListening the second
    // before-render call adds nothing.
    EXPECT_EQ("before render", TakeLog());

    CallProbe("SetMouseMoved");
    ASSERT_TRUE(ProbeAnswer("MouseUsed"));
    SendMouseEventsToScripts();
    // The probe's mouse-moved flag is cleared once the mouse events reach the scripts.
    EXPECT_FALSE(ProbeAnswer("MouseUsed"));
}

TEST(ScriptingPlayerLoopSteps, ARectTransformsDrivenPropertiesAreReappliedByItsScriptEvent)
{
    RectTransformScriptInterface* scripts = GetRectTransformScriptInterface();
    ASSERT_NE(nullptr, scripts);
    UI::RectTransform* rectTransform = NewObject<UI::RectTransform>();
    TakeLog();
    CallProbe("Listen");
    scripts->SendReapplyDrivenProperties(*rectTransform);
    CallProbe("StopListening");
    EXPECT_EQ("reapply rect transform", TakeLog());
    // The object is created and destroyed here so no other test sees it.
    DestroySingleObject(rectTransform);
}
}
