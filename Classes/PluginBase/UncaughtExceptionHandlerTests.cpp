/*
 * Tests the uncaught-exception handler. The text format is checked directly. Each terminate path
 * runs in a forked child whose standard error is piped back, so the test process survives and can
 * inspect both the output and how the child ended. ThrowOutOfNoexcept lets an exception escape a
 * noexcept function, which makes the runtime call std::terminate with that exception still
 * current.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Classes/PluginBase/UncaughtExceptionHandler.h"

namespace
{
// Runs body in a forked child whose standard error is collected; status is
// the child's wait status.
std::string RunChildCollectingStandardError(void (*body)(), int& status)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0)
    {
        // The child keeps only the write end, and after dup2 everything it writes to standard
        // error goes into the pipe. If body returns, _exit(0) skips exit-time cleanup of the
        // forked copy of the test runner.
        close(channel[0]);
        dup2(channel[1], STDERR_FILENO);
        body();
        _exit(0);
    }
    // The parent must close its write end, or read would never see end of file and the loop would
    // block after the child exits.
    close(channel[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, size_t(got));
    close(channel[0]);
    waitpid(child, &status, 0);
    return output;
}

size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    // Searching from at + 1 counts overlapping matches: "aaa" contains "aa" twice.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

void ThrowUncaught()
{
    throw std::runtime_error("the reason");
}

void ThrowOutOfNoexcept() noexcept
{
    // An exception leaving a noexcept function calls std::terminate.
    ThrowUncaught();
}

void PreviousTerminateHandlerForTest()
{
    const char marker[] = "previous handler\n";
    // The handler uses a raw write and _exit(7) so the exit status proves it ran and ended the
    // process. Status 8 marks a failed write.
    if (write(STDERR_FILENO, marker, sizeof(marker) - 1) < 0)
        _exit(8);
    _exit(7);
}
}

TEST(UncaughtExceptionHandlerTest, FormatIsNameReasonThenTheStack)
{
    EXPECT_EQ("Uncaught exception: std::runtime_error: the reason\nframe 0\nframe 1",
        FormatUncaughtException("std::runtime_error", "the reason", { "frame 0", "frame 1" }));
    // Texts are data: a percent sign stays as it is.
    EXPECT_EQ("Uncaught exception: X: 100% %s\n", FormatUncaughtException("X", "100% %s", {}));
}

TEST(UncaughtExceptionHandlerTest, UncaughtExceptionIsLoggedOnceAndEndsTheProcess)
{
    int status = 0;
    const std::string output = RunChildCollectingStandardError([]() {
        InstallUncaughtExceptionHandler();
        ThrowOutOfNoexcept();
    }, status);
    // Here the saved previous handler is the default one, and it or the final abort ends the child
    // with SIGABRT after exactly one log line.
    EXPECT_EQ(1u, CountOccurrences(output, "Uncaught exception: std::runtime_error: the reason\n")) << output;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
}

TEST(UncaughtExceptionHandlerTest, PreviousHandlerRunsAfterTheLog)
{
    int status = 0;
    const std::string output = RunChildCollectingStandardError([]() {
        std::set_terminate(PreviousTerminateHandlerForTest);
        InstallUncaughtExceptionHandler();
        // The second install must keep the test handler as the saved one. Exit status 7 and a
        // single log line show that it did.
        InstallUncaughtExceptionHandler();
        ThrowOutOfNoexcept();
    }, status);
    const size_t logged = output.find("Uncaught exception: std::runtime_error: the reason\n");
    ASSERT_NE(std::string::npos, logged) << output;
    EXPECT_EQ(1u, CountOccurrences(output, "Uncaught exception:")) << output;
    // The log line must come before the marker, because the previous handler runs only after
    // logging.
    EXPECT_LT(logged, output.find("previous handler\n"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

TEST(UncaughtExceptionHandlerTest, AbortProcessStopsAtOnce)
{
    int status = 0;
    const std::string output = RunChildCollectingStandardError([]() {
        AbortProcess();
    }, status);
    // Only a signal death is checked, because which signal a trap raises differs between
    // platforms.
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
}
