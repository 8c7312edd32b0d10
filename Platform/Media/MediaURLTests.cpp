/*
 * Checks which texts MediaURL::Parse accepts and which scheme it takes, using a table of cases,
 * then checks percent escaping, both URL builders and the comparison that ignores case.
 */
#include <gtest/gtest.h>

#include "Platform/Media/MediaURL.h"

TEST(MediaURLTest, SchemeIsTakenFromWellFormedTextOnly)
{
    struct Case { const char* text; bool parses; const char* scheme; };
    // The rejected cases cover no colon, a leading digit, an empty scheme, a space and empty text;
    // accepted ones must keep the text unchanged.
    const Case cases[] = {
        { "https://host/clip.mp4", true, "https" },
        { "miruxvideo:///data/a.mp4", true, "miruxvideo" },
        { "x-custom+v1.2:rest", true, "x-custom+v1.2" },
        { "movies/a.mp4", false, "" },
        { "/abs/a.mp4", false, "" },
        { "1http://host", false, "" },
        { ":nothing", false, "" },
        { "http://host/a b.mp4", false, "" },
        { "", false, "" },
    };
    for (const Case& c : cases)
    {
        // Each failure is labelled with its case's text.
        SCOPED_TRACE(c.text);
        MediaURL url;
        EXPECT_EQ(MediaURL::Parse(c.text, url), c.parses);
        if (c.parses)
        {
            EXPECT_EQ(url.scheme, c.scheme);
            EXPECT_EQ(url.text, c.text);
        }
    }
}

TEST(MediaURLTest, PathsArePercentEscapedByteByByte)
{
    EXPECT_EQ(PercentEscapePath("/data/a-b_c.~d/x.mp4"), "/data/a-b_c.~d/x.mp4");
    // '%' is escaped too, so "%25" in the output can never be taken for an escape that was already
    // in the input.
    EXPECT_EQ(PercentEscapePath("/a b%#?"), "/a%20b%25%23%3F");
    EXPECT_EQ(PercentEscapePath("/\xc3\xa9"), "/%C3%A9");
    // The explicit length keeps the embedded NUL, which a plain literal would cut short.
    EXPECT_EQ(PercentEscapePath(std::string("a\0b", 3)), "a%00b");
    EXPECT_EQ(MediaURL::FileURL("/m/a b.mp4").text, "file:///m/a%20b.mp4");
    // A custom scheme is copied as given, and a relative path gets no leading slash.
    EXPECT_EQ(MediaURL::WithSchemeAndPath("miruxvideo", "Data/x.resource").text, "miruxvideo://Data/x.resource");
    EXPECT_TRUE(EqualsIgnoringCase("HtTpS", "https"));
    EXPECT_FALSE(EqualsIgnoringCase("http", "https"));
}
