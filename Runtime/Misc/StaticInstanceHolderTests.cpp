/*
 * Tests StaticInstance holders in two settings: holders declared at namespace scope, which use the
 * engine's own initialisation and clean-up passes, and holders built inside the fixture, which
 * register with a table each test owns. Owning the table lets a test choose when
 * ExecuteInitializations and ExecuteCleanup run. HeldCounter's static counters show how many
 * instances each step created and destroyed. Mode kStaticInstanceCreateImmediately creates the
 * instance in the holder's constructor. Mode kStaticInstanceCreateOnInitialize creates it on the
 * initialisation pass. Mode 7 registers only a destroy step.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Misc/StaticInstanceHolder.h"

namespace
{
// The counters are static and shared by every holder in a test, so SetUp zeroes them. The value 42
// shows that the default constructor ran on the held storage.
struct HeldCounter
{
    static int s_Constructed;
    static int s_Destroyed;
    HeldCounter() : value(42) { ++s_Constructed; }
    ~HeldCounter() { ++s_Destroyed; }
    int value;
};
int HeldCounter::s_Constructed = 0;
int HeldCounter::s_Destroyed = 0;

// Its 64-byte alignment is larger than the 16 the holder is given, so the alignment test can check
// that the type's own alignment is kept.
struct alignas(64) OverAligned
{
    char bytes[8];
};

// Process-wide holders, as engine units declare them.
StaticInstance<core::string> s_EagerString(kMemShader, 16, "eager", "test", kStaticInstanceCreateImmediately, 0);
// This holder must not create its string until the engine's first initialisation pass runs.
StaticInstance<core::string> s_LazyString(kMemShader, 16, "", "", kStaticInstanceCreateOnInitialize, 0);
// These flags are set during dynamic initialisation, after both holders, because namespace-scope
// objects in one unit initialise in order of definition. They record whether each holder had its
// instance at that moment.
const bool s_EagerExistedDuringStaticInit = s_EagerString.Get() != nullptr;
const bool s_LazyExistedDuringStaticInit = s_LazyString.Get() != nullptr;

class StaticInstanceHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HeldCounter::s_Constructed = 0;
        HeldCounter::s_Destroyed = 0;
    }

    // A fresh table per test keeps the local holders' init and cleanup records apart from the
    // engine's table and from other tests.
    std::unique_ptr<RuntimeInitializeAndCleanupTable> m_Table{ new RuntimeInitializeAndCleanupTable() };
};
}

TEST(StaticInstanceHolder, ProcessHoldersFollowTheirMode)
{
    EXPECT_TRUE(s_EagerExistedDuringStaticInit);
    EXPECT_FALSE(s_LazyExistedDuringStaticInit);
    // The engine's start-up ran the first initialisation pass.
    ASSERT_NE(nullptr, s_LazyString.Get());
    EXPECT_TRUE(s_LazyString.Get()->empty());
    // The held string reports kMemString while the holder reports kMemShader, so the holder's
    // label is not passed on to the object it holds.
    EXPECT_EQ(kMemString, s_LazyString.Get()->get_memory_label());
    EXPECT_EQ(kMemShader, s_LazyString.GetLabel());
}

TEST_F(StaticInstanceHolderTest, ModeZeroCreatesAtOnceModeOneOnInitialisation)
{
    StaticInstance<HeldCounter> eager(kMemManager, 16, "", "", kStaticInstanceCreateImmediately, 0, *m_Table);
    StaticInstance<HeldCounter> lazy(kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0, *m_Table);
    ASSERT_NE(nullptr, eager.Get());
    EXPECT_EQ(42, eager.Get()->value);
    EXPECT_EQ(nullptr, lazy.Get());
    // Only the eager holder has constructed so far. The lazy one waits for the initialisation
    // pass.
    EXPECT_EQ(1, HeldCounter::s_Constructed);

    m_Table->ExecuteInitializations();
    ASSERT_NE(nullptr, lazy.Get());
    EXPECT_EQ(2, HeldCounter::s_Constructed);

    m_Table->ExecuteCleanup();
    EXPECT_EQ(nullptr, eager.Get());
    EXPECT_EQ(nullptr, lazy.Get());
    // One cleanup pass destroys both instances and resets both holders to null.
    EXPECT_EQ(2, HeldCounter::s_Destroyed);
}

TEST_F(StaticInstanceHolderTest, OtherModesCreateNothingButStillRegisterDestroy)
{
    StaticInstance<HeldCounter> manual(kMemManager, 16, "", "", 7, 0, *m_Table);
    // Even mode 7 adds a record: a null init step and the holder's destroy as its cleanup step.
    ASSERT_EQ(1, m_Table->GetCount());
    EXPECT_EQ(nullptr, m_Table->GetRecord(0).init);
    EXPECT_EQ(&StaticInstanceHolder::destroy, m_Table->GetRecord(0).cleanup);
    m_Table->ExecuteInitializations();
    EXPECT_EQ(nullptr, manual.Get());

    // The owner may create it by hand; clean-up still destroys it.
    StaticInstanceHolder::create(&manual);
    // The second create finds an instance already there and constructs nothing, so the count stays
    // at 1.
    StaticInstanceHolder::create(&manual);
    EXPECT_EQ(1, HeldCounter::s_Constructed);
    m_Table->ExecuteCleanup();
    EXPECT_EQ(nullptr, manual.Get());
    EXPECT_EQ(1, HeldCounter::s_Destroyed);
}

TEST_F(StaticInstanceHolderTest, DestroyWithoutInstanceIsHarmless)
{
    StaticInstance<HeldCounter> lazy(kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0, *m_Table);
    // Destroying before any instance exists leaves the holder null and runs no destructor. The
    // second destroy below is likewise a no-op, so the destructor count is 1.
    StaticInstanceHolder::destroy(&lazy);
    EXPECT_EQ(nullptr, lazy.Get());

    StaticInstanceHolder::create(&lazy);
    StaticInstanceHolder::destroy(&lazy);
    StaticInstanceHolder::destroy(&lazy);
    EXPECT_EQ(nullptr, lazy.Get());
    EXPECT_EQ(1, HeldCounter::s_Destroyed);
}

TEST_F(StaticInstanceHolderTest, NamesAreCutToThirtyOneCharacters)
{
    const std::string longName(40, 'n');
    StaticInstance<HeldCounter> named(kMemManager, 16, longName.c_str(), "gGraphicsCaps", 7, 0, *m_Table);
    // A 40-character name is stored as its first 31 characters.
    EXPECT_EQ(std::string(31, 'n'), named.GetName());
    EXPECT_STREQ("gGraphicsCaps", named.GetArea());

    // Null name and area read back as empty strings.
    StaticInstance<HeldCounter> unnamed(kMemManager, 16, nullptr, nullptr, 7, 0, *m_Table);
    EXPECT_STREQ("", unnamed.GetName());
    EXPECT_STREQ("", unnamed.GetArea());
}

TEST_F(StaticInstanceHolderTest, InstanceHonoursTheAlignment)
{
    StaticInstance<HeldCounter> wide(kMemManager, 256, "", "", kStaticInstanceCreateImmediately, 0, *m_Table);
    StaticInstance<OverAligned> typed(kMemManager, 16, "", "", kStaticInstanceCreateImmediately, 0, *m_Table);
    EXPECT_EQ(256u, wide.GetAlignment());
    // The 256-byte alignment comes from the constructor argument, not from HeldCounter's type.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide.Get()) % 256);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(typed.Get()) % alignof(OverAligned));
    // Both instances are destroyed here, before the holders leave scope.
    m_Table->ExecuteCleanup();
}
