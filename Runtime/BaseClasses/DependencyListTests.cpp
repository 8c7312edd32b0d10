/*
 * Checks that each way of removing links keeps every entry's partner pointing back at it. The
 * cases are RemoveAt, a holder moving with Attach, Detach, Clear, node destruction, and handlers
 * that clear nodes during SendMessageToAll.
 */
#include "Runtime/BaseClasses/DependencyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectTestSupport.h"

namespace
{
// Every entry's partner points back at it.
void ExpectDependencyLinksConsistent(const DependencyList& node)
{
    for (size_t i = 0; i < node.GetCount(); ++i)
    {
        const DependencyList::Entry& entry = node.GetEntry(i);
        // A holder entry is checked against the holder's own node pointer and index instead of
        // against a partner entry.
        if (entry.backIndex == -1)
        {
            const DependencyListHolder& holder = *static_cast<const DependencyListHolder*>(entry.peer);
            EXPECT_EQ(&node, holder.node) << i;
            EXPECT_EQ(int32_t(i), holder.index) << i;
            continue;
        }
        const DependencyList& peer = *static_cast<const DependencyList*>(entry.peer);
        ASSERT_LT(size_t(entry.backIndex), peer.GetCount()) << i;
        EXPECT_EQ(&node, peer.GetEntry(size_t(entry.backIndex)).peer) << i;
        EXPECT_EQ(int32_t(i), peer.GetEntry(size_t(entry.backIndex)).backIndex) << i;
    }
}

TEST(DependencyList, RemovingAnEntryKeepsEveryPartnerPointingBack)
{
    DependencyList a, b, c, d;
    DependencyListHolder holder;
    DependencyList::Connect(a, b);
    DependencyList::Connect(a, c);
    DependencyList::Attach(a, holder);
    DependencyList::Connect(d, a);
    // The calls so far build a = [b, c, holder, d], and d's only entry points at a's position 3.
    ASSERT_EQ(4u, a.GetCount());

    // The last entry (d) moves into position 0.
    DependencyList::RemoveAt(b, 0);
    // RemoveAt(b, 0) removed only b's side. Removing a's side then moves d from 3 to 0 and sets
    // d's back index to 0, which gives a = [d, c, holder].
    DependencyList::RemoveAt(a, 0);
    EXPECT_EQ(&d, a.GetEntry(0).peer);
    for (const DependencyList* node : { &a, &b, &c, &d })
        ExpectDependencyLinksConsistent(*node);

    // The holder moves to another node and leaves the first.
    DependencyList::Connect(a, b);
    DependencyList::Attach(b, holder);
    EXPECT_EQ(&b, holder.node);
    // Reconnecting puts b at a's position 3. Detaching the holder from position 2 moves b there,
    // so a is left with 3 entries.
    EXPECT_EQ(3u, a.GetCount());
    for (const DependencyList* node : { &a, &b, &c, &d })
        ExpectDependencyLinksConsistent(*node);

    DependencyList::Detach(holder);
    EXPECT_EQ(nullptr, holder.node);
    EXPECT_EQ(-1, holder.index);
    DependencyList::Detach(holder);
    ExpectDependencyLinksConsistent(b);
}

TEST(DependencyList, ClearingANodeEmptiesItsHoldersAndRemovesItFromEveryPeer)
{
    DependencyList a, b, c;
    DependencyListHolder first, second;
    DependencyList::Reserve(a, 8);
    EXPECT_LE(8u, a.GetCapacity());
    DependencyList::Connect(a, b);
    DependencyList::Attach(a, first);
    DependencyList::Connect(c, a);
    DependencyList::Connect(b, c);
    DependencyList::Attach(a, second);
    // A self-link adds two entries to a, at positions 4 and 5, and each is the other's partner.
    DependencyList::Connect(a, a);

    // Clear pops the self-link pair and empties second. It then replaces c's entry for a with c's
    // link to b and empties first. Finally it leaves b with only its link to c.
    DependencyList::Clear(a);
    EXPECT_EQ(0u, a.GetCount());
    EXPECT_EQ(0u, a.GetCapacity());
    EXPECT_EQ(nullptr, first.node);
    EXPECT_EQ(nullptr, second.node);
    ASSERT_EQ(1u, b.GetCount());
    EXPECT_EQ(&c, b.GetEntry(0).peer);
    ASSERT_EQ(1u, c.GetCount());
    ExpectDependencyLinksConsistent(b);
    ExpectDependencyLinksConsistent(c);

    {
        // Its destructor runs Clear at the closing brace, which unlinks b and empties the holder.
        DependencyList gone;
        DependencyList::Connect(b, gone);
        DependencyList::Attach(gone, first);
    }
    EXPECT_EQ(1u, b.GetCount()) << "a node's destruction unlinks it";
    EXPECT_EQ(nullptr, first.node);
}

class DependencyListMessageTest : public ::testing::Test
{
protected:
    void SetUp() override { GameObjectTestEnsureMessages(); }

    GameObjectTestReceiver& Receiver(const char* label)
    {
        GameObjectTestReceiver& receiver = m_Scene.MakeDetached<GameObjectTestReceiver>();
        receiver.label = label;
        return receiver;
    }

    GameObjectTestScene m_Scene;
};

TEST_F(DependencyListMessageTest, HandlersThatRemoveEntriesSkipNoPeerAndNeverReadPastTheEnd)
{
    // Row: the peer whose handler acts, and what it does.
    enum Action { kClearItsOwnNode, kClearTheSendingNode, kNothing };
    // The sending node's entries are [A, B, C, D, holder]. The walk skips the holder and hears D
    // down to A. A peer that clears its own node removes one entry. Clearing the sending node
    // after C ends the walk, so A and B are never heard.
    const struct
    {
        const char* actor;
        Action action;
        const char* heard;
    } cases[] = {
        { "", kNothing, "DCBA" },
        { "D", kClearItsOwnNode, "DCBA" },
        { "C", kClearItsOwnNode, "DCBA" },
        { "B", kClearItsOwnNode, "DCBA" },
        { "A", kClearItsOwnNode, "DCBA" },
        { "C", kClearTheSendingNode, "DC" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.actor) + " " + std::to_string(int(c.action)));
        GameObjectTestReceiver& sender = Receiver("S");
        DependencyList sending(&sender);
        std::vector<GameObjectTestReceiver*> receivers;
        std::vector<DependencyList*> nodes;
        std::string heard;
        for (const char* label : { "A", "B", "C", "D" })
        {
            GameObjectTestReceiver& receiver = Receiver(label);
            DependencyList* node = new DependencyList(&receiver);
            DependencyList::Connect(sending, *node);
            receiver.onPing = [&heard, &c, &sending, node](GameObjectTestReceiver& self) {
                heard += self.label;
                if (self.label != c.actor)
                    return;
                DependencyList::Clear(c.action == kClearItsOwnNode ? *node : sending);
            };
            receivers.push_back(&receiver);
            nodes.push_back(node);
        }
        DependencyListHolder holder;
        // Attached last, the holder is the first entry the walk meets and must be skipped. Later
        // removals move it down, and the consistency check covers that.
        DependencyList::Attach(sending, holder);

        MessageData data;
        DependencyList::SendMessageToAll(sending, kGameObjectTestPing, data);
        EXPECT_EQ(c.heard, heard);
        ExpectDependencyLinksConsistent(sending);
        for (DependencyList* node : nodes)
            delete node;
        // Clearing here, while the holder declared after sending is still alive, keeps sending's
        // destructor from writing to a holder that is already destroyed.
        DependencyList::Clear(sending);
    }
}
}
