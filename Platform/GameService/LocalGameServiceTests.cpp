/*
 * Tests LocalGameService: loading a player from a text file or string, signing in with completions
 * that run on another thread, refusing bad input, and keeping state in a defaults file. Each
 * sign-in is followed by WaitUntilIdle, so the checks run only after every queued completion has
 * finished. The state tests use a fixture whose m_Root folder holds the file. Its helpers Put and
 * Get wrap ChangeState and ReadState, so each test reads as writes and reads of one number.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Platform/Device/UserDefaults.h"
#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Testing/FileSizeLimit.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
TEST(LocalGameService, ReadsThePlayerAndSignsInOnTheCompletionThread)
{
    // The process id makes the file name unique, so test runs in parallel processes do not
    // overwrite each other's file.
    const std::string path = std::string(::testing::TempDir()) + "mirux-game-service-" + std::to_string(getpid()) + ".txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // The text has a CRLF header line, a line starting with #, and an empty line, so the test also
    // shows that the loader accepts all three.
    std::fputs("mirux-game-service 1\r\n# the sample player\n\nalias Ann Lee\nplayer G:1001\nunderage 1\n", file);
    std::fclose(file);

    LocalGameService service;
    std::string error;
    ASSERT_TRUE(service.Load(path, error)) << error;
    // The file is removed right after Load, and the checks below still pass, so Load keeps what it
    // read.
    std::remove(path.c_str());
    EXPECT_TRUE(service.IsAvailable());
    EXPECT_EQ("Ann Lee", service.GetAlias());
    EXPECT_EQ("G:1001", service.GetPlayerID());
    EXPECT_TRUE(service.IsUnderage());
    // Loading the file does not sign the player in; only Authenticate does.
    EXPECT_FALSE(service.IsAuthenticated());

    std::thread::id completionThread;
    int reports = 0;
    bool failed = true;
    // failed starts true and becomes false only if a completion reports neither the sign-in screen
    // nor an error.
    service.Authenticate([&](bool screen, const std::string* reported) {
        completionThread = std::this_thread::get_id();
        ++reports;
        failed = screen || reported != nullptr;
    });
    // The completion runs on another thread; without this wait, the checks below would race with
    // it.
    service.WaitUntilIdle();
    EXPECT_EQ(1, reports);
    EXPECT_FALSE(failed);
    EXPECT_NE(std::this_thread::get_id(), completionThread);
    EXPECT_TRUE(service.IsAuthenticated());

    // Reading the file again signs the player out.
    ASSERT_TRUE(service.LoadFromText("mirux-game-service 1\nalias Bo\nplayer G:2\n", error));
    // Loading a new player signs out the old one, even though the first load succeeded.
    EXPECT_FALSE(service.IsAuthenticated());
}

TEST(LocalGameService, TheSignInScreenIsReportedBeforeTheResult)
{
    LocalGameService service;
    std::string error;
    // The sign-in-screen entry makes the first sign-in show the screen before it reports its
    // result.
    ASSERT_TRUE(service.LoadFromText("mirux-game-service 1\nalias Ann\nplayer G:1\nsign-in-screen 1\n", error));
    std::string steps;
    // Each report adds one letter: S for the screen, E for an error, D for done.
    service.Authenticate([&](bool screen, const std::string* reported) { steps += screen ? "S" : reported ? "E" : "D"; });
    service.Authenticate([&](bool screen, const std::string* reported) { steps += screen ? "S" : reported ? "E" : "D"; });
    service.WaitUntilIdle();
    // The first request gives S then D and the second gives only D, so the screen is shown once
    // and is reported before that request's result.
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
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nfriend G:2\n", "the alias of G:2 is missing"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nuser  Bo\n", "line 4: the identifier is missing"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nfriend G:1 Ann\n", "G:1 is listed twice"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nfriend G:2 Bo\nuser G:2 Bo\n", "G:2 is listed twice"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nfriend G:2 B\xFF\n", "not UTF-8"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nachievement first ten 0 First\n", "the points of first"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nachievement first -1 0 First\n", "the points of first"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nachievement first 10 2 First\n", "the hidden flag of first"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nachievement first 10 0\n", "the title of first is missing"},
        {"mirux-game-service 1\nalias Ann\nplayer G:1\nachievement first 10 0 A\nachievement first 5 0 B\n", "first is listed twice"},
    };
    for (const Case& c : cases)
    {
        LocalGameService service;
        std::string error;
        // A valid player is loaded first, so each case also shows that a failed reload drops the
        // earlier player instead of keeping it.
        ASSERT_TRUE(service.LoadFromText("mirux-game-service 1\nalias Ann\nplayer G:1\n", error));
        EXPECT_FALSE(service.LoadFromText(c.text, error)) << c.text;
        // find checks for the reason as a substring, so any extra text around the reason, such as
        // a line number, is still accepted.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.text << " gave: " << error;
        EXPECT_FALSE(service.IsAvailable());
        EXPECT_EQ("", service.GetPlayerID());

        bool refused = false;
        // A service with no player still calls the completion, with an error instead of a sign-in.
        service.Authenticate([&](bool, const std::string* reported) { refused = reported != nullptr; });
        service.WaitUntilIdle();
        EXPECT_TRUE(refused);
        EXPECT_FALSE(service.IsAuthenticated());
    }

    LocalGameService service;
    std::string error;
    // A path that cannot be opened fails with "cannot read" in the error.
    EXPECT_FALSE(service.Load("/nonexistent/GameService.txt", error));
    EXPECT_NE(std::string::npos, error.find("cannot read"));
}

std::string ReadWholeFile(const std::string& path)
{
    // Reading in binary mode keeps every byte, so two reads of the file can be compared exactly.
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream stream(path, std::ios::binary);
    stream << text;
}

class LocalGameServiceStateTest : public TemporaryFolderTest
{
protected:
    LocalGameServiceStateTest() : TemporaryFolderTest("mirux-game-service-state") {}

    // The change succeeds only if SetDouble does, because its result is returned as the result of
    // the change.
    bool Put(LocalGameService& service, const std::string& key, double value, std::string& error)
    {
        return service.ChangeState([&](UserDefaults& state, std::string&) { return state.SetDouble(key, value); }, error);
    }

    double Get(LocalGameService& service, const std::string& key)
    {
        // -1.0 means the key was not found; the tests never store a negative value, so it cannot
        // be confused with a stored one.
        double value = -1.0;
        std::string error;
        EXPECT_TRUE(service.ReadState([&](UserDefaults& state) {
            const UserDefaults::Value* found = state.Find(key);
            value = found != nullptr ? found->real : -1.0;
        }, error)) << error;
        return value;
    }
};

TEST_F(LocalGameServiceStateTest, TheStateIsWrittenPrivatelyAndReadBackByTheNextRun)
{
    const std::string path = m_Root + "/GameService.defaults";
    std::string error;
    {
        // This service lives in its own block, so it is destroyed before the file is checked, and
        // the next service can read only what reached the disk.
        LocalGameService service;
        service.SetStatePath(path);
        EXPECT_EQ(path, service.GetStatePath());
        // A state file that does not exist yet reads as having no entries.
        EXPECT_EQ(-1.0, Get(service, "achievement G:1 first"));
        ASSERT_TRUE(Put(service, "achievement G:1 first", 60.0, error)) << error;
    }
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // Only the owner may read and write the file.
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    // No temporary is left beside it.
    if (DIR* folder = opendir(m_Root.c_str()))
    {
        while (const dirent* entry = readdir(folder))
            EXPECT_NE(0, std::strncmp(entry->d_name, "GameService.defaults.", 21)) << entry->d_name;
        closedir(folder);
    }
    // The marker key is written into the file; the refusal test below shows that a file without it
    // is rejected.
    EXPECT_NE(std::string::npos, ReadWholeFile(path).find("mirux-game-service-state"));

    LocalGameService next;
    next.SetStatePath(path);
    EXPECT_EQ(60.0, Get(next, "achievement G:1 first"));
}

TEST_F(LocalGameServiceStateTest, AForeignOrMalformedFileIsRefusedAndLeftAsItWas)
{
    // The texts are a plist, defaults with no marker, a marker with value 2, and a marker followed
    // by a cut-off entry.
    const std::string foreign[] = {
        "<plist version=\"1.0\"><dict/></plist>\n",
        "mirux user defaults 1\nd volume 0.5\n",
        "mirux user defaults 1\ni mirux-game-service-state 2\n",
        "mirux user defaults 1\ni mirux-game-service-state 1\nd achievement G:1 first",
    };
    const std::string path = m_Root + "/GameService.defaults";
    for (const std::string& text : foreign)
    {
        WriteWholeFile(path, text);
        LocalGameService service;
        service.SetStatePath(path);
        std::string error;
        bool read = false;
        // A refused file never reaches the reader callback.
        EXPECT_FALSE(service.ReadState([&](UserDefaults&) { read = true; }, error)) << text;
        EXPECT_FALSE(read);
        // The error names the file's path, so the user can find it and mend it.
        EXPECT_NE(std::string::npos, error.find(path)) << error;
        EXPECT_FALSE(Put(service, "achievement G:1 first", 60.0, error)) << text;
        // A failed change does not overwrite the foreign file; it stays byte for byte as it was.
        EXPECT_EQ(text, ReadWholeFile(path));
        // No .unreadable copy is made beside the refused file.
        EXPECT_NE(0, access((path + ".unreadable").c_str(), F_OK));

        // Mended by hand, it is used at the next request.
        std::remove(path.c_str());
        // The refusal is not remembered: once the file is gone, the same service writes a new
        // file.
        EXPECT_TRUE(Put(service, "achievement G:1 first", 60.0, error)) << error;
    }
}

TEST_F(LocalGameServiceStateTest, AFailedChangeOrWriteLeavesNothingBehind)
{
    const std::string path = m_Root + "/GameService.defaults";
    LocalGameService service;
    service.SetStatePath(path);
    std::string error;
    ASSERT_TRUE(Put(service, "achievement G:1 first", 10.0, error)) << error;
    const std::string before = ReadWholeFile(path);

    // The callback changes the value in memory and then fails, so the change is dropped and the
    // callback's reason becomes the error.
    EXPECT_FALSE(service.ChangeState([](UserDefaults& state, std::string& reason) {
        state.SetDouble("achievement G:1 first", 99.0);
        reason = "refused by the caller";
        return false;
    }, error));
    EXPECT_EQ("refused by the caller", error);
    EXPECT_EQ(10.0, Get(service, "achievement G:1 first"));
    EXPECT_EQ(before, ReadWholeFile(path));

    // The file cannot be written: the write fails, the entries are read
    // again from the file, which is as it was.
    {
        // The limit lasts only for this block, so the reads after it run without the limit.
        FileSizeLimit limit;
        EXPECT_FALSE(Put(service, "achievement G:1 first", 20.0, error));
    }
    EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
    // After the failed write, the value read back is 10 again, not the 20 that was asked for.
    EXPECT_EQ(10.0, Get(service, "achievement G:1 first"));
    EXPECT_EQ(before, ReadWholeFile(path));
}
}
