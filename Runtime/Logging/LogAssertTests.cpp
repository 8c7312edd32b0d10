/*
 * Tests the logger and the console writer through their observable output. It checks the exact
 * console text of each kind of entry and the console level, type and stack-trace choices the mode
 * bits make. It also covers the per-thread nesting limit and the console callback and cut-off
 * rules. The fixture saves the stack-trace kinds at set-up, then restores them and clears the
 * stack-trace callback at tear-down, because both are process-wide. ConsoleStreamOverride points
 * the console at a temporary file to show what really reached a stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Every test leaves the stack-trace kinds and callback as it found them.
class LogAssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read at each set-up, so the saved kinds are whatever the last test left, and each
        // tear-down puts them back.
        for (int type = 0; type < kLogTypeCount; ++type)
            m_SavedKinds[type] = GetStackTraceKind(LogType(type));
    }

    void TearDown() override { RestoreLogGlobals(); }

    void RestoreLogGlobals()
    {
        for (int type = 0; type < kLogTypeCount; ++type)
            SetStackTraceKind(LogType(type), m_SavedKinds[type]);
        // The callback is not saved, only cleared, so it is null after every fixture test.
        SetStackTraceCallback(nullptr);
    }

    // Indexed by LogType, one slot for each of the five types.
    StackTraceKind m_SavedKinds[kLogTypeCount];
};

// Restores the console stream and callback of the process on exit.
class ConsoleStreamOverride
{
public:
    // Clears the console callback as well, so text reaches the file instead of being swallowed.
    ConsoleStreamOverride()
        : m_PreviousStream(GetConsoleOutputStream()), m_PreviousCallback(GetConsoleCallback()), m_File(tmpfile())
    {
        SetConsoleCallback(nullptr);
        SetConsoleOutputStream(m_File);
    }

    ~ConsoleStreamOverride()
    {
        SetConsoleOutputStream(m_PreviousStream);
        SetConsoleCallback(m_PreviousCallback);
        fclose(m_File);
    }

    // What reached the file itself; only flushed text is there.
    std::string Written() const
    {
        std::string text;
        char buffer[4096];
        off_t offset = 0;
        for (;;)
        {
            // pread reads by descriptor from an explicit offset and leaves the file position
            // alone, so later console writes still append where they were.
            const ssize_t n = pread(fileno(m_File), buffer, sizeof(buffer), offset);
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
            offset += n;
        }
        return text;
    }

private:
    FILE* m_PreviousStream;
    ConsoleCallback m_PreviousCallback;
    FILE* m_File;
};

struct GoldenLineCase
{
    const char* name;
    const char* message;
    int32_t errorNumber;
    const char* file;
    int32_t mode;
    int exceptionKind;  // -1 keeps the default kinds
    // True sets every type to kStackTraceNotSupported, so even a log line gets the fixed trace
    // text and the location.
    bool fullKinds;
    LogType expectedType;
    const char* expected;
};

// "mode zero" is a Log entry with kind none and no location bit, so it prints just "Plain\n".
// "script exception without kind" sets the exception kind to none, yet its 0x100 bit still selects
// the location format. The format-text cases show that messages and file names print literally.
const GoldenLineCase kGoldenLineCases[] = {
    {"error", "Broken", 0, "a.cpp", 0x1, -1, false, kLogTypeError, "Broken\n \n(Filename: a.cpp Line: 12)\n\n"},
    {"fatal error", "Out of memory", 0, "a.cpp", 0x11, -1, false, kLogTypeError, "Out of memory\n \n(Filename: a.cpp Line: 12)\n\n"},
    {"warning with location", "Careful", 0, "w.cpp", 0x200, -1, false, kLogTypeWarning, "Careful\n \n(Filename: w.cpp Line: 12)\n\n"},
    {"log line", "Hello", 0, "a.cpp", 0x4, -1, false, kLogTypeLog, "Hello\n"},
    {"assertion", "Not true", 0, "a.cpp", 0x2, -1, false, kLogTypeAssert, "Not true\n \n(Filename: a.cpp Line: 12)\n\n"},
    {"error number", "Broken", 7, "a.cpp", 0x1, -1, false, kLogTypeError, "Broken\n \n(Error: 7 Filename: a.cpp Line: 12)\n\n"},
    {"negative error number", "Broken", -3, "a.cpp", 0x1, -1, false, kLogTypeError, "Broken\n \n(Error: -3 Filename: a.cpp Line: 12)\n\n"},
    {"script exception without kind", "Thrown", 0, "s.cs", 0x20100, 0, false, kLogTypeException, "Thrown\n \n(Filename: s.cs Line: 12)\n\n"},
    {"mode zero", "Plain", 0, "a.cpp", 0x0, -1, false, kLogTypeLog, "Plain\n"},
    {"format text in error", "%n%s%d", 0, "a.cpp", 0x1, -1, false, kLogTypeError, "%n%s%d\n \n(Filename: a.cpp Line: 12)\n\n"},
    {"format text in log line", "100%n %s", 0, "a.cpp", 0x4, -1, false, kLogTypeLog, "100%n %s\n"},
    {"format text in file", "Broken", 0, "%s%n.cpp", 0x1, -1, false, kLogTypeError, "Broken\n \n(Filename: %s%n.cpp Line: 12)\n\n"},
    {"null file", "Broken", 0, nullptr, 0x1, -1, false, kLogTypeError, "Broken\n \n(Filename:  Line: 12)\n\n"},
    {"full error", "Broken", 0, "a.cpp", 0x1, -1, true, kLogTypeError,
        "Broken\nStacktrace is not supported on this platform. \n(Filename: a.cpp Line: 12)\n\n"},
    {"full log line", "Hello", 0, "a.cpp", 0x4, -1, true, kLogTypeLog,
        "Hello\nStacktrace is not supported on this platform. \n(Filename: a.cpp Line: 12)\n\n"},
    {"full without stack trace bit", "Quiet", 0, "a.cpp", 0x40001, -1, true, kLogTypeError, "Quiet\n \n(Filename: a.cpp Line: 12)\n\n"},
};

TEST_F(LogAssertTest, LogEntry_PrintsGoldenConsoleLineAndTellsListenersTheType)
{
    for (const GoldenLineCase& c : kGoldenLineCases)
    {
        SCOPED_TRACE(c.name);
        // Set inside the loop and undone by RestoreLogGlobals at its end, so each case starts from
        // the saved kinds.
        if (c.fullKinds)
            SetStackTraceKindForAll(kStackTraceNotSupported);
        if (c.exceptionKind >= 0)
            SetStackTraceKind(kLogTypeException, StackTraceKind(c.exceptionKind));

        std::string printed;
        std::vector<LogCapture::Entry> heard;
        {
            ConsoleCapture console;
            LogCapture log;
            LogEntry(c.message, c.errorNumber, c.file, 12, c.mode, 42);
            printed = console.Text();
            // Copied out inside the block, so the captures are gone before the checks run.
            heard = log.Entries();
        }
        EXPECT_EQ(c.expected, printed);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(c.expectedType, heard[0].type);
        EXPECT_EQ(c.mode, heard[0].mode);
        EXPECT_EQ(42, heard[0].instanceID);
        EXPECT_EQ(c.message, heard[0].message);

        RestoreLogGlobals();
    }
}

TEST_F(LogAssertTest, ConsoleLevel_FollowsModeBits)
{
    struct LevelCase
    {
        int32_t mode;
        int level;
    };
    // 0x284 and 0x202 show the priority: level 3 bits beat level 2 bits, level 2 bits beat level 1
    // bits, and error bits alone give 0.
    const LevelCase cases[] = {
        {0x0, 0}, {0x1, 0}, {0x4, 3}, {0x400, 3}, {0x804, 3}, {0x80, 2}, {0x200, 2}, {0x2, 1}, {0x200000, 1}, {0x284, 3}, {0x202, 2},
    };
    // Static, so the static Record function of the local struct can reach it without a capture.
    static std::vector<int> s_Levels;
    struct LevelRecorder
    {
        static bool Record(int level, const char*, va_list)
        {
            s_Levels.push_back(level);
            // Returning false swallows the text, so only the level is recorded and nothing prints.
            return false;
        }
    };
    const ConsoleCallback previous = GetConsoleCallback();
    SetConsoleCallback(&LevelRecorder::Record);
    for (const LevelCase& c : cases)
    {
        s_Levels.clear();
        LogEntry("m", 0, "f", 1, c.mode);
        EXPECT_EQ(std::vector<int>{c.level}, s_Levels) << "mode " << c.mode;
    }
    s_Levels.clear();
    ConsolePrint("plain\n");
    SetConsoleCallback(previous);
    // Plain ConsolePrint reports level 5, outside the 0 to 3 that log entries use.
    EXPECT_EQ(std::vector<int>{5}, s_Levels);
}

TEST_F(LogAssertTest, LogTypeForMode_ExceptionThenErrorThenAssertThenWarning)
{
    EXPECT_EQ(kLogTypeException, LogTypeForMode(0x20000 | 0x1 | 0x2 | 0x200));
    EXPECT_EQ(kLogTypeError, LogTypeForMode(0x102951));
    // Each error bit wins even when assertion and warning bits are set with it.
    for (int32_t bit : {0x1, 0x10, 0x40, 0x100, 0x800, 0x2000, 0x100000})
        EXPECT_EQ(kLogTypeError, LogTypeForMode(bit | 0x200002 | 0x1280)) << bit;
    EXPECT_EQ(kLogTypeAssert, LogTypeForMode(0x200000 | 0x1280));
    for (int32_t bit : {0x80, 0x200, 0x1000})
        EXPECT_EQ(kLogTypeWarning, LogTypeForMode(bit)) << bit;
    for (int32_t mode : {0x0, 0x4, 0x400, 0x8000, 0x40000})
        EXPECT_EQ(kLogTypeLog, LogTypeForMode(mode)) << mode;
}

TEST_F(LogAssertTest, DefaultStackTraceKinds)
{
    // The fixture restores whatever the process had; check the defaults as built.
    EXPECT_EQ(kStackTraceScript, m_SavedKinds[kLogTypeError]);
    EXPECT_EQ(kStackTraceScript, m_SavedKinds[kLogTypeAssert]);
    EXPECT_EQ(kStackTraceScript, m_SavedKinds[kLogTypeWarning]);
    EXPECT_EQ(kStackTraceNone, m_SavedKinds[kLogTypeLog]);
    EXPECT_EQ(kStackTraceScript, m_SavedKinds[kLogTypeException]);
}

TEST_F(LogAssertTest, SetStackTraceKind_RefusesAnUnknownLogType)
{
    LogCapture log;
    // 5 is kLogTypeCount and -1 is below the range; both are refused and each logs one error,
    // which gives two entries.
    SetStackTraceKind(LogType(5), kStackTraceNotSupported);
    SetStackTraceKind(LogType(-1), kStackTraceNotSupported);
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(m_SavedKinds[type], GetStackTraceKind(LogType(type)));
    EXPECT_EQ(kStackTraceNone, GetStackTraceKind(LogType(99)));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kLogTypeError, entries[0].type);
}

struct StackTraceProbe
{
    static int calls;
    static std::string message;
    static int32_t errorNumber;
    static int32_t mode;
    static int32_t instanceID;
    static std::string fileIn;
    static int32_t lineIn;

    // Records every input, then fills both traces and rewrites the file and the line, so the test
    // can see which values reach the console and the listeners.
    static void Provide(const char* message_, core::string& handler, core::string& console, int32_t errorNumber_, core::string& file,
        int32_t& line, int32_t mode_, int32_t instanceID_)
    {
        ++calls;
        message = message_;
        errorNumber = errorNumber_;
        mode = mode_;
        instanceID = instanceID_;
        fileIn = file.c_str();
        lineIn = line;
        handler = "handler trace";
        console = "at Game.Update()\nat Game.Main()";
        file = "Assets/Game.cs";
        line = 77;
    }
};
int StackTraceProbe::calls = 0;
std::string StackTraceProbe::message;
int32_t StackTraceProbe::errorNumber = 0;
int32_t StackTraceProbe::mode = 0;
int32_t StackTraceProbe::instanceID = 0;
std::string StackTraceProbe::fileIn;
int32_t StackTraceProbe::lineIn = 0;

std::string s_HeardHandlerTrace;
std::string s_HeardConsoleTrace;
void RecordTracesListener(const LogEntryData& entry, LogType, bool)
{
    s_HeardHandlerTrace = entry.handlerStackTrace;
    s_HeardConsoleTrace = entry.consoleStackTrace;
}

TEST_F(LogAssertTest, ScriptStackTrace_FillsTracesAndRewritesFileAndLine)
{
    StackTraceProbe::calls = 0;
    SetStackTraceCallback(&StackTraceProbe::Provide);
    GlobalCallbacks::Get().logMessage.Register(&RecordTracesListener);
    std::string printed;
    std::vector<LogCapture::Entry> heard;
    {
        ConsoleCapture console;
        LogCapture log;
        // Error 5 adds the "Error: 5 " prefix; the console shows the provider's console trace and
        // the rewritten file and line, and listeners see both traces and the rewritten location.
        LogEntry("Null reference", 5, "Runtime/Native.cpp", 10, 0x1, 99);
        printed = console.Text();
        heard = log.Entries();
    }
    GlobalCallbacks::Get().logMessage.Unregister(&RecordTracesListener);

    EXPECT_EQ(1, StackTraceProbe::calls);
    EXPECT_EQ("Null reference", StackTraceProbe::message);
    EXPECT_EQ(5, StackTraceProbe::errorNumber);
    EXPECT_EQ(0x1, StackTraceProbe::mode);
    EXPECT_EQ(99, StackTraceProbe::instanceID);
    EXPECT_EQ("Runtime/Native.cpp", StackTraceProbe::fileIn);
    EXPECT_EQ(10, StackTraceProbe::lineIn);

    EXPECT_EQ("Null reference\nat Game.Update()\nat Game.Main() \n(Error: 5 Filename: Assets/Game.cs Line: 77)\n\n", printed);
    EXPECT_EQ("handler trace", s_HeardHandlerTrace);
    EXPECT_EQ("at Game.Update()\nat Game.Main()", s_HeardConsoleTrace);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ("Assets/Game.cs", heard[0].file);
    EXPECT_EQ(77, heard[0].line);
}

TEST_F(LogAssertTest, ScriptStackTrace_NotAskedForKindNoneOrWithoutStackTraceBit)
{
    StackTraceProbe::calls = 0;
    SetStackTraceCallback(&StackTraceProbe::Provide);
    // The console line of each entry lands in one capture, so the expected text is the three lines
    // run together.
    ConsoleCapture console;
    LogEntry("log line", 0, "a.cpp", 1, 0x4);              // Log type: kind 0 by default
    LogEntry("quiet error", 0, "a.cpp", 1, 0x40001);       // no stack trace wanted
    // A not-supported kind fills the traces with the fixed text without asking the callback, so
    // the probe count stays 0.
    SetStackTraceKind(kLogTypeError, kStackTraceNotSupported);
    LogEntry("unsupported", 0, "a.cpp", 1, 0x1);
    EXPECT_EQ(0, StackTraceProbe::calls);
    EXPECT_EQ("log line\nquiet error\n \n(Filename: a.cpp Line: 1)\n\n"
              "unsupported\nStacktrace is not supported on this platform. \n(Filename: a.cpp Line: 1)\n\n",
        console.Text());
}

TEST_F(LogAssertTest, ScriptStackTrace_MissingCallbackLeavesTracesEmpty)
{
    GlobalCallbacks::Get().logMessage.Register(&RecordTracesListener);
    // Seeded with "x" so the checks prove the listener overwrote them with empty, non-null traces.
    s_HeardHandlerTrace = "x";
    s_HeardConsoleTrace = "x";
    {
        ConsoleCapture console;
        LogEntry("no provider", 0, "a.cpp", 1, 0x1);
    }
    GlobalCallbacks::Get().logMessage.Unregister(&RecordTracesListener);
    EXPECT_EQ("", s_HeardHandlerTrace);
    EXPECT_EQ("", s_HeardConsoleTrace);
}

int s_NestingListenerCalls = 0;
void NestingListener(const LogEntryData&, LogType, bool)
{
    ++s_NestingListenerCalls;
    // The first call logs this at depth 1 and it is heard; that call logs again at depth 2, which
    // is dropped.
    LogEntry("again", 0, "n.cpp", 2, 0x4);
}

TEST_F(LogAssertTest, Nesting_ListenerThatLogsIsHeardOnceMore)
{
    s_NestingListenerCalls = 0;
    GlobalCallbacks::Get().logMessage.Register(&NestingListener);
    std::string printed;
    {
        ConsoleCapture console;
        LogEntry("first", 0, "n.cpp", 1, 0x4);
        printed = console.Text();
    }
    GlobalCallbacks::Get().logMessage.Unregister(&NestingListener);
    // The nested entry prints inside the listener, before the outer line; the third level is dropped.
    EXPECT_EQ(2, s_NestingListenerCalls);
    EXPECT_EQ("again\nfirst\n", printed);

    // The depth is back to zero afterwards.
    ConsoleCapture console;
    LogEntry("later", 0, "n.cpp", 3, 0x4);
    EXPECT_EQ("later\n", console.Text());
}

void SpawningListener(const LogEntryData& entry, LogType, bool)
{
    const std::string message = entry.message;
    // Only "outer" and "inner" act, so the worker's own entry does not start another thread.
    if (message == "outer")
        LogEntry("inner", 0, "t.cpp", 2, 0x4);
    // At depth 2 on this thread, where another entry would be dropped; a new thread starts at 0.
    if (message == "inner")
    {
        std::thread worker([] { LogEntry("from worker", 0, "t.cpp", 3, 0x4); });
        worker.join();
    }
}

TEST_F(LogAssertTest, Nesting_DepthIsPerThread)
{
    GlobalCallbacks::Get().logMessage.Register(&SpawningListener);
    LogCapture log;
    {
        ConsoleCapture console;
        LogEntry("outer", 0, "t.cpp", 1, 0x4);
    }
    GlobalCallbacks::Get().logMessage.Unregister(&SpawningListener);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Three entries: nothing was dropped, because the third level ran on another thread.
    ASSERT_EQ(3u, entries.size());
    // Each nested entry is heard before the entry whose listener logged it.
    EXPECT_EQ("from worker", entries[0].message);
    EXPECT_EQ("inner", entries[1].message);
    EXPECT_EQ("outer", entries[2].message);
}

bool s_MainThreadFlag = false;
void MainThreadFlagListener(const LogEntryData&, LogType, bool isMainThread)
{
    s_MainThreadFlag = isMainThread;
}

TEST_F(LogAssertTest, Listeners_ToldWhetherTheyRunOnTheMainThread)
{
    GlobalCallbacks::Get().logMessage.Register(&MainThreadFlagListener);
    ConsoleCapture console;
    s_MainThreadFlag = false;
    LogEntry("main", 0, "t.cpp", 1, 0x4);
    EXPECT_TRUE(s_MainThreadFlag);
    std::thread worker([] { LogEntry("worker", 0, "t.cpp", 1, 0x4); });
    worker.join();
    EXPECT_FALSE(s_MainThreadFlag);
    GlobalCallbacks::Get().logMessage.Unregister(&MainThreadFlagListener);
}

TEST_F(LogAssertTest, DispatchLogEntry_WithoutNotificationOrWithNullTexts)
{
    LogCapture log;
    ConsoleCapture console;
    // With notifyListeners false the console line prints but no listener hears it; the 0x100 bit
    // gives the location format even to an exception.
    const LogEntryData quiet = {"script exception", "", "", 0, "s.cs", 4, 0x20100, 0, 0, 0, false};
    DispatchLogEntry(quiet);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ("script exception\n \n(Filename: s.cs Line: 4)\n\n", console.Text());

    console.Clear();
    // A null message, null traces and a null file print as empty text.
    const LogEntryData empty = {nullptr, nullptr, nullptr, 0, nullptr, 0, 0x1, 0, 0, 0, true};
    DispatchLogEntry(empty);
    EXPECT_EQ("\n \n(Filename:  Line: 0)\n\n", console.Text());
    EXPECT_EQ(1u, log.Entries().size());

    console.Clear();
    // Log type with no location bit: a null message prints as a bare newline.
    LogEntry(nullptr, 0, nullptr, 0, 0x4);
    EXPECT_EQ("\n", console.Text());
}

TEST_F(LogAssertTest, LongMessage_IsCutOnTheConsoleButWholeForListeners)
{
    const std::string longMessage(20000, 'x');
    LogCapture log;
    ConsoleStreamOverride stream;
    // The 20,000 x's, cut to 10,239 in consoleText, lose the format's newline, so the single-line
    // form applies and the final print cuts back to 10,239 x's with no location text.
    LogEntry(longMessage.c_str(), 0, "a.cpp", 1, 0x1);
    const std::string written = stream.Written();
    EXPECT_EQ(size_t(kConsoleBufferSize - 1), written.size());
    EXPECT_EQ(std::string(kConsoleBufferSize - 1, 'x'), written);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(longMessage, log.Entries()[0].message);
}

bool s_ConsumingCallbackResult = false;
int s_ConsumingCallbackCalls = 0;
bool ConsumingConsoleCallback(int, const char*, va_list args)
{
    ++s_ConsumingCallbackCalls;
    // Takes the first argument (a text in every format printed here): the
    // default output must still get the whole list.
    (void)va_arg(args, const char*);
    return s_ConsumingCallbackResult;
}

TEST(ConsolePrint, CallbackDecidesWhetherTheStreamGetsTheText)
{
    ConsoleStreamOverride stream;
    ConsolePrint("%s %d\n", "before", 1);
    EXPECT_EQ("before 1\n", stream.Written());

    s_ConsumingCallbackCalls = 0;
    SetConsoleCallback(&ConsumingConsoleCallback);
    s_ConsumingCallbackResult = false;
    ConsolePrint("%s %d\n", "hidden", 2);
    // LogEntry's console line also passes through ConsolePrintV and so reaches the callback, which
    // makes 3 calls in all.
    LogEntry("hidden entry", 0, "a.cpp", 1, 0x1);
    EXPECT_EQ("before 1\n", stream.Written());

    s_ConsumingCallbackResult = true;
    ConsolePrint("%s %d\n", "shown", 3);
    EXPECT_EQ("before 1\nshown 3\n", stream.Written());
    EXPECT_EQ(3, s_ConsumingCallbackCalls);
}

TEST(ConsolePrint, LongOutputIsCutAndNullFormatPrintsNothing)
{
    ConsoleStreamOverride stream;
    const std::string text(kConsoleBufferSize + 500, 'y');
    // 10,740 y's are cut to 10,239, one less than the buffer size.
    ConsolePrint("%s", text.c_str());
    EXPECT_EQ(std::string(kConsoleBufferSize - 1, 'y'), stream.Written());

    // A null format returns before the callback or the stream is touched, so nothing is added.
    ConsolePrint(nullptr);
    EXPECT_EQ(size_t(kConsoleBufferSize - 1), stream.Written().size());
}

TEST(ConsolePrintLongText, SplitsLinesAndCutsLongOnes)
{
    struct LongTextCase
    {
        const char* name;
        std::string text;
        int maxLineLength;
        std::string expected;
    };
    // "zero takes the default" with 1024 z's prints 1023 and then 1; "exact multiple" shows that
    // no empty piece follows "abcdef".
    const LongTextCase cases[] = {
        {"line breaks print no empty lines", "a\r\n\r\nb", -1, "a\nb\n"},
        {"leading and trailing breaks", "\n\r\nfirst\rsecond\n\n", -1, "first\nsecond\n"},
        {"cut into pieces", "abcdefg", 3, "abc\ndef\ng\n"},
        {"exact multiple", "abcdef\nxy", 3, "abc\ndef\nxy\n"},
        {"default length is 1023", std::string(1500, 'q'), -1, std::string(1023, 'q') + "\n" + std::string(477, 'q') + "\n"},
        {"zero takes the default", std::string(1024, 'z'), 0, std::string(1023, 'z') + "\nz\n"},
        {"format text is data", "%s%n", -1, "%s%n\n"},
        {"only breaks", "\r\n\r\n", -1, ""},
        {"empty", "", 5, ""},
    };
    for (const LongTextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        ConsolePrintLongText(c.text.c_str(), c.maxLineLength);
        EXPECT_EQ(c.expected, console.Text());
    }
    ConsoleCapture console;
    ConsolePrintLongText(nullptr);
    EXPECT_EQ("", console.Text());
}
}
