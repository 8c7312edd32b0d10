/*
 * Checks that LogEntryOnce logs each distinct triple once, that ClearLoggedMessages makes messages
 * report again, and that concurrent callers log a shared message once. The fixture clears the
 * process-wide set before and after each test, so triples from one test do not suppress messages
 * in another.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogEntryOnce.h"

namespace
{
class LogEntryOnceTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearLoggedMessages(); }
    void TearDown() override { ClearLoggedMessages(); }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const LogCapture::Entry& entry : m_Log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    ConsoleCapture m_Console;
    LogCapture m_Log;
};
}

TEST_F(LogEntryOnceTest, EachTripleIsLoggedOnce)
{
    LogEntryOnce("texture not readable", kLogModeError, 10);
    LogEntryOnce("texture not readable", kLogModeError, 10);
    // Another object, another mode, another text: each is new.
    LogEntryOnce("texture not readable", kLogModeError, 12);
    LogEntryOnce("texture not readable", kLogModeWarningWithLocation, 10);
    LogEntryOnce("texture not readable!", kLogModeError, 10);
    // This repeats the instance-12 triple, so it is dropped. The null message then logs as empty
    // text, and the explicit empty message after it is dropped as its repeat.
    LogEntryOnce("texture not readable", kLogModeError, 12);
    LogEntryOnce(nullptr, kLogModeLog, 0);
    LogEntryOnce("", kLogModeLog, 0);

    const std::vector<LogCapture::Entry> entries = m_Log.Entries();
    // Eight calls give five entries, because the three repeats are dropped.
    ASSERT_EQ(5u, entries.size());
    EXPECT_EQ(10, entries[0].instanceID);
    EXPECT_EQ(kLogModeError, entries[0].mode);
    EXPECT_EQ(kLogTypeError, entries[0].type);
    EXPECT_EQ(0, entries[0].line);
    EXPECT_EQ("", entries[0].file);
    EXPECT_EQ(12, entries[1].instanceID);
    // Entry 2 comes from the kLogModeWarningWithLocation call, which logs as a warning.
    EXPECT_EQ(kLogTypeWarning, entries[2].type);
    EXPECT_EQ("texture not readable!", entries[3].message);
    EXPECT_EQ("", entries[4].message);
}

TEST_F(LogEntryOnceTest, ClearingReportsMessagesAgain)
{
    LogEntryOnce("missing mesh", kLogModeError, 0);
    LogEntryOnce("missing mesh", kLogModeError, 0);
    ClearLoggedMessages();
    LogEntryOnce("missing mesh", kLogModeError, 0);
    EXPECT_EQ((std::vector<std::string>{ "missing mesh", "missing mesh" }), Messages());
}

TEST(LogEntryOnce, ThreadsRacingOnOneMessageLogItOnce)
{
    ClearLoggedMessages();
    LogCapture log;
    // The console capture collects on one thread only; a stdio stream takes its own lock.
    FILE* console = tmpfile();
    ASSERT_NE(nullptr, console);
    FILE* previousStream = GetConsoleOutputStream();
    // Console output goes to a temporary file for the threaded run. The previous stream is
    // restored and the file closed after the joins.
    SetConsoleOutputStream(console);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
            {
                LogEntryOnce("shared topology warning", kLogModeWarningWithLocation, 0);
                LogEntryOnce("per-thread warning", kLogModeWarningWithLocation, t + 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    SetConsoleOutputStream(previousStream);
    fclose(console);
    ClearLoggedMessages();
    // One shared message, plus one per-thread message for each instance identifier 1 to 4, gives 5
    // entries.
    EXPECT_EQ(5u, log.Entries().size());
}
