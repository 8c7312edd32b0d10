/*
 * Checks ShellEventFeed at three levels: Parse on in-memory strings for every event kind and every
 * refusal message, the start-relative delivery cursor, and LoadFile against real files in a
 * temporary folder. The Parse tests compare whole error strings, so any change to a reason's
 * wording or to how quoted words are escaped must be matched here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Shell/ShellEventFeed.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Utilities/Time.h"

namespace
{
TEST(ShellEventFeed, ParsesEveryKindOfEvent)
{
    // Each line exercises one rule: comments and blank lines, a CRLF ending, scientific notation,
    // trailing blanks after key text, '#' as text, a non-ASCII byte sequence, a tab separator, and
    // a leading plus on the last time with no final newline.
    const std::string text =
        "# a comment\n"
        "\n"
        "   # an indented comment\n"
        "0 touch-began 1 10 20\r\n"
        "0 touch-moved 1 12.5 -3e1\n"
        "0.25 touch-ended 1 13 4\n"
        "0.25 touch-began 7 1 1\n"
        "0.5 touch-cancelled 7 2 2\n"
        "1 key hello world  \n"
        "1 key #\n"
        "1 key \xC3\xA9\n"
        "1 key return\n"
        "1 key backspace\n"
        "1 key escape\n"
        "2 resign-active\n"
        "2 become-active\n"
        "3\tenter-background\n"
        "3 enter-foreground\n"
        "4 memory-warning\n"
        "+5 terminate";
    std::vector<ShellFeedEvent> events;
    std::string error;
    ASSERT_TRUE(ShellEventFeed::Parse(text, "feed.txt", events, error)) << error;
    // The text has twenty lines, three of them comment or blank, which leaves 17 events.
    ASSERT_EQ(events.size(), 17u);

    EXPECT_EQ(events[0].type, kShellFeedTouch);
    EXPECT_EQ(events[0].line, 4);
    EXPECT_EQ(events[0].touch.identifier, 1);
    EXPECT_EQ(events[0].touch.phase, kShellTouchBegan);
    EXPECT_FLOAT_EQ(events[0].touch.x, 10.0f);
    // A began touch reports its own location as its previous location.
    EXPECT_FLOAT_EQ(events[0].touch.previousX, 10.0f);
    EXPECT_EQ(events[1].touch.phase, kShellTouchMoved);
    EXPECT_FLOAT_EQ(events[1].touch.x, 12.5f);
    EXPECT_FLOAT_EQ(events[1].touch.y, -30.0f);
    // Moved carries the began location as its previous location, and the ended event at index 2
    // carries the moved location.
    EXPECT_FLOAT_EQ(events[1].touch.previousX, 10.0f);
    EXPECT_FLOAT_EQ(events[1].touch.previousY, 20.0f);
    EXPECT_EQ(events[2].touch.phase, kShellTouchEnded);
    EXPECT_FLOAT_EQ(events[2].touch.previousX, 12.5f);
    EXPECT_DOUBLE_EQ(events[2].time, 0.25);
    EXPECT_EQ(events[4].touch.phase, kShellTouchCancelled);

    EXPECT_EQ(events[5].type, kShellFeedKey);
    EXPECT_EQ(events[5].key.key, ShellKeyEvent::kText);
    // The trailing blanks are trimmed, but the inner space stays.
    EXPECT_EQ(events[5].key.text, "hello world");
    EXPECT_EQ(events[6].key.text, "#");
    EXPECT_EQ(events[7].key.text, "\xC3\xA9");
    EXPECT_EQ(events[8].key.key, ShellKeyEvent::kReturn);
    // Named keys leave the text empty.
    EXPECT_TRUE(events[8].key.text.empty());
    EXPECT_EQ(events[9].key.key, ShellKeyEvent::kBackspace);
    EXPECT_EQ(events[10].key.key, ShellKeyEvent::kEscape);

    const ShellLifecycleEvent lifecycle[] = { kShellWillResignActive, kShellDidBecomeActive,
        kShellDidEnterBackground, kShellWillEnterForeground, kShellDidReceiveMemoryWarning, kShellWillTerminate };
    for (size_t i = 0; i < 6; ++i)
    {
        // Events 11 to 16 follow the file's lifecycle lines in order.
        EXPECT_EQ(events[11 + i].type, kShellFeedLifecycle);
        EXPECT_EQ(events[11 + i].lifecycle, lifecycle[i]) << i;
    }
    EXPECT_DOUBLE_EQ(events[16].time, 5.0);
    EXPECT_EQ(events[16].line, 20);
}

TEST(ShellEventFeed, AScreenshotLineNamesItsFile)
{
    std::vector<ShellFeedEvent> events;
    std::string error;
    // The file name keeps its inner space and loses its trailing blanks.
    ASSERT_TRUE(ShellEventFeed::Parse("0.5 screenshot shots/frame one.png  \n", "f.txt", events, error)) << error;
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kShellFeedScreenshot, events[0].type);
    EXPECT_EQ("shots/frame one.png", events[0].path);
    // A screenshot line with only blanks after it, or a name holding a control byte, is refused
    // with the messages checked below.
    EXPECT_FALSE(ShellEventFeed::Parse("1 screenshot   ", "f.txt", events, error));
    EXPECT_EQ("f.txt:1: screenshot needs a file name", error);
    EXPECT_FALSE(ShellEventFeed::Parse("1 screenshot a\x1B.png", "f.txt", events, error));
    EXPECT_EQ("f.txt:1: screenshot file name is not UTF-8 or holds control characters", error);
}

TEST(ShellEventFeed, RefusesMalformedLinesNamingFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each case pairs feed text with its exact error, covering time parsing, argument counts,
    // touch ids and locations, touch pairing, key text validation, and the quoting of outside
    // bytes in messages.
    const Case cases[] =
    {
        { "1 jump", "f.txt:1: unknown event \"jump\"" },
        { "1", "f.txt:1: missing event after the time" },
        { "abc terminate", "f.txt:1: bad time \"abc\" (a non-negative number of seconds)" },
        { "-1 terminate", "f.txt:1: bad time \"-1\" (a non-negative number of seconds)" },
        { "nan terminate", "f.txt:1: bad time \"nan\" (a non-negative number of seconds)" },
        { "inf terminate", "f.txt:1: bad time \"inf\" (a non-negative number of seconds)" },
        { "1e999 terminate", "f.txt:1: bad time \"1e999\" (a non-negative number of seconds)" },
        { "1,5 terminate", "f.txt:1: bad time \"1,5\" (a non-negative number of seconds)" },
        { "0x10 terminate", "f.txt:1: bad time \"0x10\" (a non-negative number of seconds)" },
        { "2 terminate\n1 terminate", "f.txt:2: time 1 goes backwards" },
        { "1 terminate now", "f.txt:1: terminate takes no arguments" },
        { "1 resign-active 3", "f.txt:1: resign-active takes no arguments" },
        { "1 touch-began 1 2", "f.txt:1: touch-began needs <id> <x> <y>" },
        { "1 touch-began 1 2 3 4", "f.txt:1: touch-began takes only <id> <x> <y>" },
        { "1 touch-began -1 2 3", "f.txt:1: bad touch id \"-1\" (an integer from 0 to 1000000)" },
        { "1 touch-began 1.5 2 3", "f.txt:1: bad touch id \"1.5\" (an integer from 0 to 1000000)" },
        { "1 touch-began 99999999999999999999 2 3", "f.txt:1: bad touch id \"99999999999999999999\" (an integer from 0 to 1000000)" },
        { "1 touch-began 1 x 3", "f.txt:1: bad touch location \"x 3\"" },
        { "1 touch-began 1 2 1e300", "f.txt:1: bad touch location \"2 1e300\"" },
        { "1 touch-moved 4 2 3", "f.txt:1: touch 4 is not down" },
        { "1 touch-began 4 2 3\n1 touch-began 4 2 3", "f.txt:2: touch 4 began while already down" },
        { "1 touch-began 4 2 3\n1 touch-ended 4 2 3\n1 touch-cancelled 4 2 3", "f.txt:3: touch 4 is not down" },
        { "1 key", "f.txt:1: key needs text or return, backspace or escape" },
        { "1 key   ", "f.txt:1: key needs text or return, backspace or escape" },
        { "1 key a\x01z", "f.txt:1: key text is not UTF-8 or holds control characters" },
        { "1 key \xC2\x85", "f.txt:1: key text is not UTF-8 or holds control characters" },
        { "1 key \xFF", "f.txt:1: key text is not UTF-8 or holds control characters" },
        { "1 key \xC0\xAF", "f.txt:1: key text is not UTF-8 or holds control characters" },
        { "1 key \xED\xA0\x80", "f.txt:1: key text is not UTF-8 or holds control characters" },
        { "1 key \xE2\x82", "f.txt:1: key text is not UTF-8 or holds control characters" },
        { "# ok\n\n0 become-active\n0 %s%n", "f.txt:4: unknown event \"%s%n\"" },
        // Quoted outside bytes never reach the log raw: no terminal escapes,
        // no broken UTF-8, no quote that ends the quotation, no flood.
        { "1 \x1B[2Jjump", "f.txt:1: unknown event \"\\x1B[2Jjump\"" },
        { "1 \xFF\xC3\xA9\"x\\", "f.txt:1: unknown event \"\\xFF\\xC3\\xA9\\x22x\\x5C\"" },
        { "\x07 terminate", "f.txt:1: bad time \"\\x07\" (a non-negative number of seconds)" },
        { "1 touch-began \x1B 2 3", "f.txt:1: bad touch id \"\\x1B\" (an integer from 0 to 1000000)" },
        { "1 touch-began 1 2 \x9B", "f.txt:1: bad touch location \"2 \\x9B\"" },
    };
    // A 100-byte name checks the 64-byte cut and the trailing "..." in the quoted word.
    const std::string longName(100, 'j');
    std::vector<ShellFeedEvent> longEvents;
    std::string longError;
    EXPECT_FALSE(ShellEventFeed::Parse("1 " + longName, "f.txt", longEvents, longError));
    EXPECT_EQ(longError, "f.txt:1: unknown event \"" + longName.substr(0, 64) + "...\"");

    for (const Case& test : cases)
    {
        // events starts with one element, so the emptiness check below proves that a failed Parse
        // clears it.
        std::vector<ShellFeedEvent> events(1);
        std::string error;
        EXPECT_FALSE(ShellEventFeed::Parse(test.text, "f.txt", events, error)) << test.text;
        EXPECT_EQ(error, test.error) << test.text;
        EXPECT_TRUE(events.empty()) << test.text;
    }
}

TEST(ShellEventFeed, DeliversDueEventsInOrderOnlyAfterStart)
{
    std::vector<ShellFeedEvent> events;
    std::string error;
    // There are two events at time 0 and one at 30 seconds, so right after Start only the first
    // two are due.
    ASSERT_TRUE(ShellEventFeed::Parse("0 key a\n0 key b\n30 terminate\n", "f", events, error)) << error;
    ShellEventFeed feed;
    feed.SetEvents(events);
    std::vector<std::string> delivered;
    feed.SetDeliver([&](const ShellFeedEvent& event) { delivered.push_back(event.key.text); });
    // Before Start nothing is waiting and no next time is reported, even though events at time 0
    // exist.
    EXPECT_FALSE(feed.HasWaitingInput());
    EXPECT_EQ(feed.NextEventTime(), ShellEventSource::kNoEventTime);

    const double start = GetTimeSinceStartup();
    feed.Start(start);
    EXPECT_TRUE(feed.HasWaitingInput());
    feed.HandleWaitingInput();
    EXPECT_EQ(delivered, (std::vector<std::string>{ "a", "b" }));
    EXPECT_FALSE(feed.HasWaitingInput());
    // The terminate at 30 stays queued, so the next time is start plus 30 and the feed is not
    // finished.
    EXPECT_DOUBLE_EQ(feed.NextEventTime(), start + 30.0);
    EXPECT_FALSE(feed.IsFinished());
}

class ShellEventFeedFileTest : public TemporaryFolderTest
{
protected:
    ShellEventFeedFileTest() : TemporaryFolderTest("mirux-feed") {}

    // Writes the text byte for byte in binary mode to a file under the temporary folder and
    // returns that file's path.
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = m_Root + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        return path;
    }
};

TEST_F(ShellEventFeedFileTest, LoadFileNamesTheFileInItsErrors)
{
    ShellEventFeed feed;
    std::string error;
    EXPECT_TRUE(feed.LoadFile(Write("good.txt", "0 terminate\n"), error)) << error;
    // A freshly loaded feed with one event is not finished, since nothing has been delivered yet.
    EXPECT_FALSE(feed.IsFinished());

    const std::string bad = Write("bad.txt", "0 terminate\n0 fly\n");
    // The error uses the path given to LoadFile as the file name, followed by the line of the bad
    // event.
    EXPECT_FALSE(feed.LoadFile(bad, error));
    EXPECT_EQ(error, bad + ":2: unknown event \"fly\"");

    const std::string missing = m_Root + "/missing.txt";
    EXPECT_FALSE(feed.LoadFile(missing, error));
    EXPECT_EQ(error, missing + ": the event feed cannot be opened");

    // The file is one byte over the cap and made entirely of '#', so it would parse as a comment;
    // the size check refuses it first.
    const std::string huge = Write("huge.txt", std::string(16u * 1024u * 1024u + 1u, '#'));
    EXPECT_FALSE(feed.LoadFile(huge, error));
    EXPECT_EQ(error, huge + ": the event feed is larger than 16 MiB");
}
}
