/*
 * Unit tests that pin down a Playable's behaviour: its default state, how AdvanceTime applies each
 * end mode, and how an explicit SetTime overrides the next advance. They also cover how inputs are
 * appended and move to a larger port storage, how port errors are logged without changing
 * anything, and how deleting a playable invalidates its handle. Each test builds its own
 * playables, and the storage test first empties the shared PortStoragePool free lists so that
 * capacities start fresh.
 */
#include "Modules/Director/Playable.h"

#include <cfloat>

#include <gtest/gtest.h>

#include "Modules/Director/PlayableGraph.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One row of the end-mode table: a playable with this end mode and duration is set to start,
// advanced by delta, and then checked for its resulting time and for which of the three end flags
// it carries.
struct PlayableTestsAdvanceCase
{
    const char* name;
    int32_t endMode;
    double duration;
    double start;
    double delta;
    double expectedTime;
    uint32_t expectedFlags; // of Done, Looped, HeldAtEnd
};

// Reports whether any captured log entry equals the text exactly; a message that only contains the
// text does not count.
bool PlayableTestsLogged(const LogCapture& log, const std::string& text)
{
    for (const LogCapture::Entry& e : log.Entries())
    {
        if (e.message == text)
            return true;
    }
    return false;
}
}

TEST(PlayableTest, StartsPlayingForeverWithOneUnconnectedOutputAndOnlyConnectionsChanged)
{
    Playable p(kPlayableKindAny);
    EXPECT_EQ(DBL_MAX, p.GetDuration());
    EXPECT_EQ(1.0, p.GetSpeed());
    EXPECT_EQ(kPlayStatePlaying, p.GetPlayState());
    EXPECT_EQ(kFinishAtEnd, p.GetEndMode());
    EXPECT_EQ(uint32_t(kPlayableConnectionsChanged), p.GetFlags());
    EXPECT_EQ(0, p.GetPermissions());
    EXPECT_EQ(0, p.GetInputCount());
    ASSERT_EQ(1, p.GetOutputCount());
    EXPECT_EQ(nullptr, p.GetOutput(0));
    // An unconnected output starts at weight 0, unlike an input appended by ConnectInput, which
    // gets weight 1.
    EXPECT_EQ(0.0f, p.GetPorts().outputs[0].weight);
    EXPECT_TRUE(p.IsNative());
    EXPECT_EQ(-1, p.GetLastNotifiedPlayState());
}

TEST(PlayableTest, AdvanceTimeFinishesLoopsAndHoldsByEndMode)
{
    // Only these three bits are compared, so other flags such as kPlayableTimeAdvanced do not
    // disturb a row's check.
    const uint32_t kEndFlags = kPlayableDone | kPlayableLooped | kPlayableHeldAtEnd;
    // For "loop wraps", 1.5 + 1.0 = 2.5 passes the duration 2.0 and wraps to 0.5. For the negative
    // row, 0.5 − 1.0 = −0.5 is kept as it is but still sets kPlayableLooped.
    const PlayableTestsAdvanceCase cases[] = {
        {"finish past the end", kFinishAtEnd, 2.0, 1.5, 1.0, 2.0, kPlayableDone},
        {"finish at the end stays", kFinishAtEnd, 2.0, 2.0, 1.0, 2.0, kPlayableDone},
        {"finish before the end", kFinishAtEnd, 2.0, 0.5, 1.0, 1.5, 0},
        {"loop wraps", kLoopAtEnd, 2.0, 1.5, 1.0, 0.5, kPlayableLooped},
        {"loop of a zero duration", kLoopAtEnd, 0.0, 0.0, 0.25, 0.0, kPlayableLooped},
        {"hold past the end", kHoldAtEnd, 2.0, 1.5, 1.0, 2.0, kPlayableHeldAtEnd},
        {"hold exactly at the end", kHoldAtEnd, 2.0, 1.5, 0.5, 2.0, kPlayableHeldAtEnd},
        {"negative delta is not wrapped", kLoopAtEnd, 2.0, 0.5, -1.0, -0.5, kPlayableLooped},
    };
    for (const PlayableTestsAdvanceCase& c : cases)
    {
        Playable p(kPlayableKindAny);
        p.SetEndMode(c.endMode);
        p.SetDuration(c.duration);
        p.SetTime(c.start);
        p.AdvanceTime(0.0); // consumes the explicit set
        p.AdvanceTime(c.delta);
        EXPECT_DOUBLE_EQ(c.expectedTime, p.GetTime()) << c.name;
        EXPECT_EQ(c.expectedFlags, p.GetFlags() & kEndFlags) << c.name;
        // The previous time is the start because the zero advance before it moved nothing.
        EXPECT_DOUBLE_EQ(c.start, p.GetPreviousTime()) << c.name;
        EXPECT_TRUE(p.HasFlag(kPlayableTimeAdvanced)) << c.name;
    }
}

TEST(PlayableTest, AnExplicitTimeSurvivesTheNextAdvanceAndIsReportedAsSet)
{
    Playable p(kPlayableKindAny);
    p.AdvanceTime(0.25);
    p.SetTime(1.0);
    // The advance right after SetTime is swallowed: the time stays at 1.0 and neither flag
    // remains, yet the frame info still reports the explicit set once.
    p.AdvanceTime(0.5);
    EXPECT_EQ(1.0, p.GetTime());
    EXPECT_FALSE(p.HasFlag(kPlayableTimeSet));
    EXPECT_FALSE(p.HasFlag(kPlayableTimeAdvanced));
    EvaluationFrame frame;
    EXPECT_EQ(kFrameInfoTimeSetExplicitly, p.MakeFrameInfo(frame).flags);

    // The second advance is an ordinary one, 1.0 + 0.5 = 1.5, and the explicit-set bit is gone
    // from the frame info.
    p.AdvanceTime(0.5);
    EXPECT_EQ(1.5, p.GetTime());
    EXPECT_EQ(0, p.MakeFrameInfo(frame).flags);

    // Propagation passes the set time down connected inputs.
    Playable child(kPlayableKindAny);
    ASSERT_TRUE(p.ConnectInput(&child, -1));
    p.SetPropagateSetTime(true);
    p.SetTime(3.0);
    EXPECT_EQ(3.0, child.GetTime());
}

TEST(PlayableTest, InputsAppendWithWeightOneAndMoveToABiggerStorageAtCapacity)
{
    // A recycled storage keeps the capacity explicit counts gave it; start
    // from fresh ones of exactly 4 ports.
    PortStoragePool::Get().Shutdown();
    Playable p(kPlayableKindAny);
    // A fresh class-0 storage holds 4 ports in each array.
    ASSERT_EQ(4u, p.GetPorts().inputs.capacity());
    Playable sources[5] = {Playable(3), Playable(3), Playable(3), Playable(3), Playable(3)};
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(p.ConnectInput(&sources[i], -1));
    p.SetInputWeight(1, 0.5f);
    EXPECT_EQ(0, p.GetPorts().sizeClass);

    // Growth happens one input early: 3 inputs fit in class 0, but the 4th moves the ports to
    // class 1 (8 ports), copying the weights and the output along with them.
    ASSERT_TRUE(p.ConnectInput(&sources[3], -1));
    EXPECT_EQ(1, p.GetPorts().sizeClass) << "the 4th input would fill 4 ports";
    ASSERT_EQ(4, p.GetInputCount());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(&sources[i], p.GetInput(i));
    EXPECT_EQ(0.5f, p.GetInputWeight(1));
    EXPECT_EQ(1.0f, p.GetInputWeight(3));
    EXPECT_EQ(1, p.GetOutputCount()) << "outputs move along";

    // An existing index replaces its source silently, keeping the weight.
    EXPECT_TRUE(p.ConnectInput(&sources[4], 1));
    EXPECT_EQ(&sources[4], p.GetInput(1));
    EXPECT_EQ(0.5f, p.GetInputWeight(1));
    // Index 4 equals the input count and −2 is below the −1 append value, so both are refused.
    EXPECT_FALSE(p.ConnectInput(&sources[4], 4));
    EXPECT_FALSE(p.ConnectInput(&sources[4], -2));
}

TEST(PlayableTest, PortErrorsLogTheirTextsAndChangeNothing)
{
    Playable p(kPlayableKindAny);
    Playable a(kPlayableKindAny), b(kPlayableKindAny);
    LogCapture log;
    // With a single output, index 1 does not exist; passing −1 next lets the playable pick output
    // 0.
    EXPECT_FALSE(p.ConnectOutput(&a, 1));
    EXPECT_TRUE(PlayableTestsLogged(log, "attempting to explicitely set an output connection to a non-existing port"));
    ASSERT_TRUE(p.ConnectOutput(&a, -1));
    EXPECT_FALSE(p.ConnectOutput(&b, 0));
    EXPECT_TRUE(PlayableTestsLogged(log, "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"));
    EXPECT_EQ(&a, p.GetOutput(0));

    // Disconnecting ports that do not exist only logs a message; the output connected above stays
    // until the explicit disconnect below.
    p.DisconnectInput(0);
    EXPECT_TRUE(PlayableTestsLogged(log, "Attempt to disconnect invalid input (0)"));
    p.DisconnectOutput(3);
    EXPECT_TRUE(PlayableTestsLogged(log, "Attempt to disconnect invalid output (3)"));
    p.DisconnectOutput(0);
    EXPECT_EQ(nullptr, p.GetOutput(0));
}

TEST(PlayableTest, ExplicitCountsZeroNewPortsAndRefuseNegatives)
{
    Playable p(kPlayableKindAny);
    ASSERT_TRUE(p.SetInputCount(2));
    ASSERT_EQ(2, p.GetInputCount());
    // Ports made by SetInputCount start unconnected with weight 0, and an index out of range reads
    // as −1.
    EXPECT_EQ(0.0f, p.GetInputWeight(0));
    EXPECT_EQ(nullptr, p.GetInput(1));
    EXPECT_EQ(-1.0f, p.GetInputWeight(5));
    p.SetInputWeight(0, -0.5f);
    EXPECT_EQ(0.0f, p.GetInputWeight(0)) << "negative weights are ignored";

    // Growing by count stays inside the class-0 storage past its 4-port capacity, unlike
    // ConnectInput, which changes class.
    ASSERT_TRUE(p.SetInputCount(70));
    EXPECT_EQ(0, p.GetPorts().sizeClass) << "explicit counts grow in place";
    EXPECT_FALSE(p.SetInputCount(-1));
    EXPECT_FALSE(p.SetOutputCount(-1));
    EXPECT_EQ(70, p.GetInputCount());
    EXPECT_EQ(1, p.GetOutputCount());
}

TEST(PlayableTest, DestroyingAPlayableInvalidatesItsHandle)
{
    Playable* p = new Playable(kPlayableKindAny);
    const PlayableHandle h = p->GetHandle();
    EXPECT_EQ(p, h.GetTarget());
    delete p;
    // The handle outlives the playable and reports itself invalid once the playable is deleted.
    EXPECT_FALSE(h.IsValid());
}
