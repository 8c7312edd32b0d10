// Two-way user links between engine objects: an asset (an animation clip, a
// controller) keeps the list of the objects that use it, each user keeps a
// list of what it uses, and a link always exists on both sides, so either
// side can go away and clear its links from the other.
//
// Each link is {other list, index of the back link in the other list};
// removing one moves the last link into its place and fixes that link's back
// index, so every operation is constant time per link.
//
// Messages go to the owners of the linked lists that are components (the
// only objects with message handlers), last link first; the count is read
// again after each delivery, as a handler may unlink users.
//
// Threading: main thread only.
//
//   UserList& clipUsers = clip.GetUserList();
//   UserList::AddUser(clipUsers, animator.GetUserList());
//   clipUsers.SendMessage(kOnDidModifyMotion);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/NonCopyable.h"

class MessageIdentifier;
class Object;

class UserList : public NonCopyable
{
public:
    explicit UserList(Object* owner) : m_Owner(owner), m_Links(kMemBaseObject) {}
    ~UserList() { Clear(); }

    // Links `a` and `b` both ways (once per call; nothing for a list with itself).
    static void AddUser(UserList& a, UserList& b);
    // Removes every link from both sides.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }
    void SendMessage(const MessageIdentifier& message);

    Object* GetOwner() const { return m_Owner; }
    size_t Size() const { return m_Links.size(); }
    UserList* GetLinkedList(size_t index) const { return m_Links[index].other; }

private:
    struct Link
    {
        UserList* other;
        uint32_t backIndex;
    };

    void RemoveLinkAt(size_t index);

    Object* m_Owner;
    dynamic_array<Link> m_Links;
};
