/*
 * Splits URL text into its scheme and the whole text, builds scheme "://" path URLs with
 * byte-by-byte percent escaping, and compares a string with a literal while ignoring ASCII case.
 */
#include "Platform/Media/MediaURL.h"

#include <cstring>

namespace
{
// These helpers test plain ASCII ranges, so the locale cannot change the result.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}

bool MediaURL::Parse(const std::string& text, MediaURL& url)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !IsAsciiLetter(text[0]))
        return false;
    for (size_t i = 1; i < colon; ++i)
    {
        const char c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (char c : text)
    {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    }
    // url is written only on success, so a failed parse leaves it as it was.
    url.text = text;
    url.scheme = text.substr(0, colon);
    return true;
}

MediaURL MediaURL::FileURL(const std::string& absolutePath)
{
    return WithSchemeAndPath("file", absolutePath);
}

MediaURL MediaURL::WithSchemeAndPath(const std::string& scheme, const std::string& path)
{
    MediaURL url;
    url.scheme = scheme;
    url.text = scheme + "://" + PercentEscapePath(path);
    return url;
}

std::string PercentEscapePath(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        // The '\0' check is needed because strchr would match the string's terminator and keep a
        // NUL byte unescaped.
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || (c != '\0' && strchr("-._~/", c) != nullptr))
        {
            escaped += c;
            continue;
        }
        // The cast keeps high bytes positive, so 0xC3 gives the nibbles 12 and 3 and becomes
        // "%C3".
        const unsigned char byte = static_cast<unsigned char>(c);
        escaped += '%';
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 15];
    }
    return escaped;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    // b must not be null; a length mismatch is rejected before any character is compared.
    const size_t length = strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}
