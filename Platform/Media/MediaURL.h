// URLs as the media layer takes them: the whole text and its scheme.
//
// Threading: plain values and functions, any thread.
//
//   MediaURL url;
//   if (MediaURL::Parse("https://host/clip.mp4", url)) ... url.scheme == "https"
//   MediaURL file = MediaURL::FileURL("/data/movies/a b.mp4");  // "file:///data/movies/a%20b.mp4"
#pragma once

#include <string>

struct MediaURL
{
    std::string text;
    // As written; compare without case.
    std::string scheme;

    bool IsEmpty() const { return text.empty(); }

    // False for text without a scheme (letters, digits, "+", "-", "." after
    // a first letter, then ":") or with a space or control character.
    static bool Parse(const std::string& text, MediaURL& url);
    // A file URL of an absolute path, percent-escaped.
    static MediaURL FileURL(const std::string& absolutePath);
    // scheme "://" percent-escaped path.
    static MediaURL WithSchemeAndPath(const std::string& scheme, const std::string& path);
};

// The bytes of text, each outside the unreserved characters and "/" as
// "%XX" (UTF-8 bytes escaped one by one).
std::string PercentEscapePath(const std::string& text);

bool EqualsIgnoringCase(const std::string& a, const char* b);
