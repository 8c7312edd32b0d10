/*
 * Tests exception logging and info extraction against script methods from the test host. The
 * entries come from LogCapture, while ConsoleCapture collects standard output. Each test first
 * makes a script method throw, then checks what logging or extraction produced.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ScriptingExceptions, LoggedWithAPrefixInOneExceptionEntry)
{
    ConsoleCapture console;
    LogCapture log;
    ScriptingObject* exception = nullptr;
    {
        ScriptingInvocation invocation(ScriptingHost::ChecksMethod("Calls", "Throws"));
        // Stops the invocation from logging the exception itself, so the only entry is the one
        // from the explicit ScriptingLogException call.
        invocation.SetLogException(false);
        invocation.Invoke(&exception);
    }
    ASSERT_NE(nullptr, exception);
    // Passes 77 as the instance ID and true as forward; the ID should come back unchanged on the
    // entry.
    ScriptingLogException(exception, 77, "In a probe: ", true);
    ASSERT_EQ(1u, log.Entries().size());
    // The prefix is joined to the extracted message with no separator.
    EXPECT_EQ("In a probe: InvalidOperationException: thrown on purpose", log.Entries()[0].message);
    EXPECT_EQ(77, log.Entries()[0].instanceID);
    EXPECT_EQ(kLogTypeException, log.Entries()[0].type);
}

TEST(ScriptingExceptions, ExtractionThatKeepsThrowingIsBoundedPerThread)
{
    ConsoleCapture console;
    LogCapture log;
    // This method's exception makes each extraction throw RecursiveFailure, so extraction keeps
    // re-entering until the per-thread depth limit stops it.
    ScriptingInvocation invocation(ScriptingHost::ChecksMethod("Calls", "ThrowRecursive"));
    invocation.SetInstanceID(5);
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(nullptr, exception);

    int exceptionEntries = 0;
    int extractionErrors = 0;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeException)
        {
            ++exceptionEntries;
            // A failed extraction leaves the message unset, so every exception entry in this chain
            // is empty.
            EXPECT_TRUE(entry.message.empty()) << entry.message;
        }
        else if (entry.message.find("Couldn't extract exception string from exception (another exception of class 'RecursiveFailure'") == 0)
        {
            ++extractionErrors;
        }
    }
    // The call's exception, the one its extraction threw and the one that
    // extraction threw, which is not extracted: three entries with empty texts.
    EXPECT_EQ(3, exceptionEntries);
    // Only the first two levels call the script extractor and fail; the third returns at the depth
    // check without a script call, so it writes no error line.
    EXPECT_EQ(2, extractionErrors);
}

TEST(ScriptingExceptions, InfoOfAnOrdinaryExceptionCarriesMessageAndTraces)
{
    ScriptingObject* exception = nullptr;
    ScriptingInvocation invocation(ScriptingHost::ChecksMethod("Calls", "Throws"));
    invocation.SetLogException(false);
    invocation.Invoke(&exception);
    ScriptingExceptionInfo info;
    ScriptingExtractExceptionInfo(exception, info);
    EXPECT_STREQ("InvalidOperationException: thrown on purpose", info.message.c_str());
    // The raw trace still names the throwing script method, so it is unprocessed script text.
    EXPECT_NE(std::string::npos, std::string(info.stackTrace.c_str()).find("MiruxTests.Calls.Throws"));
    EXPECT_FALSE(info.processedStackTrace.empty());
    // The file and line are the fixed values set by extraction, not values read from the trace.
    EXPECT_STREQ("currently not available on vx2qrt", info.file.c_str());
    EXPECT_EQ(-1, info.line);
    EXPECT_EQ(0, info.errorNumber);
}
