/*
 * Tests that building a cache reads a script class correctly: which methods land in which slots,
 * which script type code and execution order it gets, and which script errors are logged for bad
 * signatures. Most tests build a cache straight from a named test class and never register it with
 * the manager. LogCapture records the errors so they can be compared as text. One test drives the
 * manager's map through GetOrBuildScriptCache, RetainAndRegister and Release to check reference
 * counting. The message tests find a message's slot from its index in the MessageHandler's
 * definitions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/TransformMessages.h"

namespace
{
// Owns a built cache for one test scope; the cache never enters the manager's map, so it is
// dropped with ReleaseWithoutManager rather than Release.
struct CacheHolder
{
    explicit CacheHolder(const char* className) : cache(MonoScriptCache::Build(ScriptingHost::ChecksClass(className), nullptr, 0)) {}
    ~CacheHolder() { MonoScriptCache::ReleaseWithoutManager(cache); }
    MonoScriptCache* cache;
};

// Keeps the entries in capture order so tests can compare whole vectors of messages.
std::vector<std::string> Messages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}
}

TEST(MonoScriptCache, TheMostDerivedStartFillsBothStartSlots)
{
    CacheHolder holder("StartTwiceDerived");
    ASSERT_EQ(MonoScriptCache::kScriptTypeMonoBehaviour, holder.cache->GetScriptType());
    ScriptingMethod* start = holder.cache->GetMethod(MonoScriptCache::kStart);
    ASSERT_NE(nullptr, start);
    EXPECT_EQ(ScriptingHost::ChecksClass("StartTwiceDerived"), ScriptingMethodGetClass(start));
    // The coroutine slot gets the same method, so a plain Start fills both slots.
    EXPECT_EQ(start, holder.cache->GetMethod(MonoScriptCache::kCoroutineStart));
    EXPECT_EQ(nullptr, holder.cache->GetMethod(MonoScriptCache::kUpdate));
}

TEST(MonoScriptCache, CoroutinesAreKeptOnlyWhereASlotAllowsThem)
{
    LogCapture log;
    CacheHolder holder("CoroutineStart");
    EXPECT_EQ(nullptr, holder.cache->GetMethod(MonoScriptCache::kStart));
    // A Start that is a coroutine is accepted only in the coroutine slot, while a coroutine Awake
    // is rejected outright with one error.
    EXPECT_NE(nullptr, holder.cache->GetMethod(MonoScriptCache::kCoroutineStart));
    EXPECT_EQ(nullptr, holder.cache->GetMethod(MonoScriptCache::kAwake));
    EXPECT_EQ(std::vector<std::string>{ "Script error (CoroutineStart): Awake() can not be a coroutine." }, Messages(log));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0x804, log.Entries()[0].mode);
}

TEST(MonoScriptCache, SignatureErrorsAreReportedAndTheMethodLeftOut)
{
    struct Case
    {
        const char* className;
        int slot;
        const char* message;
    };
    const Case cases[] = {
        { "UpdateWithParameter", MonoScriptCache::kUpdate, "Script error (UpdateWithParameter): Update() can not take parameters." },
        { "OnRenderImageWithOneParameter", MonoScriptCache::kOnRenderImage,
            "Script error (OnRenderImageWithOneParameter): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored." },
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps one class's errors out of the next case's
        // comparison.
        LogCapture log;
        CacheHolder holder(c.className);
        EXPECT_EQ(nullptr, holder.cache->GetMethod(c.slot)) << c.className;
        EXPECT_EQ(std::vector<std::string>{ c.message }, Messages(log));
    }
}

TEST(MonoScriptCache, ClassesThatCannotBeScriptsGetTheirCodes)
{
    struct Case
    {
        const char* className;
        int32_t code;
    };
    const Case cases[] = {
        { "GenericBehaviour`1", MonoScriptCache::kScriptTypeGeneric },
        { "AbstractBehaviour", MonoScriptCache::kScriptTypeAbstract },
        { "NotAScript", MonoScriptCache::kScriptTypeNotDerived },
        { "OrderedScript", MonoScriptCache::kScriptTypeScriptableObject },
    };
    for (const Case& c : cases)
    {
        CacheHolder holder(c.className);
        EXPECT_EQ(c.code, holder.cache->GetScriptType()) << c.className;
    }
    MonoScriptCache* none = MonoScriptCache::Build(nullptr, nullptr, 0);
    EXPECT_EQ(MonoScriptCache::kScriptTypeNoClass, none->GetScriptType());
    MonoScriptCache::ReleaseWithoutManager(none);

    EXPECT_EQ("The class named 'Game.Mover' is generic. Generic MonoBehaviours are not supported!",
        std::string(MonoScriptCache::ReportScriptTypeError(MonoScriptCache::kScriptTypeGeneric, "Game.Mover").c_str()));
    EXPECT_EQ("The class named 'Unknown' does not exist!", std::string(MonoScriptCache::ReportScriptTypeError(-3, "").c_str()));
    // A code with no message of its own yields an empty string.
    EXPECT_TRUE(MonoScriptCache::ReportScriptTypeError(-9, "X").empty());
}

TEST(MonoScriptCache, ExecutionOrderComesFromTheAttributeWhenNoneIsGiven)
{
    CacheHolder ordered("OrderedScript");
    // Passing order 0 lets the class's attribute supply -50, while a non-zero order such as 7
    // replaces the attribute's value.
    EXPECT_EQ(-50, ordered.cache->GetExecutionOrder());
    MonoScriptCache* given = MonoScriptCache::Build(ScriptingHost::ChecksClass("OrderedScript"), nullptr, 7);
    EXPECT_EQ(7, given->GetExecutionOrder());
    MonoScriptCache::ReleaseWithoutManager(given);
}

TEST(MonoScriptCache, TheManagerMapKeepsTheFirstCacheAndDropsItWithItsLastHolder)
{
    MonoManager& manager = ScriptingHost::Manager();
    ScriptingClass* klass = ScriptingHost::ChecksClass("StartTwiceBase");
    const uint64_t key = MonoScriptCache::KeyForClass(klass);
    ASSERT_EQ(nullptr, manager.FindScriptCache(key));

    MonoScriptCache* first = manager.GetOrBuildScriptCache(klass, nullptr, 0);
    first->RetainAndRegister();
    // Two references: the one the map keeps and the one this caller took.
    EXPECT_EQ(2, first->GetReferenceCount());
    MonoScriptCache* second = MonoScriptCache::Build(klass, nullptr, 0);
    // Registering a second cache under the same key leaves the first in the map.
    manager.RegisterScriptCache(second);
    EXPECT_EQ(first, manager.FindScriptCache(key));
    MonoScriptCache::ReleaseWithoutManager(second);

    MonoScriptCache* shared = manager.GetOrBuildScriptCache(klass, nullptr, 3);
    EXPECT_EQ(first, shared);
    // Asking again returns the shared cache but still writes the new execution order, here 3, into
    // it.
    EXPECT_EQ(3, first->GetExecutionOrder());
    shared->RetainAndRegister();
    shared->Release();
    EXPECT_EQ(first, manager.FindScriptCache(key));
    // This drops the caller's last reference, leaving only the map's own, so the map drops it and
    // the key is gone.
    first->Release();
    EXPECT_EQ(nullptr, manager.FindScriptCache(key));
}

namespace
{
// Referenced so that their definitions are linked into this executable.
const MessageIdentifier* const kCheckedMessages[] = { &kOnApplicationPause, &kOnApplicationQuit, &kOnTransformParentChanged };

// A message's slot is kBuiltinMethodCount plus its index among the handler's definitions, so index
// 0 gives slot 29. An unknown name fails the test and returns -1, which GetMethod turns into a
// huge unsigned index and answers with null.
int MessageSlot(const char* name)
{
    const MessageHandler& handler = MessageHandler::Get();
    for (int32_t i = 0; i < int32_t(handler.GetMessageDefinitions().size()); ++i)
    {
        const MessageIdentifier* message = handler.GetMessageForIndex(i);
        if (message != nullptr && strcmp(message->GetName(), name) == 0)
            return MonoScriptCache::kBuiltinMethodCount + i;
    }
    ADD_FAILURE() << name << " is not a registered message";
    return -1;
}
}

TEST(MonoScriptCache, MessageMethodsAreCheckedAgainstTheirMessagesParameter)
{
    const int pause = MessageSlot("OnApplicationPause");
    const int quit = MessageSlot("OnApplicationQuit");
    const int parentChanged = MessageSlot("OnTransformParentChanged");
    {
        LogCapture log;
        CacheHolder right("PauseWithTheRightType");
        EXPECT_NE(nullptr, right.cache->GetMethod(pause));
        EXPECT_NE(nullptr, right.cache->GetMethod(quit));
        EXPECT_TRUE(log.Entries().empty());
    }
    LogCapture log;
    CacheHolder wrong("PauseWithTheWrongType");
    EXPECT_EQ(nullptr, wrong.cache->GetMethod(pause));
    EXPECT_EQ(nullptr, wrong.cache->GetMethod(quit));
    EXPECT_EQ(nullptr, wrong.cache->GetMethod(parentChanged));
    // Every expected error is searched for rather than compared in order, so other messages may
    // appear around them.
    const std::vector<std::string> messages = Messages(log);
    const std::vector<std::string> expected = {
        "Script error: OnApplicationPause\nThis message parameter has to be of type: bool\nThe message will be ignored.",
        "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
        "Script error: OnTransformParentChanged\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
    };
    for (const std::string& text : expected)
        EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), text)) << text;
}
