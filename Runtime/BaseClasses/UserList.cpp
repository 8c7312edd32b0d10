/*
 * Keeps every link recorded on both lists, with each side holding its partner's position. Links
 * are removed by swapping in the last entry and patching one back index.
 */
#include "Runtime/BaseClasses/UserList.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

void UserList::AddUser(UserList& a, UserList& b)
{
    if (&a == &b)
        return;
    // The sizes are taken before either push, so they are the slots the two new links land in, and
    // each link's back index names its partner.
    const uint32_t indexInA = uint32_t(a.m_Links.size());
    const uint32_t indexInB = uint32_t(b.m_Links.size());
    a.m_Links.push_back(Link{ &b, indexInB });
    b.m_Links.push_back(Link{ &a, indexInA });
}

void UserList::RemoveLinkAt(size_t index)
{
    const size_t last = m_Links.size() - 1;
    if (index != last)
    {
        // For example, removing index 1 of 4 copies link 3 into slot 1 and tells that link's
        // partner it now lives at 1.
        m_Links[index] = m_Links[last];
        const Link& moved = m_Links[index];
        moved.other->m_Links[moved.backIndex].backIndex = uint32_t(index);
    }
    m_Links.resize_uninitialized(last);
}

void UserList::Clear()
{
    while (!m_Links.empty())
    {
        const size_t last = m_Links.size() - 1;
        const Link link = m_Links[last];
        link.other->RemoveLinkAt(link.backIndex);
        m_Links.resize_uninitialized(last);
    }
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    size_t i = m_Links.size();
    while (i > 0)
    {
        --i;
        Object* owner = m_Links[i].other->m_Owner;
        if (owner != nullptr && owner->Is<Mirux::Component>())
            static_cast<Mirux::Component*>(owner)->SendMessageAnyToSelf(message, data);
        // A delivery may have unlinked users: never read past the list.
        if (i > m_Links.size())
            i = m_Links.size();
    }
}
