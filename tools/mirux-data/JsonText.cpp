/*
 * Builds JSON values as trees whose scalars are turned into their final text when made: strings
 * escaped, numbers with the fewest digits that read back exactly. Arrays hold items; objects hold
 * items with escaped keys in a second vector at the same positions. Print calls AppendPretty,
 * which first tries each value's one-line form within the width left after its indent; if that is
 * too long, an array of scalars fills its lines and anything else takes one member per line, each
 * member printed the same way one indent deeper.
 */
#include "JsonText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Lines are kept to about this many bytes.
const size_t kJsonLineWidth = 100;

std::string EscapeJsonString(const char* bytes, size_t size)
{
    std::string out;
    out.reserve(size + 2);
    out.push_back('"');
    for (size_t i = 0; i < size; i++)
    {
        // Taken as unsigned so bytes above 0x7F compare as large values rather than negative ones.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                {
                    char escape[8];
                    std::snprintf(escape, sizeof(escape), "\\u%04x", unsigned(c));
                    out += escape;
                }
                else
                    out.push_back(char(c));
        }
    }
    out.push_back('"');
    return out;
}

// The shortest text that reads back as the value; negative zero keeps a
// fraction, as readers take "-0" for the integer 0.
std::string ZeroText(double value)
{
    return std::signbit(value) ? "-0.0" : "0";
}

std::string NonFiniteText(double value)
{
    // NaN is tested first, as every comparison with it is false.
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

void AppendIndent(std::string& out, size_t indent)
{
    out.append(indent, ' ');
}
}

JsonText JsonText::Integer(int64_t value)
{
    JsonText text(kScalar);
    text.m_Text = std::to_string(value);
    return text;
}

JsonText JsonText::Unsigned(uint64_t value)
{
    JsonText text(kScalar);
    text.m_Text = std::to_string(value);
    return text;
}

JsonText JsonText::Bool(bool value)
{
    JsonText text(kScalar);
    text.m_Text = value ? "true" : "false";
    return text;
}

JsonText JsonText::Float(float value)
{
    JsonText text(kScalar);
    // `value == 0.0f` is also true for -0.0f; ZeroText tells the two apart by the sign bit.
    if (!std::isfinite(value) || value == 0.0f)
    {
        text.m_Text = value == 0.0f ? ZeroText(value) : NonFiniteText(value);
        return text;
    }
    char buffer[32];
    // Tries 1 to 9 significant digits and keeps the first text that strtof reads back as the same
    // float, e.g. 0.1f stops at "0.1"; nine digits are enough for any float. %g may give an
    // exponent such as "1e+38", which JSON accepts.
    for (int digits = 1; digits <= 9; digits++)
    {
        std::snprintf(buffer, sizeof(buffer), "%.*g", digits, double(value));
        if (std::strtof(buffer, nullptr) == value)
            break;
    }
    text.m_Text = buffer;
    return text;
}

JsonText JsonText::Double(double value)
{
    JsonText text(kScalar);
    if (!std::isfinite(value) || value == 0.0)
    {
        text.m_Text = value == 0.0 ? ZeroText(value) : NonFiniteText(value);
        return text;
    }
    char buffer[40];
    // As for floats, but up to 17 digits, enough for any double, and checked with strtod;
    // double(0.1f) needs all 17.
    for (int digits = 1; digits <= 17; digits++)
    {
        std::snprintf(buffer, sizeof(buffer), "%.*g", digits, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    text.m_Text = buffer;
    return text;
}

JsonText JsonText::Null()
{
    JsonText text(kScalar);
    text.m_Text = "null";
    return text;
}

JsonText JsonText::String(const char* bytes, size_t size)
{
    JsonText text(kScalar);
    text.m_Text = EscapeJsonString(bytes, size);
    return text;
}

JsonText JsonText::Array()
{
    return JsonText(kArray);
}

JsonText JsonText::Object()
{
    return JsonText(kObject);
}

JsonText& JsonText::Add(JsonText item)
{
    m_Items.push_back(std::move(item));
    return *this;
}

JsonText& JsonText::Set(const char* key, JsonText value)
{
    // The key is escaped once here and stored at the same index as its value, which AppendCompact
    // and AppendPretty rely on.
    m_Keys.push_back(EscapeJsonString(key, std::char_traits<char>::length(key)));
    m_Items.push_back(std::move(value));
    return *this;
}

std::string JsonText::Print() const
{
    std::string out;
    AppendPretty(out, 0);
    out.push_back('\n');
    return out;
}

// Stops and returns false as soon as `out` passes `limit`, checking before each item, so a large
// array is not built in full only to be thrown away; the partial text stays in `out`, which is why
// AppendPretty uses a scratch string.
bool JsonText::AppendCompact(std::string& out, size_t limit) const
{
    if (m_Kind == kScalar)
    {
        out += m_Text;
        return out.size() <= limit;
    }
    out.push_back(m_Kind == kArray ? '[' : '{');
    for (size_t i = 0; i < m_Items.size(); i++)
    {
        if (i > 0)
            out += ", ";
        if (m_Kind == kObject)
        {
            out += m_Keys[i];
            out += ": ";
        }
        if (out.size() > limit || !m_Items[i].AppendCompact(out, limit))
            return false;
    }
    out.push_back(m_Kind == kArray ? ']' : '}');
    return out.size() <= limit;
}

void JsonText::AppendPretty(std::string& out, size_t indent) const
{
    std::string compact;
    // The width left after the indent, but never less than half the line width: indent 10 gives
    // 90, indent 70 gives 50, so deeply nested values may pass 100 columns.
    const size_t limit = indent < kJsonLineWidth / 2 ? kJsonLineWidth - indent : kJsonLineWidth / 2;
    if (AppendCompact(compact, limit))
    {
        out += compact;
        return;
    }

    // Only arrays may fill lines; an object always takes one member per line.
    bool allScalars = m_Kind == kArray;
    for (const JsonText& item : m_Items)
        allScalars = allScalars && item.m_Kind == kScalar;

    out.push_back(m_Kind == kArray ? '[' : '{');
    out.push_back('\n');
    if (allScalars)
    {
        // Plain values fill their lines.
        // The items' lines are indented two more than `limit` allows for.
        const size_t lineLimit = limit > 2 ? limit - 2 : 1;
        size_t lineLength = 0;
        AppendIndent(out, indent + 2);
        for (size_t i = 0; i < m_Items.size(); i++)
        {
            const std::string& text = m_Items[i].m_Text;
            // A line is broken before an item when it plus its comma and space would pass
            // `lineLimit`; the first item of a line is always placed, however long.
            if (lineLength > 0 && lineLength + text.size() + 2 > lineLimit)
            {
                out.push_back('\n');
                AppendIndent(out, indent + 2);
                lineLength = 0;
            }
            else if (lineLength > 0)
            {
                out.push_back(' ');
                lineLength++;
            }
            out += text;
            lineLength += text.size();
            if (i + 1 < m_Items.size())
            {
                out.push_back(',');
                lineLength++;
            }
        }
        out.push_back('\n');
    }
    else
    {
        for (size_t i = 0; i < m_Items.size(); i++)
        {
            AppendIndent(out, indent + 2);
            if (m_Kind == kObject)
            {
                out += m_Keys[i];
                out += ": ";
            }
            // Each member is laid out afresh at the deeper indent, so a member that fits its width
            // stays on one line even when its parent did not.
            m_Items[i].AppendPretty(out, indent + 2);
            if (i + 1 < m_Items.size())
                out.push_back(',');
            out.push_back('\n');
        }
    }
    AppendIndent(out, indent);
    out.push_back(m_Kind == kArray ? ']' : '}');
}
