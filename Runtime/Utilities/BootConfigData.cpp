/*
 * Fills an ordered list of key-to-values entries from a "key=value" text file and then from
 * command-line switches. ReadFile formats the path and loads the whole file through
 * ReadBootConfigText. A BootConfigParser then parses that text first and the arguments second, so
 * an argument's Set replaces a file key of the same name. Set replaces values in place, which
 * keeps each key at the position where it was first set. Lookups scan the list linearly through
 * Find. GetBootConfig hands out one function-local static instance.
 */
#include "Runtime/Utilities/BootConfigData.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// 1024 * 1024 = 1048576 bytes; a file of exactly this size is read, and one byte more is refused.
const long kBootConfigMaxFileSize = 1024 * 1024;

bool IsBootConfigBlank(char c)
{
    // A newline is not blank because ParseText splits lines on '\n' before trimming; a '\r' is
    // blank so that CRLF endings disappear.
    return c == ' ' || c == '\t' || c == '\r';
}

core::string TrimBootConfigText(const char* begin, const char* end)
{
    while (begin < end && IsBootConfigBlank(*begin))
        ++begin;
    while (end > begin && IsBootConfigBlank(end[-1]))
        --end;
    // Both loops stop when begin meets end, so an all-blank range gives an empty string.
    return core::string(begin, static_cast<size_t>(end - begin));
}

const char* BootConfigArgumentAt(const char* const* args, int index)
{
    return args[index] != nullptr ? args[index] : "";
}

// As CommandLine.h: "-" alone and "-" followed by a digit are values.
bool IsBootConfigSwitch(const char* argument)
{
    // For "-" the second character is '\0', and for "-5" it is a digit, so both are values; "-x"
    // is a switch.
    return argument[0] == '-' && argument[1] != '\0' && !(argument[1] >= '0' && argument[1] <= '9');
}

bool ReadBootConfigText(const char* path, core::string& text)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    // A folder opens too; only a regular file is a boot configuration.
    struct stat info;
    // fstat inspects the file that was actually opened, so a folder is refused here rather than
    // read.
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    // -1 is only a marker; it is never used as a size, because ok is false whenever it is set.
    const long size = ok ? static_cast<long>(info.st_size) : -1;
    if (ok && size > kBootConfigMaxFileSize)
    {
        ErrorString(FormatString("Boot config \"%s\" is larger than %ld bytes; not read.", path, kBootConfigMaxFileSize).c_str());
        ok = false;
    }
    if (ok)
    {
        text.resize(static_cast<size_t>(size));
        // An empty file succeeds without a read, while a read shorter than the size fstat reported
        // fails the whole call.
        ok = size == 0 || fread(&text[0], 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    }
    fclose(file);
    return ok;
}
}

// Returns false before any entry changes when the format is null or the file cannot be read, so in
// that case the arguments are not merged either.
bool BootConfigData::ReadFile(const char* const* args, int count, const char* pathFormat, ...)
{
    if (pathFormat == nullptr)
        return false;
    va_list list;
    va_start(list, pathFormat);
    const core::string path = FormatStringV(pathFormat, list);
    va_end(list);

    core::string text;
    if (!ReadBootConfigText(path.c_str(), text))
        return false;
    BootConfigParser parser(*this);
    // Arguments are parsed after the text so that their keys replace the file's.
    parser.ParseText(text.c_str(), text.size(), path.c_str());
    parser.ParseArguments(args, count);
    return true;
}

void BootConfigData::Set(const core::string& key, const std::vector<core::string>& values)
{
    for (Entry& entry : m_Entries)
    {
        if (entry.first == key)
        {
            entry.second = values;
            return;
        }
    }
    m_Entries.push_back(Entry(key, values));
}

void BootConfigData::Clear()
{
    m_Entries.clear();
}

const BootConfigData::Entry* BootConfigData::Find(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    for (const Entry& entry : m_Entries)
    {
        if (entry.first == key)
            return &entry;
    }
    return nullptr;
}

bool BootConfigData::HasKey(const char* key) const
{
    return Find(key) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    const Entry* entry = Find(key);
    // An index at or past the value count gives null; for instance, a key with 3 values returns
    // null for index 3.
    if (entry == nullptr || index >= entry->second.size())
        return nullptr;
    return entry->second[index].c_str();
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    const Entry* entry = Find(key);
    return entry != nullptr ? entry->second.size() : 0;
}

// Lines are numbered from 1, and blank lines are counted too, so each warning names the line's
// position in the text.
void BootConfigParser::ParseText(const char* text, size_t length, const char* sourceName)
{
    if (text == nullptr)
        return;
    const char* end = text + length;
    int lineNumber = 0;
    for (const char* line = text; line < end;)
    {
        // memchr is bounded by the remaining length rather than stopping at a zero byte, so
        // embedded zeros stay inside the line where the check below can see them.
        const char* lineEnd = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
        if (lineEnd == nullptr)
            lineEnd = end;
        ++lineNumber;
        const core::string whole = TrimBootConfigText(line, lineEnd);
        if (!whole.empty())
        {
            const size_t lineLength = static_cast<size_t>(lineEnd - line);
            const char* equals = static_cast<const char*>(memchr(line, '=', lineLength));
            const core::string key = equals != nullptr ? TrimBootConfigText(line, equals) : core::string();
            // A zero byte would cut the key or value short of what the line says.
            if (key.empty() || memchr(line, '\0', lineLength) != nullptr)
            {
                WarningString(FormatString("Boot config \"%s\": line %d is not \"key=value\"; ignored.",
                    sourceName != nullptr ? sourceName : "", lineNumber).c_str());
            }
            else
            {
                // Each file key holds exactly one value, which may be empty, as with "empty=".
                m_Data.Set(key, std::vector<core::string>(1, TrimBootConfigText(equals + 1, lineEnd)));
            }
        }
        line = lineEnd + 1;
    }
}

void BootConfigParser::ParseArguments(const char* const* args, int count)
{
    if (args == nullptr)
        return;
    for (int i = 0; i < count;)
    {
        // The post-increment consumes the switch. Non-switch arguments, including those before the
        // first switch, are skipped here.
        const char* argument = BootConfigArgumentAt(args, i++);
        if (!IsBootConfigSwitch(argument))
            continue;
        std::vector<core::string> values;
        while (i < count)
        {
            const char* value = BootConfigArgumentAt(args, i);
            // The stopping argument is not consumed, so the outer loop sees it next: a switch
            // starts its own key, and an empty argument is then skipped. This is why "after" in
            // "-cut '' after" is lost.
            if (value[0] == '\0' || IsBootConfigSwitch(value))
                break;
            values.push_back(value);
            ++i;
        }
        // Dropping the dash gives the key. A switch with no values still creates a key with an
        // empty list, and repeating a switch replaces its earlier values.
        m_Data.Set(argument + 1, values);
    }
}

BootConfigData& GetBootConfig()
{
    static BootConfigData s_BootConfig;
    return s_BootConfig;
}
