/*
 * Tests of PlayerWrapper against the fixture's local game service. A service file lists the
 * signed-in player, the friends and other known users. After SignIn, a request runs on the
 * service's worker and WaitUntilIdle lets it finish. Methods() then lists the platform methods
 * called, in order, and the queued callback is delivered by hand.
 */
#include <string>
#include <vector>

#include "Modules/GameCenter/Public/GameCenterTestFixture.h"
#include "Modules/GameCenter/Public/PlayerWrapper.h"

namespace
{
using namespace GameCenterTesting;

// Three friends, one of them with a two-word alias, and one known user who is not a friend;
// G:9999, used below, is in neither list.
const char kWithFriends[] =
    "mirux-game-service 1\nalias Ann\nplayer G:1001\n"
    "friend G:1002 Bo Ek\nfriend G:1003 Cy\nfriend G:1004 Di\nuser G:2001 Ed\n";

typedef GameCenterTest PlayerWrapperTest;

TEST_F(PlayerWrapperTest, FriendsArriveInOrderWithPlaceholdersThenTheirPicturesThenTheCallback)
{
    SignIn(kWithFriends);
    ScriptingObject* callback = NewObject();
    GameCenter::LoadFriends(callback);
    ScriptingGCCollect(1);
    m_Service.WaitUntilIdle();

    // All three players are set before any picture arrives, and the Clear call carries the count
    // 3.
    EXPECT_EQ("ClearFriends,SetFriends,SetFriends,SetFriends,SetFriendImage,SetFriendImage,SetFriendImage", Methods());
    ASSERT_EQ(7u, Calls().size());
    EXPECT_EQ((std::vector<std::string>{"3"}), Calls()[0].values);
    // A record prints as name, identifier and friend flag, followed by its index.
    EXPECT_EQ((std::vector<std::string>{"{\"Bo Ek\",\"G:1002\",1}", "0"}), Calls()[1].values);
    EXPECT_EQ((std::vector<std::string>{"{\"Cy\",\"G:1003\",1}", "1"}), Calls()[2].values);
    EXPECT_EQ((std::vector<std::string>{"{\"Di\",\"G:1004\",1}", "2"}), Calls()[3].values);
    // No photo is kept here, so each picture is the placeholder's answer.
    EXPECT_EQ((std::vector<std::string>{"null", "2"}), Calls()[6].values);
    // The Set calls run on the service's completion thread, not on the test thread.
    EXPECT_NE(std::this_thread::get_id(), Calls()[1].thread);

    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("TriggerFriendsCallbackWrapper", Calls().back().method);
    EXPECT_EQ(callback, Calls().back().object);
    EXPECT_EQ((std::vector<std::string>{"1"}), Calls().back().values);
}

TEST_F(PlayerWrapperTest, WithoutFriendsOrServiceTheRequestEndsAsTheServiceAnswers)
{
    SignIn("mirux-game-service 1\nalias Ann\nplayer G:1001\n");
    GameCenter::LoadFriends(nullptr);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("ClearFriends", Methods());
    EXPECT_EQ((std::vector<std::string>{"0"}), Calls()[0].values);
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("TriggerFriendsCallbackWrapper", Calls().back().method);

    // An empty identifier list completes at once, service or not.
    GameCenter::SetService(nullptr);
    LocalGameService absent;
    GameCenter::SetService(&absent);
    Calls().clear();
    // The empty list completes synchronously, so the record is already queued without any wait.
    GameCenter::LoadUsers(std::vector<std::string>(), nullptr);
    EXPECT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("TriggerUsersCallbackWrapper", Methods());

    // Without the service nothing else is answered.
    Calls().clear();
    GameCenter::LoadFriends(nullptr);
    GameCenter::LoadUsers(std::vector<std::string>{"G:1002"}, nullptr);
    // The wait on the unloaded service's worker shows that nothing was merely late.
    absent.WaitUntilIdle();
    EXPECT_EQ("", Methods());
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    GameCenter::SetService(&m_Service);
}

TEST_F(PlayerWrapperTest, UsersAreMarkedFriendsByTheFriendListAndUnknownOnesAreLeftOut)
{
    SignIn(kWithFriends);
    // The list holds a duplicate, an empty identifier and an unknown one. The service's answer has
    // two players, G:2001 and G:1003, so the Clear call carries 2 and the indices are 0 and 1.
    GameCenter::LoadUsers(std::vector<std::string>{"G:2001", "", "G:9999", "G:1003", "G:2001"}, nullptr);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("ClearUsers,SetUser,SetUser,SetUserImage,SetUserImage", Methods());
    ASSERT_EQ(5u, Calls().size());
    EXPECT_EQ((std::vector<std::string>{"2"}), Calls()[0].values);
    EXPECT_EQ((std::vector<std::string>{"{\"Ed\",\"G:2001\",0}", "0"}), Calls()[1].values);
    // G:1003 is on the friend list, so the friend request marks it 1; G:2001 is not on it and gets
    // 0.
    EXPECT_EQ((std::vector<std::string>{"{\"Cy\",\"G:1003\",1}", "1"}), Calls()[2].values);
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());

    // Only unknown players: the callback with nothing set.
    GameCenter::DeliverQueuedCallback();
    Calls().clear();
    // An answer with no players ends the request before ClearUsers, but the callback is still
    // queued.
    GameCenter::LoadUsers(std::vector<std::string>{"G:9999"}, nullptr);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("", Methods());
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("TriggerUsersCallbackWrapper", Methods());
}

TEST_F(PlayerWrapperTest, RequestsInFlightTogetherEachCompleteAfterTheirOwnLastPhoto)
{
    SignIn(kWithFriends);
    int first = 0;
    int second = 0;
    // Batches are built by hand to drive HandleUserPhoto without the service: one with a total of
    // 2 and one with a total of 3.
    std::shared_ptr<PlayerWrapper::Batch> two = std::make_shared<PlayerWrapper::Batch>();
    two->total = 2;
    two->completion = [&first]() { ++first; };
    std::shared_ptr<PlayerWrapper::Batch> three = std::make_shared<PlayerWrapper::Batch>();
    three->total = 3;
    three->completion = [&second]() { ++second; };

    // Photos of two requests answering interleaved, as a real service may.
    PlayerWrapper::HandleUserPhoto(nullptr, nullptr, true, 0, two);
    PlayerWrapper::HandleUserPhoto(nullptr, nullptr, false, 0, three);
    const std::string failed = "no photo";
    // A failed photo still counts. It is the second of two, so the first batch completes now while
    // the other still waits for one more.
    PlayerWrapper::HandleUserPhoto(nullptr, &failed, true, 1, two);
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, second);
    PlayerWrapper::HandleUserPhoto(nullptr, nullptr, false, 1, three);
    PlayerWrapper::HandleUserPhoto(nullptr, nullptr, false, 2, three);
    EXPECT_EQ(1, first);
    EXPECT_EQ(1, second);
    // Each picture's method follows its own friends flag, whichever batch it is counted in.
    EXPECT_EQ("SetFriendImage,SetUserImage,SetFriendImage,SetUserImage,SetUserImage", Methods());
}
}
