#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/GameService/LocalGameService.h"

namespace
{
TEST(LocalGameService, ReadsThePlayerAndSignsInOnTheCompletionThread)
{
    const std::string path = std::string(::testing::TempDir()) + "mirux-game-service-" + std::to_string(getpid()) + ".txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("mirux-game-service 1\r\n# the sample player\n\nalias Ann Lee\nplayer G:1001\nunderage 1\n", file);
    std::fclose(file);

    LocalGameService service;
    std::string error;
    ASSERT_TRUE(service.Load(path, error)) << error;
    std::remove(path.c_str());
    EXPECT_TRUE(service.IsAvailable());
    EXPECT_EQ("Ann Lee", service.GetAlias());
    EXPECT_EQ("G:1001", service.GetPlayerID());
    EXPECT_TRUE(service.IsUnderage());
    EXPECT_FALSE(service.IsAuthenticated());

    std::thread::id completionThread;
    int reports = 0;
    bool failed = true;
    service.Authenticate([&](bool screen, const std::string* reported) {
        completionThread = std::this_thread::get_id();
        ++reports;
        failed = screen || reported != nullptr;
    });
    service.WaitUntilIdle();
    EXPECT_EQ(1, reports);
    EXPECT_FALSE(failed);
    EXPECT_NE(std::this_thread::get_id(), completionThread);
    EXPECT_TRUE(service.IsAuthenticated());

    // Reading the file again signs the player out.
    ASSERT_TRUE(service.LoadFromText("mirux-game-service 1\nalias Bo\nplayer G:2\n", error));
    EXPECT_FALSE(service.IsAuthenticated());
}

TEST(LocalGameService, TheSignInScreenIsReportedBeforeTheResult)
{
    LocalGameService service;
    std::string error;
    ASSERT_TRUE(service.LoadFromText("mirux-game-service 1\nalias Ann\nplayer G:1\nsign-in-screen 1\n", error));
    std::string steps;
    service.Authenticate([&](bool screen, const std::string* reported) { steps += screen ? "S" : reported ? "E" : "D"; });
    service.Authenticate([&](bool screen, const std::string* reported) { steps += screen ? "S" : reported ? "E" : "D"; });
    service.WaitUntilIdle();
    EXPECT_EQ("SDD", steps);
}

TEST(LocalGameService, RefusesMalformedOrForeignFilesAndStaysAbsent)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty"},
        {"<plist version=\"1.0\">\nalias Ann\nplayer G:1\n", "not a game service file"},
        {"mirux-game-service 2\nalias Ann\nplayer G:1\n", "not a game service file"},
        {"mirux-game-service 1\nalias Ann\n", "identifier is missing"},
        {"mirux-game-service 1\nalias Ann\nplayer \n", "identifier is missing"},
        {"mirux-game-service 1\nalias Ann\nplayer G 1\n", "holds a space"},
        {"mirux-game-service 1\nplayer G:1\n", "alias is missing"},
        {"mirux-game-service 1\nalias Ann\xC3\nplayer G:1\n", "not UTF-8"},
        {"mirux-game-service 1\nalias \xC0\xAF\nplayer G:1\n", "not UTF-8"},
        {"mirux-game-service 1\nalias Ann\nplayer G:\xED\xA0\x80\n", "not UTF-8"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nunderage yes\n", "underage is not 0 or 1"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nscore 10\n", "unknown entry \"score\""},
    };
    for (const Case& c : cases)
    {
        LocalGameService service;
        std::string error;
        ASSERT_TRUE(service.LoadFromText("mirux-game-service 1\nalias Ann\nplayer G:1\n", error));
        EXPECT_FALSE(service.LoadFromText(c.text, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.text << " gave: " << error;
        EXPECT_FALSE(service.IsAvailable());
        EXPECT_EQ("", service.GetPlayerID());

        bool refused = false;
        service.Authenticate([&](bool, const std::string* reported) { refused = reported != nullptr; });
        service.WaitUntilIdle();
        EXPECT_TRUE(refused);
        EXPECT_FALSE(service.IsAuthenticated());
    }

    LocalGameService service;
    std::string error;
    EXPECT_FALSE(service.Load("/nonexistent/GameService.txt", error));
    EXPECT_NE(std::string::npos, error.find("cannot read"));
}
}
