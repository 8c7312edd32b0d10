#include "Runtime/BaseClasses/UserList.h"

#include <gtest/gtest.h>

namespace
{
// Every link of every list has a partner that points back at it.
void UserListExpectConsistent(std::initializer_list<const UserList*> lists)
{
    for (const UserList* list : lists)
    {
        for (size_t i = 0; i < list->Size(); ++i)
        {
            const UserList* other = list->GetLinkedList(i);
            size_t backLinks = 0;
            for (size_t j = 0; j < other->Size(); ++j)
                backLinks += other->GetLinkedList(j) == list ? 1 : 0;
            EXPECT_GE(backLinks, 1u);
        }
    }
}
}

TEST(UserList, LinksBothWaysAndClearsFromBothSides)
{
    UserList clip(nullptr), first(nullptr), second(nullptr), third(nullptr);
    UserList::AddUser(clip, first);
    UserList::AddUser(clip, second);
    UserList::AddUser(third, clip);
    UserList::AddUser(clip, clip);
    EXPECT_EQ(3u, clip.Size());
    EXPECT_EQ(1u, third.Size());
    UserListExpectConsistent({ &clip, &first, &second, &third });

    // Clearing a user in the middle moves the clip's last link into its place.
    first.Clear();
    EXPECT_EQ(0u, first.Size());
    ASSERT_EQ(2u, clip.Size());
    UserListExpectConsistent({ &clip, &second, &third });
    third.Clear();
    ASSERT_EQ(1u, clip.Size());
    EXPECT_EQ(&second, clip.GetLinkedList(0));

    {
        UserList shortLived(nullptr);
        UserList::AddUser(shortLived, clip);
        UserList::AddUser(shortLived, second);
        EXPECT_EQ(2u, clip.Size());
    }
    // The destroyed list took its links with it.
    EXPECT_EQ(1u, clip.Size());
    EXPECT_EQ(1u, second.Size());
    clip.Clear();
    EXPECT_EQ(0u, second.Size());
}
