/*
 * Tests the manager through direct calls instead of a running player loop. SetUp creates the
 * manager and TearDown destroys it; tests build graphs whose playables each feed their own script
 * output, queue play, stop or destroy requests, and drive flushes, time samples and stage steps by
 * hand. Test playables record every play-state and pause callback they receive. One variant
 * reports itself non-native like a script playable, and another records whether a job prepared it.
 * The checks cover defaults, flush order and its batch cap, destroy timing, the job and
 * main-thread split, pause delivery and audio clock smoothing.
 */
#include "Modules/Director/PlayableGraphManager.h"

#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
class ManagerTestsPlayable : public Playable
{
public:
    ManagerTestsPlayable() : Playable(kPlayableKindAny) {}
    // Play-state values are kept in arrival order, so tests can compare the exact start and stop
    // sequence.
    void OnPlayStateChanged(int32_t state) override { states.push_back(state); }
    void OnPlayerPause(bool paused) override { pauses.push_back(paused); }
    std::vector<int32_t> states;
    std::vector<bool> pauses;
};

// A playable whose native test fails, as a script playable's does.
class ManagerTestsScriptLike : public ManagerTestsPlayable
{
public:
    bool IsNative() const override { return false; }
};

// Remembers whether a job prepared it.
class ManagerTestsJobPlayable : public ManagerTestsPlayable
{
public:
    void PrepareFrame(const TraversalNode& node) override
    {
        // inJob stays -1 until a prepare; the frame's flag reads 1 from a job and 0 from the main
        // thread.
        inJob = node.frame->inJob;
        Playable::PrepareFrame(node);
    }
    int32_t inJob = -1;
};

class PlayableGraphManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { CreatePlayableGraphManager(); }
    void TearDown() override { DestroyPlayableGraphManager(); }

    PlayableGraphManager& Manager() { return GetPlayableGraphManager(); }

    template<class T = ManagerTestsPlayable>
    T& AddPlayableWithOutput(PlayableGraph& graph)
    {
        // Placement new in director memory. AddPlayable hands ownership to the graph, and each
        // playable gets its own script output named out.
        T* p = new (MIRUX_MALLOC_ALIGNED(kMemDirector, sizeof(T), 16)) T();
        graph.AddPlayable(*p);
        ScriptPlayableOutput::CreateScriptOutput(graph, "out").GetTarget()->SetSourcePlayable(p);
        return *p;
    }
};
}

TEST_F(PlayableGraphManagerTest, NewGraphsHaveTheirDocumentedDefaults)
{
    PlayableGraph& g = *Manager().CreateGraph().GetTarget();
    // The frame id starts at a fixed non-zero value, not at zero.
    EXPECT_EQ(0xDEADBEEFu, g.GetFrameId());
    EXPECT_EQ(2, g.GetStage());
    // 0x0C is kGraphAllNative together with kGraphTopologyDirty, so a new graph is all-native and
    // dirty but not playing.
    EXPECT_EQ(0x0C, g.GetFlags());
    EXPECT_EQ(kDirectorUpdateAudioClock, g.GetTimeUpdateMode());
    EXPECT_EQ(1u, Manager().GetIdleGraphs().size_slow());
    // These are the ten slot ids that CreatePlayableGraphManager fills from its slot table.
    for (int slot : {33, 40, 43, 48, 63, 66, 68, 69, 81, 93})
        EXPECT_NE(nullptr, GetPlayerLoopSlot(slot)) << slot;
}

TEST_F(PlayableGraphManagerTest, PlayThenStopInOneFrameFlushesAsStartThenStop)
{
    PlayableGraph& g = *Manager().CreateGraph().GetTarget();
    ManagerTestsPlayable& p = AddPlayableWithOutput(g);
    g.Play();
    g.Stop();
    // After Play then Stop the graph reports not playing at once, while the play-state callbacks
    // wait for the flush.
    EXPECT_FALSE(g.IsPlaying());
    EXPECT_TRUE(p.states.empty()) << "nothing happens before the flush";

    Manager().FlushPendingChanges();
    // The flush applies the drained changes oldest first, start and then stop, so the graph ends
    // in the idle list.
    EXPECT_EQ(std::vector<int32_t>({1, 0}), p.states);
    EXPECT_TRUE(p.HasFlag(kPlayableGraphStopSent));
    EXPECT_EQ(1u, Manager().GetIdleGraphs().size_slow());
    EXPECT_TRUE(Manager().GetPlayingGraphs().empty());
}

TEST_F(PlayableGraphManagerTest, AllNativeGraphsRunAsJobsUntilAScriptPlayableJoins)
{
    PlayableGraph& a = *Manager().CreateGraph().GetTarget();
    PlayableGraph& b = *Manager().CreateGraph().GetTarget();
    ManagerTestsPlayable& pa = AddPlayableWithOutput(a);
    ManagerTestsPlayable& pb = AddPlayableWithOutput(b);
    a.Play();
    b.Play();
    Manager().FlushPendingChanges();
    // Both graphs are all-native and in the default stage 2, so both land in the stage 2 job list
    // and none in the main list.
    ASSERT_EQ(2u, Manager().GetJobGraphs(2).size());
    EXPECT_TRUE(Manager().GetMainGraphs(2).empty());
    ASSERT_EQ(1u, Manager().GetOutputCallbacks(2).size()) << "one callback for both script outputs";
    EXPECT_EQ(2u, Manager().GetOutputCallbacks(2)[0].outputs.size());
    const int rebuilds = Manager().GetStageListRebuildCount();

    Manager().SampleTime({1.0f, 0.5f, 0.5f}, nullptr);
    // The modes are set after sampling, and each graph reads its delta at evaluation; both deltas
    // were 0.5, so both playables advance 0.5.
    a.SetTimeUpdateMode(kDirectorUpdateScaledTime);
    b.SetTimeUpdateMode(kDirectorUpdateUnscaledTime);
    Manager().RunStage(2);
    EXPECT_EQ(0.5, pa.GetTime());
    EXPECT_EQ(0.5, pb.GetTime());
    EXPECT_EQ(rebuilds, Manager().GetStageListRebuildCount()) << "no change, no rebuild";

    // A script playable found during a job's walk leaves the job lists at
    // the next flush.
    ManagerTestsScriptLike& script = *new (MIRUX_MALLOC_ALIGNED(kMemDirector, sizeof(ManagerTestsScriptLike), 16)) ManagerTestsScriptLike();
    a.AddPlayable(script);
    // The script-like playable becomes an input of pa, so the next walk from the output reaches
    // it.
    ASSERT_TRUE(a.Connect(&script, &pa, 0, -1));
    Manager().SampleTime({1.0f, 0.5f, 0.5f}, nullptr);
    Manager().PrepareStage(2);
    EXPECT_EQ(0.0, script.GetTime()) << "a job never walks into a script playable";
    // The job's walk clears the graph's all-native flag at once, but the lists change only at the
    // flush.
    EXPECT_FALSE(a.IsAllNative());
    Manager().FlushPendingChanges();
    ASSERT_EQ(1u, Manager().GetJobGraphs(2).size());
    EXPECT_EQ(&b, Manager().GetJobGraphs(2)[0].graph);
    ASSERT_EQ(1u, Manager().GetMainGraphs(2).size());
    EXPECT_EQ(&a, Manager().GetMainGraphs(2)[0].graph);

    Manager().SampleTime({1.0f, 0.5f, 0.5f}, nullptr);
    Manager().PrepareStage(2);
    EXPECT_EQ(0.5, script.GetTime()) << "on the main thread it is evaluated";
}

TEST_F(PlayableGraphManagerTest, DestroyInvalidatesAtOnceAndDeletesAtTheFlush)
{
    const PlayableGraphHandle h = Manager().CreateGraph();
    PlayableGraph& g = *h.GetTarget();
    ManagerTestsPlayable& p = AddPlayableWithOutput(g);
    const PlayableHandle ph = p.GetHandle();
    g.Play();
    Manager().FlushPendingChanges();
    ASSERT_EQ(std::vector<int32_t>({1}), p.states);

    PlayableGraphManager::DestroyGraph(h);
    // The graph handle is invalid right after DestroyGraph, while its playable still lives; only
    // the flush deletes the playables.
    EXPECT_FALSE(h.IsValid());
    EXPECT_TRUE(ph.IsValid());
    PlayableGraphManager::QueueChange(h, kGraphChangePlay); // dropped: the handle is gone
    Manager().FlushPendingChanges();
    EXPECT_FALSE(ph.IsValid());
    // The deleted graph is gone from every list once the flush rebuilds them.
    EXPECT_TRUE(Manager().GetPlayingGraphs().empty());
    EXPECT_TRUE(Manager().GetIdleGraphs().empty());
    EXPECT_TRUE(Manager().GetJobGraphs(2).empty());
}

TEST_F(PlayableGraphManagerTest, ManualGraphsLeaveThePlayingListButReportPlaying)
{
    PlayableGraph& g = *Manager().CreateGraph().GetTarget();
    AddPlayableWithOutput(g);
    g.Play();
    Manager().FlushPendingChanges();
    // Switching a playing graph to manual mode takes it off the playing list at the next flush,
    // while IsPlaying stays true.
    g.SetTimeUpdateMode(kDirectorUpdateManual);
    Manager().FlushPendingChanges();
    EXPECT_TRUE(g.IsPlaying());
    EXPECT_TRUE(Manager().GetPlayingGraphs().empty());
    g.Play(); // still playing: nothing
    Manager().FlushPendingChanges();
    EXPECT_TRUE(Manager().GetPlayingGraphs().empty());

    g.SetStage(4);
    EXPECT_EQ(2, g.GetStage()) << "the stage is fixed while playing";
    g.Stop();
    g.SetStage(4);
    EXPECT_EQ(4, g.GetStage());
}

TEST_F(PlayableGraphManagerTest, PauseReachesEveryPlayableOfPlayingGraphs)
{
    PlayableGraph& playing = *Manager().CreateGraph().GetTarget();
    PlayableGraph& idle = *Manager().CreateGraph().GetTarget();
    ManagerTestsPlayable& a = AddPlayableWithOutput(playing);
    ManagerTestsPlayable& b = AddPlayableWithOutput(idle);
    playing.Play();
    Manager().FlushPendingChanges();
    // The player's pause change reaches the manager through its slot.
    ASSERT_EQ(static_cast<IDirector*>(&Manager()), GetIDirector());
    // The call goes through the IDirector that the manager registered, and only a, in the playing
    // graph, receives it.
    GetIDirector()->NotifyPause(true);
    EXPECT_EQ(std::vector<bool>({true}), a.pauses);
    EXPECT_TRUE(b.pauses.empty());
}

TEST_F(PlayableGraphManagerTest, AFlushAppliesAtMostTenBatchesAndLeavesTheRestQueued)
{
    // Each start queues a stop, each stop a start: an endless ping-pong
    // that a flush must cut.
    struct PingPong : ManagerTestsPlayable
    {
        // Each callback queues the opposite request during the flush; that request lands in the
        // next drain, so each round applies one change and queues one more.
        void OnPlayStateChanged(int32_t state) override
        {
            states.push_back(state);
            if (state == kPlayStatePlaying)
                GetGraph()->Stop();
            else
                GetGraph()->Play();
        }
    };
    PlayableGraph& g = *Manager().CreateGraph().GetTarget();
    PingPong& p = AddPlayableWithOutput<PingPong>(g);
    g.Play();
    Manager().FlushPendingChanges();
    // Ten rounds give ten state callbacks, and the request queued by the tenth waits for the next
    // flush.
    EXPECT_EQ(size_t(kMaxFlushBatches), p.states.size());
    Manager().FlushPendingChanges();
    EXPECT_EQ(size_t(2 * kMaxFlushBatches), p.states.size()) << "the rest was kept for the next flush";
    g.SetTimeUpdateMode(kDirectorUpdateManual);
}

TEST_F(PlayableGraphManagerTest, TheAudioClockStartsAtTheDeviceClockAndFollowsRealTime)
{
    const float kDelta = 1.0f / 64.0f; // 750 whole samples at 48 kHz
    DirectorAudioClock clock = {96000, 48000, 1024};
    Manager().SampleTime({1.0f, kDelta, kDelta}, &clock);
    const DirectorTimeRecord& t = Manager().GetFrameTime();
    // The first sample locks the smoothed clock to the device clock of 96000 and advances nothing.
    EXPECT_EQ(96000u, t.dspSmoothedSample);
    EXPECT_EQ(0.0f, t.dspDeltaTime) << "the first frame only locks on";
    EXPECT_EQ(48000u, t.sampleRate);

    clock.clock += 750;
    Manager().SampleTime({1.0f, kDelta, kDelta}, &clock);
    // The clock moved 750, exactly the expected advance. The drift of 375 is under half of the
    // 1024 buffer, so no correction applies and the smoothed clock reaches 96750 with a delta of
    // 1/64.
    EXPECT_EQ(96750u, t.dspSmoothedSample);
    EXPECT_EQ(kDelta, t.dspDeltaTime);
    EXPECT_EQ(kDelta, t.deltaTime);

    // A clock far off the estimate moves the estimate to it.
    clock.clock += 100000;
    Manager().SampleTime({1.0f, kDelta, kDelta}, &clock);
    // A jump of 100000 samples is far over two buffers (2048), so the estimate moves to the clock.
    EXPECT_EQ(clock.clock, t.dspEstimatedSample);

    Manager().SampleTime({1.0f, kDelta, kDelta}, nullptr);
    // A null clock clears every audio field of the frame record.
    EXPECT_EQ(0u, t.dspSmoothedSample) << "no audio system, no clock";
    EXPECT_EQ(0.0f, t.dspDeltaTime);
}

// The waiting main thread may run queued jobs itself, so which thread ran
// them is not fixed; that they ran as jobs is.
TEST_F(PlayableGraphManagerTest, AllNativeGraphsArePreparedInJobsAndOthersOnTheMainThread)
{
    // A running job system is needed for ScheduleJobForEach; it is shut down and destroyed at the
    // end.
    InitializeJobSystem();
    PlayableGraph& a = *Manager().CreateGraph().GetTarget();
    PlayableGraph& b = *Manager().CreateGraph().GetTarget();
    PlayableGraph& main = *Manager().CreateGraph().GetTarget();
    ManagerTestsJobPlayable& pa = AddPlayableWithOutput<ManagerTestsJobPlayable>(a);
    ManagerTestsJobPlayable& pb = AddPlayableWithOutput<ManagerTestsJobPlayable>(b);
    ManagerTestsJobPlayable& pm = AddPlayableWithOutput<ManagerTestsJobPlayable>(main);
    for (PlayableGraph* g : {&a, &b, &main})
    {
        g->SetTimeUpdateMode(kDirectorUpdateScaledTime);
        g->Play();
    }
    // LeaveJobs is applied after main's Play in the same flush, so main ends in the main-thread
    // list and only a and b run as jobs.
    main.LeaveJobs();
    Manager().FlushPendingChanges();
    ASSERT_EQ(2u, Manager().GetJobGraphs(2).size());
    Manager().SampleTime({1.0f, 0.25f, 0.25f}, nullptr);
    Manager().RunStage(2);
    // All three graphs use scaled time, so each advances by the sampled 0.25 whichever list it is
    // in.
    EXPECT_EQ(0.25, pa.GetTime());
    EXPECT_EQ(0.25, pb.GetTime());
    EXPECT_EQ(0.25, pm.GetTime());
    EXPECT_EQ(1, pa.inJob);
    EXPECT_EQ(1, pb.inJob);
    EXPECT_EQ(0, pm.inJob);
    ShutdownJobSystem();
    DestroyJobSystem();
}
