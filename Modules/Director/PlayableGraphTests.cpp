/*
 * Unit tests for how a playable graph evaluates and keeps its books. Each test builds on a fresh
 * graph from the fixture, adds playables that record what evaluation did to them, wires them with
 * Connect, points script outputs at them and drives evaluation. It then checks times, prepare and
 * process counts, weights and play-state notices. SetUp creates the graph manager and TearDown
 * destroys it, so no graph outlives a test. Frame always increments the frame id before evaluating
 * outputs, the same pairing the cycle test writes out by hand.
 */
#include "Modules/Director/PlayableGraph.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Director/PlayableGraphManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Records what the evaluation did to it.
class GraphTestsPlayable : public Playable
{
public:
    // Built with kPlayableKindAny, so a script output accepts it as its source whatever kind that
    // output asks for.
    GraphTestsPlayable() : Playable(kPlayableKindAny) {}

    void PrepareFrame(const TraversalNode& node) override
    {
        prepared++;
        // Both weights are read from the frame before chaining to the base. With root input weight
        // 0.5 and child input weight 0.5, the grandchild sees weight 0.5 (its own input's) and
        // effective weight 0.25 (0.5 × 0.5 down the path).
        lastWeight = node.frame->weight;
        lastEffectiveWeight = node.frame->effectiveWeight;
        // Chains to the base so the playable's usual per-frame work still runs; the override only
        // counts and records.
        Playable::PrepareFrame(node);
    }
    void ProcessFrame(const TraversalNode& node) override
    {
        processed++;
        Playable::ProcessFrame(node);
    }
    // Records each notified state in order. The tests expect 0 for a playable set to paused and 1
    // for the playing root.
    void OnPlayStateChanged(int32_t state) override { states.push_back(state); }

    int prepared = 0;
    int processed = 0;
    // The -1 starting values tell "never prepared" apart from any weight a frame could carry.
    float lastWeight = -1.0f;
    float lastEffectiveWeight = -1.0f;
    std::vector<int32_t> states;
};

class PlayableGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePlayableGraphManager();
        m_Graph = GetPlayableGraphManager().CreateGraph().GetTarget();
    }
    void TearDown() override { DestroyPlayableGraphManager(); }

    GraphTestsPlayable& Add()
    {
        // Constructed in place in 16-byte-aligned director memory. AddPlayable then registers it
        // with the graph, and the test works through the returned reference.
        GraphTestsPlayable* p = new (MIRUX_MALLOC_ALIGNED(kMemDirector, sizeof(GraphTestsPlayable), 16)) GraphTestsPlayable();
        m_Graph->AddPlayable(*p);
        return *p;
    }
    PlayableOutput& AddOutput(Playable& source)
    {
        // Each call makes a new output named "out", so calling twice on one playable gives two
        // outputs sharing a source.
        PlayableOutput* output = ScriptPlayableOutput::CreateScriptOutput(*m_Graph, "out").GetTarget();
        output->SetSourcePlayable(&source);
        return *output;
    }
    void Frame(double delta)
    {
        m_Graph->IncrementFrameId();
        // The delta is the last argument. Every evaluation here is a frame evaluation.
        m_Graph->EvaluateOutputs(kEvaluationFrame, 0, 0, false, delta);
    }

    PlayableGraph* m_Graph = nullptr;
};
}

TEST_F(PlayableGraphTest, PausedChildrenNeitherAdvanceNorPrepareAndWeightsMultiplyDownTheTree)
{
    GraphTestsPlayable& root = Add();
    GraphTestsPlayable& child = Add();
    GraphTestsPlayable& grandchild = Add();
    GraphTestsPlayable& paused = Add();
    // An input port of -1 appends the next input. Child becomes root's input 0 and paused becomes
    // input 1, so SetInputWeight(0, …) reaches only the child's branch.
    ASSERT_TRUE(m_Graph->Connect(&child, &root, 0, -1));
    ASSERT_TRUE(m_Graph->Connect(&grandchild, &child, 0, -1));
    ASSERT_TRUE(m_Graph->Connect(&paused, &root, 0, -1));
    root.SetInputWeight(0, 0.5f);
    child.SetInputWeight(0, 0.5f);
    paused.SetPlayState(kPlayStatePaused);
    AddOutput(root);

    Frame(0.25);
    // Grandchild time equals root time, so the delta reaches the whole playing subtree. The paused
    // playable stays at 0.
    EXPECT_EQ(0.25, root.GetTime());
    EXPECT_EQ(0.25, grandchild.GetTime());
    EXPECT_EQ(1, grandchild.prepared);
    EXPECT_EQ(0.5f, grandchild.lastWeight);
    EXPECT_EQ(0.25f, grandchild.lastEffectiveWeight);

    EXPECT_EQ(0.0, paused.GetTime());
    EXPECT_EQ(0, paused.prepared);
    EXPECT_EQ(std::vector<int32_t>({0}), paused.states) << "its first evaluation notifies the pause";
    EXPECT_EQ(std::vector<int32_t>({1}), root.states);

    Frame(0.25);
    EXPECT_EQ(std::vector<int32_t>({0}), paused.states) << "no change, no second notice";
    // Two frames of 0.25 give 0.5 for the root.
    EXPECT_EQ(0.5, root.GetTime());
}

TEST_F(PlayableGraphTest, APlayableSharedByTwoOutputsAdvancesOncePerFrame)
{
    GraphTestsPlayable& shared = Add();
    AddOutput(shared);
    AddOutput(shared);
    Frame(0.5);
    // A time of 0.5 rather than 1.0, with one prepare, shows that the second output does not
    // advance the shared playable again in the same frame.
    EXPECT_EQ(0.5, shared.GetTime());
    EXPECT_EQ(1, shared.prepared);
}

TEST_F(PlayableGraphTest, PlayablesConnectedIntoEachOtherAreWalkedOnceInsteadOfWithoutEnd)
{
    GraphTestsPlayable& a = Add();
    GraphTestsPlayable& b = Add();
    // Each output port is used once, so both connections are allowed.
    ASSERT_TRUE(m_Graph->Connect(&b, &a, 0, -1));
    // a and b are each other's input, so a naive walk would never end.
    ASSERT_TRUE(m_Graph->Connect(&a, &b, 0, -1));
    AddOutput(a);

    for (int type : {kEvaluationStart, kEvaluationFrame, kEvaluationStop, kEvaluationDestroy})
    {
        m_Graph->IncrementFrameId();
        m_Graph->EvaluateOutputs(type, 0, 0, false, 0.1);
    }
    // Across four evaluations, each with a fresh frame id, each playable is prepared exactly once.
    EXPECT_EQ(1, a.prepared);
    EXPECT_EQ(1, b.prepared);

    // An empty output list processes nothing and must not fail.
    ScriptPlayableOutput::ProcessScriptOutputs(dynamic_array<PlayableOutput*>());
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(&m_Graph->GetOutputs().front());
    ScriptPlayableOutput::ProcessScriptOutputs(outputs);
    // Processing from a reaches b and comes back to a, yet each is processed once.
    EXPECT_EQ(1, a.processed);
    EXPECT_EQ(1, b.processed);
}

TEST_F(PlayableGraphTest, ScriptOutputsProcessFromTheirSourceInputAndSkipPausedSubtrees)
{
    GraphTestsPlayable& source = Add();
    GraphTestsPlayable& first = Add();
    GraphTestsPlayable& second = Add();
    GraphTestsPlayable& below = Add();
    ASSERT_TRUE(m_Graph->Connect(&first, &source, 0, -1));
    ASSERT_TRUE(m_Graph->Connect(&second, &source, 0, -1));
    ASSERT_TRUE(m_Graph->Connect(&below, &first, 0, -1));
    PlayableOutput& output = AddOutput(source);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(&output);

    // Port 1 is the second appended input, so processing starts at "second". The source itself and
    // its other branch are left alone.
    output.SetSourceInputPort(1);
    ScriptPlayableOutput::ProcessScriptOutputs(outputs);
    EXPECT_EQ(0, source.processed);
    EXPECT_EQ(1, second.processed);
    EXPECT_EQ(0, first.processed);

    // Any port outside 0..inputCount-1 (here 5, likewise -1) makes the walk start at the source
    // itself.
    output.SetSourceInputPort(5); // not an input: the source itself
    first.SetPlayState(kPlayStatePaused);
    ScriptPlayableOutput::ProcessScriptOutputs(outputs);
    EXPECT_EQ(1, source.processed);
    EXPECT_EQ(0, first.processed);
    EXPECT_EQ(0, below.processed) << "a paused input is skipped with its subtree";
    // Second is processed on both passes, reaching 2.
    EXPECT_EQ(2, second.processed);
}

TEST_F(PlayableGraphTest, ConnectAndDisconnectKeepBothEndsInStepAndRootsFollow)
{
    GraphTestsPlayable& root = Add();
    GraphTestsPlayable& child = Add();
    EXPECT_EQ(2, m_Graph->GetRootPlayableCount()) << "unconnected playables are roots";
    ASSERT_TRUE(m_Graph->Connect(&child, &root, 0, -1));
    EXPECT_EQ(1, m_Graph->GetRootPlayableCount());
    EXPECT_EQ(root.GetHandle(), m_Graph->GetRootPlayable(0));
    // Indexes outside 0..count-1 give the Null handle rather than failing.
    EXPECT_EQ(PlayableHandle::Null(), m_Graph->GetRootPlayable(-1));
    EXPECT_EQ(PlayableHandle::Null(), m_Graph->GetRootPlayable(1));

    // A failing input half undoes the output half.
    GraphTestsPlayable& other = Add();
    // Root has a single input, so input port 7 fails.
    EXPECT_FALSE(m_Graph->Connect(&other, &root, 0, 7));
    EXPECT_EQ(nullptr, other.GetOutput(0));

    LogCapture log;
    m_Graph->Disconnect(&root, 3);
    EXPECT_TRUE(log.HasMessageContaining("Attempt to disconnect invalid input (3)"));
    m_Graph->Disconnect(&root, 0);
    EXPECT_EQ(nullptr, root.GetInput(0));
    EXPECT_EQ(nullptr, child.GetOutput(0));
    // Root, child and other are all unconnected again, giving three roots.
    EXPECT_EQ(3, m_Graph->GetRootPlayableCount());
}

TEST_F(PlayableGraphTest, DestroyedPlayablesGoOnceAndOutputsLoseThem)
{
    GraphTestsPlayable& root = Add();
    GraphTestsPlayable& child = Add();
    ASSERT_TRUE(m_Graph->Connect(&child, &root, 0, -1));
    PlayableOutput& output = AddOutput(root);
    const PlayableHandle rootHandle = root.GetHandle();

    // The subgraph takes child with it, which is why the playable count later drops to 0.
    m_Graph->DestroySubgraph(rootHandle);
    m_Graph->DestroyPlayable(rootHandle); // already marked: queued once more, deleted once
    EXPECT_EQ(nullptr, output.GetSourcePlayable()) << "a playable being destroyed is no source";
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(0, m_Graph->GetPlayableCount());
    EXPECT_FALSE(rootHandle.IsValid());
    // Once pending destruction runs, the output's stored handle itself compares equal to Null, not
    // just its resolved playable.
    EXPECT_EQ(PlayableHandle::Null(), output.GetSourceHandle());
}

TEST_F(PlayableGraphTest, AGraphWithoutOutputsWarnsOnEveryEvaluation)
{
    Add();
    LogCapture log;
    Frame(0.1);
    Frame(0.1);
    int warnings = 0;
    for (const LogCapture::Entry& e : log.Entries())
        warnings += e.message == "PlayableGraph being evaluated with no outputs. Playables will not be updated";
    EXPECT_EQ(2, warnings);
}

TEST_F(PlayableGraphTest, OutputsRefusePlayablesOfAnotherKind)
{
    // A plain Playable of the animation kind, placed in aligned director memory like the recording
    // playables.
    Playable* animation = new (MIRUX_MALLOC_ALIGNED(kMemDirector, sizeof(Playable), 16)) Playable(kPlayableKindAnimation);
    m_Graph->AddPlayable(*animation);
    Playable& any = Add();
    PlayableOutput& output = AddOutput(any);
    // Kind 3 goes anywhere; a script output takes nothing else.
    EXPECT_FALSE(output.SetSourcePlayable(animation));
    EXPECT_EQ(&any, output.GetSourcePlayable()) << "a refused source changes nothing";
    // Null is always accepted and clears the source.
    EXPECT_TRUE(output.SetSourcePlayable(nullptr));
    EXPECT_EQ(nullptr, output.GetSourcePlayable());
}
