/*
 * Checks the received list together with the record destroy calls, then the calendar mapping in
 * both directions.
 */
#include "Runtime/Misc/NotificationRecords.h"

#include <gtest/gtest.h>

TEST(NotificationRecords, ReceivedLocalNotificationsKeepTheirOrderAndOutliveTheirRecords)
{
    // The list is process-wide and only grows, so every index here is taken relative to the count
    // found at the start.
    const size_t before = GetReceivedLocalNotificationCount();
    QueueLaunchLocalNotification("first");
    QueueLaunchLocalNotification("second");
    ASSERT_EQ(before + 2, GetReceivedLocalNotificationCount());
    EXPECT_EQ("first", *GetReceivedLocalNotification(before));
    EXPECT_EQ(nullptr, GetReceivedLocalNotification(before + 2));

    // The record shares the list's object, so destroying the record must leave the list's
    // reference readable.
    LocalNotificationRecord local = { GetReceivedLocalNotification(before + 1) };
    DestroyLocalNotificationRecord(&local);
    EXPECT_EQ(nullptr, local.notification);
    EXPECT_EQ("second", *GetReceivedLocalNotification(before + 1)) << "the list keeps its own reference";

    RemoteNotificationRecord remote = { core::string("a"), core::string("b"), std::make_shared<const std::string>("payload") };
    DestroyRemoteNotificationRecord(&remote);
    EXPECT_EQ(nullptr, remote.payload);
    EXPECT_TRUE(remote.first.empty() && remote.second.empty());
}

TEST(NotificationRecords, CalendarCodesAndIdentifiersMapBothWays)
{
    // Round trip for each valid code: the code gives an identifier, and that identifier gives back
    // the same code.
    for (int code = 0; code <= 10; ++code)
        EXPECT_EQ(code, CalendarCodeForIdentifier(CalendarIdentifierForCode(code))) << code;
    EXPECT_STREQ("gregorian", CalendarIdentifierForCode(0));
    EXPECT_STREQ("iso8601", CalendarIdentifierForCode(10));
    EXPECT_EQ(nullptr, CalendarIdentifierForCode(11));
    EXPECT_EQ(nullptr, CalendarIdentifierForCode(-1));
    EXPECT_EQ(-1, CalendarCodeForIdentifier("lunar"));
    EXPECT_EQ(-1, CalendarCodeForIdentifier(nullptr));
}
