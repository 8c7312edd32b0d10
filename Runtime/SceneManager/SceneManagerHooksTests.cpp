/*
 * Tests the hooks list: the order of calls across clients, skipped null members, duplicate adds,
 * the false result of InvokeUnloadPreviousSceneHooks when no client has that member, the snapshot
 * when a hook removes a client during an event, and the refusal of one client too many. s_Calls
 * records each call as text, so each test compares the whole sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<std::string> s_Calls;

void FirstLoaded(int32_t handle, int32_t mode) { s_Calls.push_back("first loaded " + std::to_string(handle) + "/" + std::to_string(mode)); }
void FirstKeyboard() { s_Calls.push_back("first keyboard"); }
void SecondLoaded(int32_t handle, int32_t mode) { s_Calls.push_back("second loaded " + std::to_string(handle) + "/" + std::to_string(mode)); }
void SecondUnloadPrevious() { s_Calls.push_back("second unload previous"); }
void SecondPostLoad() { s_Calls.push_back("second post load"); }

const SceneManagerHooks kFirst = { &FirstLoaded, nullptr, nullptr, &FirstKeyboard, nullptr, nullptr };
const SceneManagerHooks kSecond = { &SecondLoaded, nullptr, nullptr, nullptr, &SecondPostLoad, &SecondUnloadPrevious };

void RemoveFirstWhileLoading(int32_t, int32_t)
{
    s_Calls.push_back("remover loaded");
    RemoveSceneManagerHooks(&kFirst);
}
const SceneManagerHooks kRemover = { &RemoveFirstWhileLoading, nullptr, nullptr, nullptr, nullptr, nullptr };

class SceneManagerHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fails at once if an earlier test left clients registered.
        ASSERT_EQ(0, GetSceneManagerHooksCount());
        s_Calls.clear();
    }
    void TearDown() override
    {
        // Removing tables that were never added is ignored, so every table any test might use is
        // removed.
        for (const SceneManagerHooks* hooks : { &kFirst, &kSecond, &kRemover })
            RemoveSceneManagerHooks(hooks);
        for (const SceneManagerHooks& hooks : m_Filler)
            RemoveSceneManagerHooks(&hooks);
    }

    // Zero-initialized tables with all members null: distinct addresses that fill the list without
    // recording calls.
    SceneManagerHooks m_Filler[kSceneManagerHooksClientCount] = {};
};
}

TEST_F(SceneManagerHooksTest, EveryClientHearsTheEventsItHasInTheOrderAdded)
{
    ASSERT_TRUE(AddSceneManagerHooks(&kFirst));
    ASSERT_TRUE(AddSceneManagerHooks(&kSecond));
    ASSERT_TRUE(AddSceneManagerHooks(&kFirst)) << "a second add of the same hooks is no error";
    EXPECT_EQ(2, GetSceneManagerHooksCount());

    InvokeSceneLoadedHooks(7, 1);
    InvokeKeyboardLoseFocusHooks();
    EXPECT_TRUE(InvokeUnloadPreviousSceneHooks());
    InvokePostLevelLoadHooks();
    InvokeSceneUnloadedHooks(7);
    InvokeActiveSceneChangedHooks(0, 7);

    // For each event, clients answer in the order added; the unloaded and active-scene events add
    // nothing because neither table sets those members.
    EXPECT_EQ((std::vector<std::string>{ "first loaded 7/1", "second loaded 7/1", "first keyboard", "second unload previous", "second post load" }), s_Calls);
}

TEST_F(SceneManagerHooksTest, WithoutAClientThatRemovesThePreviousSceneTheCallerMustDoIt)
{
    EXPECT_FALSE(InvokeUnloadPreviousSceneHooks());
    ASSERT_TRUE(AddSceneManagerHooks(&kFirst));
    // kFirst has no unloadPreviousScene member, so the result is still false; removing kSecond,
    // never added, is ignored.
    EXPECT_FALSE(InvokeUnloadPreviousSceneHooks());
    RemoveSceneManagerHooks(&kFirst);
    RemoveSceneManagerHooks(&kSecond);
    EXPECT_EQ(0, GetSceneManagerHooksCount());
    EXPECT_FALSE(HasSceneManagerHooks(&kFirst));
}

TEST_F(SceneManagerHooksTest, AClientRemovedDuringAnEventStillHearsThatEventButNoLaterOne)
{
    ASSERT_TRUE(AddSceneManagerHooks(&kRemover));
    ASSERT_TRUE(AddSceneManagerHooks(&kFirst));
    InvokeSceneLoadedHooks(3, 0);
    InvokeSceneLoadedHooks(4, 0);
    // At scene 3 kRemover removes kFirst, yet the snapshot still calls kFirst; at scene 4 only
    // kRemover remains.
    EXPECT_EQ((std::vector<std::string>{ "remover loaded", "first loaded 3/0", "remover loaded" }), s_Calls);
}

TEST_F(SceneManagerHooksTest, AFullListRefusesOneMoreClientWithAnError)
{
    for (const SceneManagerHooks& hooks : m_Filler)
        ASSERT_TRUE(AddSceneManagerHooks(&hooks));
    LogCapture log;
    EXPECT_FALSE(AddSceneManagerHooks(&kFirst));
    EXPECT_FALSE(HasSceneManagerHooks(&kFirst));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Scene manager hooks registration failed: all client slots are taken.", log.Entries()[0].message);
}
