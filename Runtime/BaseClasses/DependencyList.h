// Two-way links between engine objects that must hear of each other's
// changes and deletion (an animator and its controller, a controller and its
// clips). Each participating object embeds one DependencyList node; a link
// between two nodes is an entry in each, and each entry knows the position
// of its partner, so a link is removed from both sides in constant time. A
// DependencyListHolder is a one-way slot that points at one node.
//
// Invariant: entry i of node A pointing to node B with back index k has
// entry k of B pointing to A with back index i; an entry for a holder has
// back index -1 and the holder stores the entry's position.
//
// Threading: main thread.
//
//   DependencyList::Connect(animator.m_Dependencies, controller.m_Dependencies);
//   DependencyList::SendMessageToAll(controller.m_Dependencies, kDidDeleteMotion, data);
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class MessageIdentifier;
class Object;
class MessageData;
class DependencyList;

struct DependencyListHolder
{
    DependencyList* node = nullptr;
    // Position of the holder's entry in the node; -1 when empty.
    int32_t index = -1;
};

class DependencyList
{
public:
    struct Entry
    {
        // A DependencyList, or the DependencyListHolder when backIndex is -1.
        void* peer;
        int32_t backIndex;
    };

    explicit DependencyList(Object* owner = nullptr) : m_Owner(owner), m_Entries(kMemDynamicArray) {}
    // Leaves no dangling partner.
    ~DependencyList() { Clear(*this); }
    DependencyList(const DependencyList&) = delete;
    DependencyList& operator=(const DependencyList&) = delete;

    static void Connect(DependencyList& a, DependencyList& b);
    // Detaches the holder from its current node first.
    static void Attach(DependencyList& node, DependencyListHolder& holder);
    static void Detach(DependencyListHolder& holder);
    // Removes this side of one entry in constant time: the last entry moves
    // into its place and its partner learns the new position.
    static void RemoveAt(DependencyList& node, size_t position);
    // Removes every link from both sides and frees the entries.
    static void Clear(DependencyList& node);
    static void Reserve(DependencyList& node, size_t count);
    // To every peer node's owner whose class handles the message, from the
    // last entry to the first. A handler may remove entries: the walk goes on
    // at the smaller of the next position and the new count.
    static void SendMessageToAll(DependencyList& node, const MessageIdentifier& message, MessageData& data);

    Object* GetOwner() const { return m_Owner; }
    size_t GetCount() const { return m_Entries.size(); }
    size_t GetCapacity() const { return m_Entries.capacity(); }
    const Entry& GetEntry(size_t position) const { return m_Entries[position]; }

private:
    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
};
