// For tests that run a program: the shell command's standard output and
// error together, and how it ended.
//
//   const CommandRun run = RunCommandCapturingOutput("'" + tool + "' dump file");
//   EXPECT_EQ(1, run.exitCode);
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct CommandRun
{
    // -1 when the command did not exit normally (or could not start).
    int exitCode = -1;
    // Ended by a signal.
    bool crashed = false;
    std::string output;
};

inline CommandRun RunCommandCapturingOutput(const std::string& command)
{
    CommandRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.crashed = !WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The environment to put before a command that runs the player. The GL
// driver's own exit-time destructors free through the engine's operator new
// after the player has released its heaps at the end of main, and those
// frees can no longer be told apart, so a leak checker in the child reports
// them; sanitizer builds turn leak detection off for such children (address
// and undefined-behaviour checks stay on).
inline std::string PlayerChildEnvironment()
{
#if defined(MIRUX_SANITIZE)
    return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
#else
    return std::string();
#endif
}
