// Runs a test body in a forked child, for answers a process keeps once asked
// (platform folders, locations read from the environment): the child starts
// with those caches still empty. The child must not touch gtest; it reports
// what went wrong as text, and empty text means it all held. Test thread only.
//
//     EXPECT_EQ("", RunInForkedChild([]() {
//         setenv("XDG_DATA_HOME", "/tmp/x", 1);
//         return std::string(GetDocumentsPath()) == "/tmp/x/Mirux/Documents" ? "" : "wrong folder";
//     }));
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline std::string RunInForkedChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child < 0)
    {
        close(channel[0]);
        close(channel[1]);
        return "fork failed";
    }
    if (child == 0)
    {
        close(channel[0]);
        const std::string problems = body();
        const ssize_t written = write(channel[1], problems.data(), problems.size());
        _exit(written == ssize_t(problems.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string problems;
    char buffer[512];
    ssize_t count;
    while ((count = read(channel[0], buffer, sizeof(buffer))) > 0)
        problems.append(buffer, size_t(count));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problems += " (child did not exit cleanly)";
    return problems;
}
