/*
 * Runs PlayerPrefs against a fresh store in a temporary folder. The tests check strict typed
 * reads, the "@" key mapping, and that DeleteAll removes every entry. They also check what reaches
 * the file after a successful Sync and after a failed one.
 */
#include "Runtime/Misc/PlayerPrefs.h"

#include <gtest/gtest.h>


#include "Platform/Device/UserDefaults.h"
#include "Runtime/Testing/FileSizeLimit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
class PlayerPrefsTest : public TemporaryFolderTest
{
protected:
    PlayerPrefsTest() : TemporaryFolderTest("mirux-player-prefs") {}

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        // Each test gets its own store file under the folder, installed as the preferences' store.
        m_Store.reset(new UserDefaults(m_Root + "/prefs.defaults"));
        SetPlayerPrefsStore(m_Store.get());
    }
    void TearDown() override
    {
        // The store is uninstalled before it is freed, so the preferences never hold a pointer to
        // a deleted store.
        SetPlayerPrefsStore(nullptr);
        m_Store.reset();
        TemporaryFolderTest::TearDown();
    }

    std::unique_ptr<UserDefaults> m_Store;
};

TEST_F(PlayerPrefsTest, ReadsAreStrictAboutTheStoredKind)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("count", 7));
    EXPECT_TRUE(PlayerPrefs::SetFloat("ratio", 0.5f));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "Ada"));
    EXPECT_EQ(7, PlayerPrefs::GetInt("count", -1));
    // An integer read as a float, or a float read as an integer, gives the default rather than a
    // converted value.
    EXPECT_EQ(-2.5f, PlayerPrefs::GetFloat("count", -2.5f));
    EXPECT_EQ(0.5f, PlayerPrefs::GetFloat("ratio", 0.0f));
    EXPECT_EQ(-1, PlayerPrefs::GetInt("ratio", -1));
    EXPECT_EQ("x", std::string(PlayerPrefs::GetString("count", "x").c_str()));
    EXPECT_EQ("Ada", std::string(PlayerPrefs::GetString("name", "x").c_str()));
    EXPECT_EQ(3, PlayerPrefs::GetInt("missing", 3));

    // Values other code stored: a boolean and a 64-bit number read as integers, a double as a float.
    m_Store->SetBool("flag", true);
    // GetInt drops the high word 5, leaving 9.
    m_Store->SetInteger("wide", (int64_t(5) << 32) | 9);
    m_Store->SetDouble("precise", 0.25);
    EXPECT_EQ(1, PlayerPrefs::GetInt("flag", -1));
    EXPECT_EQ(9, PlayerPrefs::GetInt("wide", -1));
    EXPECT_EQ(0.25f, PlayerPrefs::GetFloat("precise", -1.0f));
}

TEST_F(PlayerPrefsTest, AnAtInAKeyNamesTheEntryWithAnUnderscore)
{
    // Written with "_" and read through "@": both keys map to the one entry.
    PlayerPrefs::SetInt("player_1", 11);
    EXPECT_EQ(11, PlayerPrefs::GetInt("player@1", 0));
    EXPECT_TRUE(PlayerPrefs::HasKey("player@1"));
    PlayerPrefs::DeleteKey("player@1");
    EXPECT_FALSE(PlayerPrefs::HasKey("player_1"));
}

TEST_F(PlayerPrefsTest, DeleteAllRemovesEveryEntryOfTheStore)
{
    PlayerPrefs::SetInt("a", 1);
    m_Store->SetString("stored by others", "x");
    PlayerPrefs::DeleteAll();
    // Even the entry stored outside the preferences is gone afterwards.
    EXPECT_TRUE(m_Store->GetKeys().empty());
}

TEST_F(PlayerPrefsTest, ValuesReachTheFileAndAFailedSyncIsAnError)
{
    PlayerPrefs::SetInt("runs", 4);
    EXPECT_TRUE(PlayerPrefs::Sync());
    // A separate store reads the file, so this checks what is on disk rather than the installed
    // store.
    EXPECT_EQ(4, UserDefaults(m_Root + "/prefs.defaults").Find("runs")->integer);

    PlayerPrefs::SetInt("runs", 5);
    LogCapture log;
    {
        FileSizeLimit limit;
        // Sync is expected to fail while the limit object lives.
        EXPECT_FALSE(PlayerPrefs::Sync());
    }
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find(m_Root + "/prefs.defaults")) << log.Entries()[0].message;
    // The failed write left the file from the first Sync in place, so it still holds 4.
    EXPECT_EQ(4, UserDefaults(m_Root + "/prefs.defaults").Find("runs")->integer);
}
}
