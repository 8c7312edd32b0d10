/*
 * Checks, with a recording launcher in place of the real one, that only allowed URLs reach the
 * opener, each unchanged as its single argument, and that every refusal logs exactly one warning.
 */
#include "Runtime/Misc/OpenURL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<std::string> s_Started;

bool RecordLaunch(const char* program, const char* url)
{
    s_Started.push_back(std::string(program) + " | " + url);
    return true;
}

TEST(OpenURL, OnlyWebAndMailURLsReachTheOpenerAsOneArgument)
{
    SetURLOpenerLauncher(&RecordLaunch);
    s_Started.clear();
    // The first URL keeps its space, ";" and "~" because no shell ever reads it; "-h" and
    // "example.org" have no colon and so no scheme.
    const struct
    {
        const char* url;
        bool opened;
    } cases[] = {
        { "https://example.org/a b?c=1;rm -rf ~", true },
        { "HTTP://example.org", true },
        { "mailto:someone@example.org", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "-h", false },
        { "example.org", false },
        { "https://example.org/\nsecond line", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.opened, OpenURLWithSystem(c.url)) << c.url;
        // An opened URL logs nothing, and a refused one logs exactly its warning.
        EXPECT_EQ(c.opened ? 0u : 1u, log.Entries().size()) << c.url;
    }
    EXPECT_EQ((std::vector<std::string>{ "xdg-open | https://example.org/a b?c=1;rm -rf ~", "xdg-open | HTTP://example.org",
                  "xdg-open | mailto:someone@example.org" }),
        s_Started);
    // Null puts the spawning launcher back for whatever runs next.
    SetURLOpenerLauncher(nullptr);
}
}
