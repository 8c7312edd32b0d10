// The script logger (filter, enabled flag, messages and formats), trace
// extraction and clean-up, the unhandled-exception handler and Console
// output of scripts, run as managed checks against the engine's log.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Log entries with both of their stack traces.
class TraceCapture
{
public:
    // processed holds the entry's handler stack trace and raw holds its console stack trace. A
    // null trace is stored as empty text.
    struct Entry
    {
        std::string message;
        LogType type;
        std::string processed;
        std::string raw;
    };

    // The static listener reaches the capture through s_Active, so only one capture can be active
    // at a time. It is set before registering so that the first callback finds it.
    TraceCapture()
    {
        s_Active = this;
        GlobalCallbacks::Get().logMessage.Register(&TraceCapture::Listener, nullptr, nullptr);
    }

    // The listener is unregistered before s_Active is cleared. A callback that still arrives sees
    // null and returns.
    ~TraceCapture()
    {
        GlobalCallbacks::Get().logMessage.Unregister(&TraceCapture::Listener, nullptr);
        s_Active = nullptr;
    }

    std::vector<Entry> Entries() const
    {
        // Entries are copied under the mutex because the listener can run on a worker thread, as
        // in the unhandled-exception test.
        Mutex::AutoLock lock(m_Mutex);
        return m_Entries;
    }

private:
    static void Listener(const LogEntryData& entry, LogType type, bool)
    {
        TraceCapture* capture = s_Active;
        if (capture == nullptr)
            return;
        Mutex::AutoLock lock(capture->m_Mutex);
        // Null C strings are turned into empty text because a std::string cannot be built from a
        // null pointer.
        capture->m_Entries.push_back(Entry{ entry.message != nullptr ? entry.message : "", type,
            entry.handlerStackTrace != nullptr ? entry.handlerStackTrace : "", entry.consoleStackTrace != nullptr ? entry.consoleStackTrace : "" });
    }

    static TraceCapture* s_Active;
    mutable Mutex m_Mutex;
    std::vector<Entry> m_Entries;
};

TraceCapture* TraceCapture::s_Active = nullptr;

// The next search starts one character after the last match, so overlapping matches count. For
// example, "aaa" with "aa" gives 2.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class ScriptLoggingTest : public BindingTest
{
};

TEST_F(ScriptLoggingTest, TheFilterAndTheEnabledFlagDecideWhatIsLogged)
{
    LogCapture capture;
    RunCheck("ScriptLoggingChecks", "LogUnderFilters");
    std::vector<std::string> kept;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        // No entry may contain "dropped". Then the entries containing "kept" must match the
        // expected list exactly, in order.
        EXPECT_EQ(std::string::npos, entry.message.find("dropped")) << entry.message;
        if (entry.message.find("kept") != std::string::npos)
            kept.push_back(entry.message);
    }
    const std::vector<std::string> expected = { "kept warning at 2", "kept error at 2", "InvalidOperationException: kept exception at 2",
        "kept exception-typed message at 4", "InvalidOperationException: kept exception at 4" };
    EXPECT_EQ(expected, kept);
}

TEST_F(ScriptLoggingTest, MessagesAreTextFormatsAreParsedBothInTheInvariantCulture)
{
    LogCapture capture;
    RunCheck("ScriptLoggingChecks", "MessagesAndFormats");
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    const struct
    {
        const char* message;
        LogType type;
        bool withContext;
    } expected[] = { { "{0} kept {1}", kLogTypeLog, false }, { "Null", kLogTypeLog, false }, { "1.5", kLogTypeLog, false },
        { "format 1.5+{0}", kLogTypeLog, false }, { "warning with context", kLogTypeWarning, true }, { "warning format 2.5", kLogTypeWarning, true },
        { "error with context", kLogTypeError, true }, { "error format 3", kLogTypeError, true },
        { "error format without context 4", kLogTypeError, false } };
    // The counts must match exactly. The check's format error adds no entry, so the nine entries
    // line up one to one with the table.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), entries.size()) << "a format error logs nothing";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(expected[i].message, entries[i].message);
        EXPECT_EQ(expected[i].type, entries[i].type) << expected[i].message;
        // An entry counts as having a context when its instance ID is nonzero.
        EXPECT_EQ(expected[i].withContext, entries[i].instanceID != 0) << expected[i].message;
        // Only the from-script bit is checked, since script entries carry no native file and line.
        EXPECT_EQ(0x4000, entries[i].mode & 0x4000) << "no file and line of the native side: " << expected[i].message;
    }
}

TEST_F(ScriptLoggingTest, ALogEntryCarriesTheCleanedScriptTraceOfItsCall)
{
    // The log stack-trace kind is global state. It is saved, set to script traces for the one call
    // and restored before any assertion, so a failing ASSERT cannot leave it changed.
    const StackTraceKind saved = GetStackTraceKind(kLogTypeLog);
    SetStackTraceKind(kLogTypeLog, kStackTraceScript);
    TraceCapture capture;
    ScriptingInvocation invocation(ScriptingHost::ChecksMethod("ScriptLoggingChecks", "LogWithTrace"));
    // The check returns the source line it logged from, and that line builds the expected location
    // text.
    const int line = invocation.InvokeReturnInt();
    SetStackTraceKind(kLogTypeLog, saved);

    const std::vector<TraceCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    const std::string& processed = entries[0].processed;
    const std::string callLine = "MiruxTests.ScriptLoggingChecks:LogWithTrace() (at ";
    const std::string location = "ScriptLoggingChecks.cs:" + std::to_string(line) + ")\n";
    // Of the logging frames only the one the script called stays, unlocated.
    EXPECT_EQ(0u, processed.find("MiruxEngine.Debug:Log(Object)\n" + callLine)) << processed;
    EXPECT_NE(std::string::npos, processed.find(location)) << processed;
    // The processed trace has no Logger frame, while the raw trace below still contains it.
    EXPECT_EQ(std::string::npos, processed.find("Logger")) << processed;
    EXPECT_NE(std::string::npos, entries[0].raw.find("MiruxEngine.Logger:Log(LogType, Object)\n")) << entries[0].raw;
}

TEST_F(ScriptLoggingTest, ExceptionTextsNameTheInnermostExceptionAndEachRethrow)
{
    RunCheck("ScriptLoggingChecks", "ExceptionTexts");
}

TEST_F(ScriptLoggingTest, PostprocessingGivesOneLocationFormForBothTraceForms)
{
    RunCheck("ScriptLoggingChecks", "PostprocessCapturedTraces");
    RunCheck("ScriptLoggingChecks", "PostprocessMarkersAndEdges");
}

TEST_F(ScriptLoggingTest, AnUnhandledExceptionIsLoggedWithEachInnerExceptionOutermostFirst)
{
    // The capture exists before the worker starts, so entries logged on the worker thread are
    // collected.
    TraceCapture capture;
    // On a worker the native handler only returns.
    std::string failure;
    std::thread worker([&failure]() {
        ScriptingAttachThreadScope attach;
        ScriptingInvocation invocation(ScriptingHost::ChecksMethod("ScriptLoggingChecks", "HandleUnhandled"));
        invocation.SetLogException(false);
        ScriptingObject* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            failure = "the handler threw";
        ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    worker.join();
    EXPECT_EQ("", failure);
    const std::vector<TraceCapture::Entry> entries = capture.Entries();
    // Three entries are expected. The check also passes an object that is not an exception, and
    // that one logs nothing.
    ASSERT_EQ(3u, entries.size()) << "a non-exception object logs nothing";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(kLogTypeException, entries[i].type);
        EXPECT_EQ("InvalidOperationException: innermost 1x", entries[i].message);
        // Entry i must hold 2 - i "Rethrow as " markers, that is 2, 1, then 0. So the outermost
        // exception is logged first and the innermost last.
        EXPECT_EQ(2 - i, Count(entries[i].raw, "Rethrow as ")) << entries[i].raw;
    }
}

TEST_F(ScriptLoggingTest, ConsoleOutputOfScriptsReachesTheEngineConsole)
{
    ConsoleCapture console;
    RunCheck("ScriptLoggingChecks", "WriteThroughConsole");
    // The "{0}" and "%s" written by the script reach the console literally, and the final "c" has
    // no newline after it.
    EXPECT_EQ("console {0} 100% %s\nc", console.Text());
}
}
