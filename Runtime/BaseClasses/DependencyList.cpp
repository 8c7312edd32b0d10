/*
 * Keeps two-way links between dependency nodes as arrays of entries that record their partner's
 * position. Connect adds a paired entry to each side, and Attach adds a one-sided holder entry.
 * RemoveAt fills a gap with the last entry and repairs that entry's partner, and Detach and Clear
 * both rely on it. SendMessageToAll walks a node's entries from the end and reaches only peers
 * owned by a component, even when handlers remove entries from the node being walked.
 */
#include "Runtime/BaseClasses/DependencyList.h"

#include "Runtime/BaseClasses/Component.h"

namespace
{
// Back index that marks an entry whose peer is a DependencyListHolder. Back indices set by Connect
// are never negative.
const int32_t kDependencyHolderBackIndex = -1;

// The object model delivers messages to components; other owners have no
// handlers to call.
void SendDependencyMessage(Object* owner, const MessageIdentifier& message, MessageData& data)
{
    if (owner != nullptr && owner->Is<Mirux::Component>())
        static_cast<Mirux::Component*>(owner)->SendMessageAnyToSelf(message, data);
}
}

void DependencyList::Connect(DependencyList& a, DependencyList& b)
{
    const int32_t inA = int32_t(a.m_Entries.size());
    // When a node is linked to itself, a's entry lands at position n and b's entry (in the same
    // array) at n+1, so a's entry must point to n+1. For example, with 2 entries the new pair sits
    // at 2 and 3, with back indices 3 and 2.
    const int32_t inB = int32_t(b.m_Entries.size()) + (&a == &b ? 1 : 0);
    a.m_Entries.push_back(Entry{ &b, inB });
    b.m_Entries.push_back(Entry{ &a, inA });
}

void DependencyList::Attach(DependencyList& node, DependencyListHolder& holder)
{
    Detach(holder);
    holder.node = &node;
    holder.index = int32_t(node.m_Entries.size());
    node.m_Entries.push_back(Entry{ &holder, kDependencyHolderBackIndex });
}

void DependencyList::Detach(DependencyListHolder& holder)
{
    if (holder.node == nullptr)
        return;
    RemoveAt(*holder.node, size_t(holder.index));
    holder.node = nullptr;
    holder.index = -1;
}

void DependencyList::RemoveAt(DependencyList& node, size_t position)
{
    // Precondition: position is below the count, and removing the last entry needs no repair. For
    // example, with count 4, removing 1 moves entry 3 into 1, and its partner's back index (or the
    // holder's index) becomes 1.
    const size_t last = node.m_Entries.size() - 1;
    if (position != last)
    {
        const Entry moved = node.m_Entries[last];
        node.m_Entries[position] = moved;
        if (moved.backIndex == kDependencyHolderBackIndex)
            static_cast<DependencyListHolder*>(moved.peer)->index = int32_t(position);
        else
            static_cast<DependencyList*>(moved.peer)->m_Entries[size_t(moved.backIndex)].backIndex = int32_t(position);
    }
    node.m_Entries.pop_back();
}

void DependencyList::Clear(DependencyList& node)
{
    // From the last entry, so no entry of this node moves: removing a
    // partner only renews back indices of entries still to come.
    while (!node.m_Entries.empty())
    {
        const size_t position = node.m_Entries.size() - 1;
        const Entry entry = node.m_Entries[position];
        node.m_Entries.pop_back();
        if (entry.backIndex == kDependencyHolderBackIndex)
        {
            DependencyListHolder* holder = static_cast<DependencyListHolder*>(entry.peer);
            holder->node = nullptr;
            holder->index = -1;
        }
        else
        {
            RemoveAt(*static_cast<DependencyList*>(entry.peer), size_t(entry.backIndex));
        }
    }
    node.m_Entries.clear_dealloc();
}

void DependencyList::Reserve(DependencyList& node, size_t count)
{
    node.m_Entries.reserve(count);
}

void DependencyList::SendMessageToAll(DependencyList& node, const MessageIdentifier& message, MessageData& data)
{
    for (size_t position = node.m_Entries.size(); position > 0;)
    {
        --position;
        const Entry entry = node.m_Entries[position];
        if (entry.backIndex != kDependencyHolderBackIndex)
            SendDependencyMessage(static_cast<DependencyList*>(entry.peer)->m_Owner, message, data);
        if (position > node.m_Entries.size())
            position = node.m_Entries.size();
    }
}
