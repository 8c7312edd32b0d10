/*
 * Parses rich-text colour text into a ColorRGBA32. Text that is empty or does not start with '#'
 * is matched whole, ignoring ASCII case, against a fixed name table. Otherwise every character
 * after '#' must be a hexadecimal digit, and the text length picks the short form (one digit per
 * channel, times 17) or the long form (two digits per channel). The output is set to opaque white
 * before any check, so each refusal leaves it white.
 */
#include "Runtime/Math/ColorParsing.h"

#include <cstddef>

#include "Runtime/Utilities/StringHelpers.h"

namespace
{
struct HtmlColorName
{
    const char* name;
    ColorRGBA32 color;
};

// Searched in this order; "cyan" and "aqua", "fuchsia" and "magenta" are
// the same colours under two names.
const HtmlColorName kHtmlColorNames[] = {
    { "red", ColorRGBA32(255, 0, 0, 255) },
    { "cyan", ColorRGBA32(0, 255, 255, 255) },
    { "blue", ColorRGBA32(0, 0, 255, 255) },
    { "darkblue", ColorRGBA32(0, 0, 160, 255) },
    { "lightblue", ColorRGBA32(173, 216, 230, 255) },
    { "purple", ColorRGBA32(128, 0, 128, 255) },
    { "yellow", ColorRGBA32(255, 255, 0, 255) },
    { "lime", ColorRGBA32(0, 255, 0, 255) },
    { "fuchsia", ColorRGBA32(255, 0, 255, 255) },
    { "white", ColorRGBA32(255, 255, 255, 255) },
    { "silver", ColorRGBA32(192, 192, 192, 255) },
    { "grey", ColorRGBA32(128, 128, 128, 255) },
    { "black", ColorRGBA32(0, 0, 0, 255) },
    { "orange", ColorRGBA32(255, 165, 0, 255) },
    { "brown", ColorRGBA32(165, 42, 42, 255) },
    { "maroon", ColorRGBA32(128, 0, 0, 255) },
    { "green", ColorRGBA32(0, 128, 0, 255) },
    { "olive", ColorRGBA32(128, 128, 0, 255) },
    { "navy", ColorRGBA32(0, 0, 128, 255) },
    { "teal", ColorRGBA32(0, 128, 128, 255) },
    { "aqua", ColorRGBA32(0, 255, 255, 255) },
    { "magenta", ColorRGBA32(255, 0, 255, 255) },
};

// The whole text against a lower-case name; a NUL inside the text never matches.
bool HtmlColorNameEquals(const char* text, size_t length, const char* name)
{
    size_t i = 0;
    for (; i < length; ++i)
    {
        // A NUL in the name before the text ends stops the walk, so a longer text never reads past
        // the name's terminator.
        if (name[i] == '\0' || ToLower(text[i]) != name[i])
            return false;
    }
    // Refuses a text that is only a prefix of the name, e.g. "re" against "red".
    return name[i] == '\0';
}

int HtmlHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

bool ParseHtmlColor(const core::string& text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    const char* chars = text.c_str();
    const size_t length = text.size();

    // An empty text also goes to the name search, where no name matches zero characters, so it is
    // refused.
    if (length == 0 || chars[0] != '#')
    {
        for (const HtmlColorName& entry : kHtmlColorNames)
        {
            if (HtmlColorNameEquals(chars, length, entry.name))
            {
                out = entry.color;
                return true;
            }
        }
        return false;
    }

    // Nine is '#' plus eight digits; this bound keeps the loop within digits[8].
    if (length > 9)
        return false;
    int digits[8];
    // Digits are checked before the length is, so "#12g" fails here while "#12345" passes here and
    // is refused by the switch.
    for (size_t i = 1; i < length; ++i)
    {
        digits[i - 1] = HtmlHexDigitValue(chars[i]);
        if (digits[i - 1] < 0)
            return false;
    }

    uint8_t bytes[4] = { 255, 255, 255, 255 };
    switch (length)
    {
        // Lengths 4 and 5 are #RGB and #RGBA. Multiplying a digit by 17 repeats it in both
        // nibbles, e.g. 8 → 0x88 = 136. Bytes left unwritten keep 255, which supplies the missing
        // alpha.
        case 4:
        case 5:
            for (size_t i = 0; i + 1 < length; ++i)
                bytes[i] = uint8_t(digits[i] * 17);
            break;
        case 7:
        case 9:
            // The loop runs while a full digit pair remains: i = 0..2 for length 7 and 0..3 for
            // length 9. For example "12" → 1·16 + 2 = 18.
            for (size_t i = 0; 2 * i + 1 < length; ++i)
                bytes[i] = uint8_t(digits[2 * i] * 16 + digits[2 * i + 1]);
            break;
        default:
            // Lengths 1, 2, 3, 6 and 8 ('#' with 0, 1, 2, 5 or 7 digits) end here with `out` still
            // white.
            return false;
    }
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}
