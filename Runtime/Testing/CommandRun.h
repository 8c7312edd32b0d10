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
