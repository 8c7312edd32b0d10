/*
 * Checks CallbackArray through int callbacks that append what they were called with to a shared
 * list, so each test compares that list with the calls it expects, in order. The fixture empties
 * the list before every test. Tests that change the array from inside a callback reach it through
 * a global pointer set before Invoke. Refusals are seen through a log capture, with a console
 * capture held alongside. The last test checks that GlobalCallbacks hands out one record and that
 * a log capture joins and leaves its log listeners.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Misc/CallbackArray.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
typedef CallbackArray<void(int)> IntCallbacks;

// Each call appends "<tag>:<argument>"; the tag is the user data, or "plain".
std::vector<std::string> s_CallbackCalls;

void RecordPlain(int value)
{
    s_CallbackCalls.push_back("plain:" + std::to_string(value));
}

void RecordTagged(void* userData, int value)
{
    // The user data must point to a null-terminated tag, so only the kTag arrays below are
    // registered with this function.
    s_CallbackCalls.push_back(std::string(static_cast<const char*>(userData)) + ":" + std::to_string(value));
}

char kTagA[] = "a";
char kTagB[] = "b";
char kTagC[] = "c";
// Same text as kTagB but a different array: Unregister compares user-data pointers, so this tag
// matches no entry although it prints as "b".
char kTagOther[] = "b";

class CallbackArrayTest : public ::testing::Test
{
protected:
    void SetUp() override { s_CallbackCalls.clear(); }
};

TEST_F(CallbackArrayTest, Invoke_CallsEachFormInRegistrationOrder)
{
    IntCallbacks callbacks;
    callbacks.Invoke(1);
    EXPECT_TRUE(s_CallbackCalls.empty());

    callbacks.Register(nullptr, &RecordTagged, kTagA);
    callbacks.Register(&RecordPlain);
    callbacks.Register(nullptr, &RecordTagged, kTagB);
    EXPECT_EQ(3u, callbacks.GetCount());
    callbacks.Invoke(7);
    EXPECT_EQ((std::vector<std::string>{"a:7", "plain:7", "b:7"}), s_CallbackCalls);
}

// One counter per slot plus one for the registration that must be refused; each entry's user data
// is its own counter.
int s_CapacityCounters[IntCallbacks::kMaxCallback + 1];
void CountCapacityCall(void* userData, int)
{
    ++*static_cast<int*>(userData);
}

TEST_F(CallbackArrayTest, Register_BeyondCapacityIsRefusedOnceWithError)
{
    IntCallbacks callbacks;
    LogCapture log;
    ConsoleCapture console;
    for (int& counter : s_CapacityCounters)
        counter = 0;
    for (uint32_t i = 0; i < IntCallbacks::kMaxCallback; ++i)
        callbacks.Register(nullptr, &CountCapacityCall, &s_CapacityCounters[i]);
    EXPECT_EQ(65u, callbacks.GetCount());
    EXPECT_TRUE(log.Entries().empty());

    callbacks.Register(nullptr, &CountCapacityCall, &s_CapacityCounters[IntCallbacks::kMaxCallback]);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", entries[0].message);
    EXPECT_EQ(0x11, entries[0].mode);
    EXPECT_EQ(65u, callbacks.GetCount());

    // Each of the 65 stored entries runs once, and the refused one, whose counter is last, never
    // runs.
    callbacks.Invoke(0);
    for (uint32_t i = 0; i < IntCallbacks::kMaxCallback; ++i)
        EXPECT_EQ(1, s_CapacityCounters[i]) << i;
    EXPECT_EQ(0, s_CapacityCounters[IntCallbacks::kMaxCallback]);
}

TEST_F(CallbackArrayTest, Register_WithoutAnyFunctionIsRefused)
{
    IntCallbacks callbacks;
    LogCapture log;
    ConsoleCapture console;
    // Only user data is given and no function, so the registration is refused with one log entry
    // and nothing is stored.
    callbacks.Register(nullptr, nullptr, kTagA);
    EXPECT_EQ(0u, callbacks.GetCount());
    EXPECT_EQ(1u, log.Entries().size());
    callbacks.Invoke(1);
    EXPECT_TRUE(s_CallbackCalls.empty());
}

TEST_F(CallbackArrayTest, Unregister_MatchesFunctionAndUserData)
{
    struct UnregisterCase
    {
        const char* name;
        void (*act)(IntCallbacks&);
        std::vector<std::string> expected;
    };
    // Each case starts from a, b, c in that order and lists what one Invoke(1) records afterwards;
    // the count must equal that list's length.
    const UnregisterCase cases[] = {
        {"middle entry keeps the others' order", [](IntCallbacks& c) { c.Unregister(&RecordTagged, kTagB); }, {"a:1", "c:1"}},
        {"other user data removes nothing", [](IntCallbacks& c) { c.Unregister(&RecordTagged, kTagOther); },
            {"a:1", "b:1", "c:1"}},
        {"other function removes nothing", [](IntCallbacks& c) { c.Unregister(&RecordPlain, kTagA); }, {"a:1", "b:1", "c:1"}},
        {"first then last", [](IntCallbacks& c) { c.Unregister(&RecordTagged, kTagA); c.Unregister(&RecordTagged, kTagC); }, {"b:1"}},
        {"twice removes once", [](IntCallbacks& c) { c.Unregister(&RecordTagged, kTagB); c.Unregister(&RecordTagged, kTagB); }, {"a:1", "c:1"}},
    };
    for (const UnregisterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntCallbacks callbacks;
        callbacks.Register(nullptr, &RecordTagged, kTagA);
        callbacks.Register(nullptr, &RecordTagged, kTagB);
        callbacks.Register(nullptr, &RecordTagged, kTagC);
        c.act(callbacks);
        s_CallbackCalls.clear();
        callbacks.Invoke(1);
        EXPECT_EQ(c.expected, s_CallbackCalls);
        EXPECT_EQ(c.expected.size(), callbacks.GetCount());
    }
}

TEST_F(CallbackArrayTest, Duplicates_AreCalledTwiceAndRemovedOneAtATime)
{
    IntCallbacks callbacks;
    callbacks.Register(&RecordPlain);
    callbacks.Register(nullptr, &RecordTagged, kTagA);
    callbacks.Register(&RecordPlain);
    callbacks.Invoke(2);
    EXPECT_EQ((std::vector<std::string>{"plain:2", "a:2", "plain:2"}), s_CallbackCalls);

    // Removes only the first plain entry, at index 0; the plain entry after a stays and keeps its
    // place.
    callbacks.Unregister(&RecordPlain);
    s_CallbackCalls.clear();
    callbacks.Invoke(3);
    EXPECT_EQ((std::vector<std::string>{"a:3", "plain:3"}), s_CallbackCalls);
}

IntCallbacks* s_WalkedArray = nullptr;

void RegisterAnotherDuringWalk(void* userData, int value)
{
    RecordTagged(userData, value);
    // Registers only on value 1, so a later Invoke with another value adds nothing more.
    if (value == 1)
        s_WalkedArray->Register(nullptr, &RecordTagged, kTagC);
}

void RemoveSelfDuringWalk(void* userData, int value)
{
    RecordTagged(userData, value);
    // Removes its own entry, found by this function and its user data, while Invoke is still
    // walking the array.
    s_WalkedArray->Unregister(&RemoveSelfDuringWalk, userData);
}

TEST_F(CallbackArrayTest, Invoke_SeesRegistrationsMadeDuringTheWalk)
{
    IntCallbacks callbacks;
    s_WalkedArray = &callbacks;
    callbacks.Register(nullptr, &RegisterAnotherDuringWalk, kTagA);
    callbacks.Register(nullptr, &RecordTagged, kTagB);
    callbacks.Invoke(1);
    // c was registered by a during the walk and still ran, because Invoke reads the count again
    // before every call.
    EXPECT_EQ((std::vector<std::string>{"a:1", "b:1", "c:1"}), s_CallbackCalls);
}

TEST_F(CallbackArrayTest, Invoke_SkipsTheEntryThatMovesIntoARemovedPlace)
{
    IntCallbacks callbacks;
    s_WalkedArray = &callbacks;
    callbacks.Register(nullptr, &RemoveSelfDuringWalk, kTagA);
    callbacks.Register(nullptr, &RecordTagged, kTagB);
    callbacks.Register(nullptr, &RecordTagged, kTagC);
    // a removes itself at index 0, b moves into index 0, and the walk goes on at index 1, so b is
    // skipped this time.
    callbacks.Invoke(1);
    EXPECT_EQ((std::vector<std::string>{"a:1", "c:1"}), s_CallbackCalls);

    s_CallbackCalls.clear();
    callbacks.Invoke(2);
    EXPECT_EQ((std::vector<std::string>{"b:2", "c:2"}), s_CallbackCalls);
}

TEST(GlobalCallbacks, IsOneRecordWhoseLogListenersHearEntries)
{
    EXPECT_EQ(&GlobalCallbacks::Get(), &GlobalCallbacks::Get());
    // Other listeners may already be registered, so counts are taken relative to this one.
    const uint32_t before = GlobalCallbacks::Get().logMessage.GetCount();
    {
        LogCapture log;
        // Constructing the capture adds one log listener; its destructor removes it again, which
        // is checked after the block.
        EXPECT_EQ(before + 1, GlobalCallbacks::Get().logMessage.GetCount());
        ConsoleCapture console;
        LogEntry("heard", 0, "g.cpp", 1, 0x4);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(kLogTypeLog, log.Entries()[0].type);
    }
    EXPECT_EQ(before, GlobalCallbacks::Get().logMessage.GetCount());
}
}
