// Script logging, the unhandled-exception hook, the console writer and the
// drawing aids called from C#.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "Runtime/Logging/UnhandledExceptionRecord.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Bindings/Debug/DebugBindings.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Fixture that adds a lookup of captured log entries by their exact message text.
class DebugBindingsTest : public BindingTest
{
protected:
    // Returns the first entry whose message equals the text exactly, or null if there is none. The
    // pointer points into the vector passed in, so that vector must outlive its use.
    static const LogCapture::Entry* Find(const std::vector<LogCapture::Entry>& entries, const std::string& message)
    {
        for (const LogCapture::Entry& entry : entries)
        {
            if (entry.message == message)
                return &entry;
        }
        return nullptr;
    }
};

// The crash record as the log entry of the exception finds it.
void PrintRecordOnLog(const LogEntryData&, LogType, bool)
{
    // Runs as a log listener, so it reads the record at the moment the exception's log entry is
    // made. It prints to stderr, where the EXPECT_EXIT pattern looks for it.
    const UnhandledExceptionTexts record = GetUnhandledExceptionRecord();
    fprintf(stderr, "record %d [%s] [%s] [%s]\n", record.occurred ? 1 : 0, record.typeName.c_str(), record.message.c_str(),
        record.stackTrace.c_str());
}
}

TEST(ScriptLogModes, EachLogTypeHasItsModeAndEveryOtherNumberIsAnAssert)
{
    // Expected modes before the from-script bit: 0x100 error, 0x200000 assert, 0x200 warning,
    // 0x400 log, 0x20000 exception. Types 5, 7, -1 and 1000 are out of range and fall back to
    // assert. Worked example: type 2 gives 0x200 | 0x4000 = 0x4200.
    const struct
    {
        int32_t type;
        int32_t mode;
    } cases[] = { { 0, 0x100 }, { 1, 0x200000 }, { 2, 0x200 }, { 3, 0x400 }, { 4, 0x20000 }, { 5, 0x200000 }, { 7, 0x200000 },
        { -1, 0x200000 }, { 1000, 0x200000 } };
    for (const auto& c : cases)
        EXPECT_EQ(c.mode | 0x4000, ScriptLogTypeToLogMode(c.type)) << c.type;
}

TEST_F(DebugBindingsTest, ScriptLogEntriesCarryTheirModeSourceAndContext)
{
    LogCapture capture;
    RunCheck("DebugChecks", "LogEveryType");
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    const struct
    {
        const char* message;
        int32_t mode;
        LogType type;
    } expected[] = { { "type 0", 0x4100, kLogTypeError }, { "type 1", 0x204000, kLogTypeAssert }, { "type 2", 0x4200, kLogTypeWarning },
        { "type 3", 0x4400, kLogTypeLog }, { "type 4", 0x24000, kLogTypeException }, { "type 7", 0x204000, kLogTypeAssert },
        { "type -1", 0x204000, kLogTypeAssert } };
    // The first entry's instance ID is remembered, and every later entry must carry the same one.
    // So all of them are tied to the one context object the check passes.
    int contextID = 0;
    for (const auto& e : expected)
    {
        const LogCapture::Entry* entry = Find(entries, e.message);
        ASSERT_NE(nullptr, entry) << e.message;
        EXPECT_EQ(e.mode, entry->mode) << e.message;
        EXPECT_EQ(e.type, entry->type) << e.message;
        EXPECT_EQ("artifacts/generated/common/runtime/DebugBindings.gen", entry->file) << e.message;
        EXPECT_EQ(51, entry->line) << e.message;
        EXPECT_EQ(0, entry->errorNumber) << e.message;
        EXPECT_NE(0, entry->instanceID) << e.message;
        if (contextID == 0)
            contextID = entry->instanceID;
        EXPECT_EQ(contextID, entry->instanceID) << e.message;
    }
    // The entry with empty text comes from the check's null message. It has no context, so its
    // instance ID is 0.
    const LogCapture::Entry* empty = Find(entries, "");
    ASSERT_NE(nullptr, empty) << "a null message logs the empty text";
    EXPECT_EQ(0, empty->instanceID);

    // A native worker that attaches, as the engine's threads do.
    std::string workerFailure;
    // A native thread attaches to the scripting runtime for the call and detaches before it ends.
    // SetLogException(false) hands a thrown exception back through the out parameter instead of
    // logging it, and it is turned into a failure text.
    std::thread thread([&workerFailure]() {
        ScriptingAttachThreadScope attach;
        ScriptingInvocation invocation(ScriptingHost::ChecksMethod("DebugChecks", "LogOnThisThread"));
        invocation.SetLogException(false);
        ScriptingObject* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            workerFailure = "the worker's check threw";
        ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    thread.join();
    EXPECT_EQ("", workerFailure);
    RunCheck("DebugChecks", "LogWithADestroyedContext");
    const std::vector<LogCapture::Entry> later = capture.Entries();
    const LogCapture::Entry* worker = Find(later, "from a worker");
    ASSERT_NE(nullptr, worker);
    // The worker's entry has ID 0 because ContextInstanceID returns 0 off the main thread, even
    // though the context is alive.
    EXPECT_EQ(0, worker->instanceID) << "another thread never reads the live context";
    EXPECT_EQ(kLogTypeLog, worker->type);
    const LogCapture::Entry* destroyed = Find(later, "destroyed context");
    ASSERT_NE(nullptr, destroyed);
    EXPECT_EQ(0, destroyed->instanceID);
    EXPECT_EQ(kLogTypeWarning, destroyed->type);
    // The worker check also reports an unhandled exception. Off the main thread the native handler
    // returns without recording, so the record stays unset.
    EXPECT_FALSE(GetUnhandledExceptionRecord().occurred) << "the worker's unhandled report was ignored";
}

TEST_F(DebugBindingsTest, ALoggedExceptionIsAnExceptionEntryTiedToItsContext)
{
    LogCapture capture;
    RunCheck("DebugChecks", "LogAnException");
    // Exactly one exception-type entry may contain the text, and it must carry the context's
    // instance ID.
    int found = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.type == kLogTypeException && entry.message.find("logged, not thrown") != std::string::npos)
        {
            ++found;
            EXPECT_NE(0, entry.instanceID);
        }
    }
    EXPECT_EQ(1, found);
}

TEST_F(DebugBindingsTest, DrawingAidsLeaveNoTrace)
{
    LogCapture capture;
    ConsoleCapture console;
    RunCheck("DebugChecks", "DrawingAidsLeaveNoTrace");
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ("", console.Text());
}

TEST_F(DebugBindingsTest, TheLogWriterPrintsItsTextAsData)
{
    ConsoleCapture console;
    RunCheck("DebugChecks", "WriteToTheConsole");
    // The script text holds printf sequences, and they must come out unchanged, followed by the
    // newline that the writer's output ends with.
    EXPECT_EQ("100% %s %d kept\n", console.Text());
}

TEST(DebugBindingsDeathTest, AnUnhandledExceptionOnTheMainThreadIsRecordedLoggedAndEndsTheProcess)
{
    // The block runs in a child process. If the handler returned, the child would print "still
    // running" and exit with 0, and the test would fail. The pattern requires the record, already
    // filled, to be printed from the log listener before the exit with code 1.
    EXPECT_EXIT(
        {
            SetConsoleOutputStream(stderr);
            GlobalCallbacks::Get().logMessage.Register(&PrintRecordOnLog, nullptr, nullptr);
            ScriptingInvocation invocation(ScriptingHost::ChecksMethod("DebugChecks", "UnhandledOnTheMainThread"));
            invocation.Invoke();
            fprintf(stderr, "still running\n");
            fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "record 1 \\[BoomException\\] \\[the game broke\\] \\[at Game.Update \\(\\)\\]");
}
