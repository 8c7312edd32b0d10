/*
 * Reads the bundle's JSON information file and copies its members into a ShellBundle as text keys.
 * LoadBundleInfo opens the file, checks that it is a regular file of at most 1 MiB, and reads it
 * whole. ParseBundleInfoKeys then parses it with rapidjson and converts each member through
 * BundleInfoValueText into a sorted map. Only when the whole file converts are the keys applied to
 * the bundle, so a bad file sets nothing. Failures go through LogBundleInfoError, which puts the
 * path in quotes in the message; a missing file is not a failure.
 */
#include "Platform/Device/BundleInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>

#include "Platform/Device/FileLocations.h"
#include "Platform/Shell/ShellBundle.h"
#include "Runtime/Logging/LogAssert.h"

const char* const kBundleInfoFileName = "Info.json";

namespace
{
// Exactly 1 MiB is still accepted; the check is st_size greater than this value.
const long kBundleInfoMaximumSize = 1024 * 1024;

// A std::map, so a key repeated in the JSON keeps its last value, and keys reach SetInfo in sorted
// order.
typedef std::map<std::string, std::string> BundleInfoKeys;

// The text a value is kept as, or false (with why) when it has no text form.
bool BundleInfoValueText(const rapidjson::Value& value, std::string& text, std::string& why)
{
    if (value.IsString())
    {
        text.assign(value.GetString(), value.GetStringLength());
        return true;
    }
    if (value.IsBool())
    {
        text = value.GetBool() ? "true" : "false";
        return true;
    }
    // Checked before IsUint64, so any value that fits a signed 64-bit integer prints with its
    // sign. The unsigned branch only catches values above the signed range.
    if (value.IsInt64())
    {
        text = std::to_string(value.GetInt64());
        return true;
    }
    if (value.IsUint64())
    {
        text = std::to_string(value.GetUint64());
        return true;
    }
    if (value.IsDouble())
    {
        char number[64];
        // Seventeen significant digits keep the double exact. 1.5 gives "1.5", but 0.1 gives
        // "0.10000000000000001".
        snprintf(number, sizeof(number), "%.17g", value.GetDouble());
        text = number;
        return true;
    }
    if (value.IsArray())
    {
        // Readers split lists at commas and blanks, so an item may hold none.
        text.clear();
        for (rapidjson::SizeType i = 0; i < value.Size(); i++)
        {
            const rapidjson::Value& item = value[i];
            if (!item.IsString())
            {
                why = "a list may hold only strings";
                return false;
            }
            const std::string itemText(item.GetString(), item.GetStringLength());
            if (itemText.empty() || itemText.find_first_of(", \t\r\n") != std::string::npos || itemText.find('\0') != std::string::npos)
            {
                why = "a list item may not be empty or hold a comma or a blank";
                return false;
            }
            // Items are joined without spaces: ["a", "b"] gives "a,b".
            if (i != 0)
                text += ',';
            text += itemText;
        }
        return true;
    }
    // Only null and objects reach this point; every other JSON type returned above.
    why = value.IsNull() ? "null has no value" : "an object cannot be a value";
    return false;
}

bool ParseBundleInfoKeys(const std::string& content, BundleInfoKeys& keys, std::string& why)
{
    // The file is outside input: iterative, as a recursive parse of deep
    // nesting would overflow the stack, and its texts must be UTF-8.
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(content.data(), content.size());
    if (document.HasParseError())
    {
        why = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " + std::to_string(document.GetErrorOffset());
        return false;
    }
    if (!document.IsObject())
    {
        why = "the file must hold one JSON object";
        return false;
    }
    // Conversion stops at the first bad member, and why names that member's key.
    for (rapidjson::Value::ConstMemberIterator it = document.MemberBegin(); it != document.MemberEnd(); ++it)
    {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        std::string text;
        std::string valueWhy;
        if (!BundleInfoValueText(it->value, text, valueWhy))
        {
            why = "key \"" + key + "\": " + valueWhy;
            return false;
        }
        keys[key] = text;
    }
    return true;
}

void LogBundleInfoError(const char* path, const std::string& why)
{
    const std::string message = std::string("Could not read the bundle information \"") + path + "\": " + why;
    ErrorString(message.c_str());
}
}

std::string GetBundleInfoPath()
{
    // A null bundle path gives an empty path, which LoadBundleInfo treats as nothing to load.
    const char* bundle = GetBundlePath();
    if (bundle == nullptr)
        return std::string();
    std::string path(bundle);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + kBundleInfoFileName;
}

bool LoadBundleInfo(const char* path, ShellBundle& bundle)
{
    // A null or empty path counts as success with nothing set.
    if (path == nullptr || path[0] == '\0')
        return true;
    // The "e" flag opens the file close-on-exec.
    FILE* stream = fopen(path, "rbe");
    if (stream == nullptr)
    {
        // A file that does not exist is the normal case of a bundle without info, so it returns
        // true and logs nothing.
        if (errno == ENOENT)
            return true;
        LogBundleInfoError(path, strerror(errno));
        return false;
    }
    struct stat status;
    // fstat on the open stream checks the same file that will be read, and rejects directories and
    // devices.
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode))
    {
        fclose(stream);
        LogBundleInfoError(path, "not a regular file");
        return false;
    }
    if (status.st_size > kBundleInfoMaximumSize)
    {
        fclose(stream);
        LogBundleInfoError(path, "larger than 1 MiB");
        return false;
    }
    std::string content(size_t(status.st_size), '\0');
    // fread may return fewer bytes than st_size if the file shrank, so the string is cut to what
    // was actually read.
    const size_t read = fread(&content[0], 1, content.size(), stream);
    const bool failed = ferror(stream) != 0;
    fclose(stream);
    if (failed)
    {
        LogBundleInfoError(path, "read error");
        return false;
    }
    content.resize(read);

    // Parsing into a local map first makes the load all-or-nothing for the bundle.
    BundleInfoKeys keys;
    std::string why;
    if (!ParseBundleInfoKeys(content, keys, why))
    {
        LogBundleInfoError(path, why);
        return false;
    }
    // Keys already in the bundle but absent from the file are left as they were.
    for (BundleInfoKeys::const_iterator it = keys.begin(); it != keys.end(); ++it)
        bundle.SetInfo(it->first, it->second);
    return true;
}

bool LoadBundleInfo(const char* path)
{
    return LoadBundleInfo(path, ShellBundle::Main());
}
