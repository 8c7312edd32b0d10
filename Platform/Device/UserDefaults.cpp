/*
 * Keeps a map of typed values in memory and mirrors it to a line-based text file. Every public
 * query and change first runs Load, which reads the file once. A file that fails any check leaves
 * the map empty and marks the store unreadable. Setters go through Store, which keeps a running
 * byte count against the size limit and marks the store dirty. Synchronize writes the whole map
 * into a temporary of its own, flushes it, and renames it over the file, first moving an
 * unreadable file aside.
 */
#include "Platform/Device/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Device/FileLocations.h"
#include "Platform/Shell/ShellBundle.h"

namespace
{
// The first line of every file; Load checks separately that a line feed follows it.
const char kUserDefaultsHeader[] = "mirux user defaults 1";
// Larger files are not ours to read.
const long kUserDefaultsMaxFileSize = long(256) << 20;

// Blanks and line breaks are escaped so a key never holds the blank that ends it and each entry
// stays on one line. The backslash itself is doubled so every escape reads back unambiguously. For
// example, the key a b is written a\sb.
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case ' ': out += "\\s"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Reverses Escape into out. It returns false on a backslash at the very end, or on one followed by
// anything but the five escape letters; Load then treats the whole file as not ours.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); i++)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        // A lone backslash at the end has nothing left to escape.
        if (++i == text.size())
            return false;
        switch (text[i])
        {
            case '\\': out += '\\'; break;
            case 's': out += ' '; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

// The bytes charged against the size limit: key and text bytes plus 16 per entry, so numbers and
// empty keys still count. Store and Remove both use this formula, which keeps m_Size equal to the
// sum they add and take away.
uint64_t EntrySize(const std::string& key, const UserDefaults::Value& value)
{
    return key.size() + value.text.size() + 16;
}

// Parses a line of the form: type letter, blank, escaped key, blank, value. The key ends at the
// first blank after index 2, since Escape never leaves a blank inside a key. Booleans and texts
// return at once; numbers fall through to the final check, which needs a non-empty field that was
// fully consumed without overflow. Example: in i runs five, strtoll stops at the f, so end is not
// the field's end and the line fails.
bool ParseLine(const std::string& line, std::string& key, UserDefaults::Value& value)
{
    if (line.size() < 3 || line[1] != ' ')
        return false;
    const size_t space = line.find(' ', 2);
    if (space == std::string::npos || !Unescape(line.substr(2, space - 2), key))
        return false;
    const std::string field = line.substr(space + 1);
    const char* start = field.c_str();
    char* end = nullptr;
    // Cleared so that an ERANGE left by an earlier call cannot fail this line.
    errno = 0;
    switch (line[0])
    {
        case 'i':
            value.type = UserDefaults::kInteger;
            value.integer = std::strtoll(start, &end, 10);
            break;
        case 'b':
            value.type = UserDefaults::kBool;
            if (field != "0" && field != "1")
                return false;
            value.integer = field == "1" ? 1 : 0;
            return true;
        case 'f':
        case 'd':
            // Floats and doubles are parsed alike into real; a float is narrowed only by whoever
            // reads it.
            value.type = line[0] == 'f' ? UserDefaults::kFloat : UserDefaults::kDouble;
            value.real = std::strtod(start, &end);
            // A subnormal value is reported as a range error although it
            // reads exactly what the writer wrote; only overflow is refused.
            if (errno == ERANGE && !std::isinf(value.real))
                errno = 0;
            break;
        case 's':
            value.type = UserDefaults::kString;
            return Unescape(field, value.text);
        default:
            return false;
    }
    // For integers, strtoll sets ERANGE when the number does not fit 64 bits, and this check then
    // refuses the line.
    return !field.empty() && end == start + field.size() && errno != ERANGE;
}

// Returns the type letter, a blank and the value; Synchronize splices the escaped key in after the
// first character. %.9g and %.17g print enough digits for a float and a double to read back to the
// same value.
std::string FormatValue(const UserDefaults::Value& value)
{
    char number[64];
    switch (value.type)
    {
        case UserDefaults::kInteger:
            std::snprintf(number, sizeof(number), "i %lld", (long long)value.integer);
            return number;
        case UserDefaults::kBool:
            return value.integer != 0 ? "b 1" : "b 0";
        case UserDefaults::kFloat:
            std::snprintf(number, sizeof(number), "f %.9g", value.real);
            return number;
        case UserDefaults::kDouble:
            std::snprintf(number, sizeof(number), "d %.17g", value.real);
            return number;
        case UserDefaults::kString:
            return "s " + Escape(value.text);
    }
    return std::string();
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried; any other
// failure, or a zero count, returns false.
bool WriteAll(int descriptor, const std::string& text)
{
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += size_t(count);
    }
    return true;
}

// The folders of the path, made as needed (mode 0700).
void MakeParentFolders(const std::string& path)
{
    // Starts at index 1 so a leading slash does not yield an empty name. Each prefix that ends
    // before a slash is created. Failures, such as a folder that already exists, are ignored here;
    // a real problem surfaces when the temporary file cannot be made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}
}

UserDefaults::UserDefaults(const std::string& path, uint64_t maxSize) : m_Path(path), m_MaxSize(maxSize)
{
}

std::string UserDefaults::StandardPath()
{
    const char* library = GetLibraryPath();
    if (library == nullptr)
        return std::string();
    std::string identifier = ShellBundle::Main().GetInfoString("CFBundleIdentifier");
    // An identifier is a file name here: no folders, nothing hidden.
    if (identifier.empty() || identifier.find('/') != std::string::npos || identifier[0] == '.')
        identifier = "application";
    return std::string(library) + "/Preferences/" + identifier + ".defaults";
}

UserDefaults& UserDefaults::Standard()
{
    // Made once with new and never deleted, so the store is never destroyed during static
    // destruction while other code may still use it.
    static UserDefaults* standard = new UserDefaults(StandardPath());
    return *standard;
}

void UserDefaults::Load()
{
    if (m_Loaded)
        return;
    // Marked before reading so a failed read is not retried: the load error and the empty map
    // stand for the life of the object.
    m_Loaded = true;
    if (m_Path.empty())
        return;
    FILE* file = std::fopen(m_Path.c_str(), "rb");
    if (file == nullptr)
    {
        // A missing file is an empty store, not an error.
        if (errno != ENOENT)
            m_LoadError = m_Path + ": " + std::strerror(errno);
        return;
    }
    std::string text;
    char chunk[65536];
    size_t count;
    // Reading stops once the text has passed the cap, so an oversized file is read to at most one
    // chunk past 256 MiB. The size check below then rejects it.
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && text.size() <= size_t(kUserDefaultsMaxFileSize))
        text.append(chunk, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);

    std::map<std::string, Value> values;
    uint64_t size = 0;
    // The text must fit the cap, begin with the header followed by a line feed, and end with a
    // line feed, so a file cut mid-line fails. Example: the header plus a single line feed leaves
    // position equal to the size, giving an empty but readable store.
    bool ours = !failed && text.size() <= size_t(kUserDefaultsMaxFileSize) && text.compare(0, sizeof(kUserDefaultsHeader) - 1, kUserDefaultsHeader) == 0
        && text.size() > sizeof(kUserDefaultsHeader) - 1 && text[sizeof(kUserDefaultsHeader) - 1] == '\n' && text.back() == '\n';
    size_t position = sizeof(kUserDefaultsHeader);
    while (ours && position < text.size())
    {
        // The text ends with a line feed, so a line feed is always found here.
        const size_t end = text.find('\n', position);
        std::string key;
        Value value;
        ours = ParseLine(text.substr(position, end - position), key, value);
        size += EntrySize(key, value);
        values[key] = value;
        position = end + 1;
    }
    if (!ours)
    {
        // The values stay unread and the map stays empty; Synchronize moves the file aside before
        // writing its own.
        m_Unreadable = true;
        m_LoadError = m_Path + " is not a user-defaults file of this application (or is cut short); its values are not read";
        return;
    }
    // Swapped in only after every line has parsed, so a bad file leaves no partial entries behind.
    m_Values.swap(values);
    m_Size = size;
}

const std::string& UserDefaults::GetLoadError()
{
    Load();
    return m_LoadError;
}

// Computes the size the store would have with this entry in place, taking the old entry's share
// out first. Example with the 64 MiB limit: a 40 MiB text under first fits, but a second one would
// bring the total to about 80 MiB. That second value is refused, and the map and size are left
// unchanged.
bool UserDefaults::Store(const std::string& key, const Value& value)
{
    Load();
    std::map<std::string, Value>::iterator found = m_Values.find(key);
    const uint64_t previous = found != m_Values.end() ? EntrySize(key, found->second) : 0;
    const uint64_t next = m_Size - previous + EntrySize(key, value);
    if (next > m_MaxSize)
        return false;
    m_Values[key] = value;
    m_Size = next;
    m_Dirty = true;
    return true;
}

bool UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    Value stored;
    stored.type = kInteger;
    stored.integer = value;
    return Store(key, stored);
}

bool UserDefaults::SetFloat(const std::string& key, float value)
{
    Value stored;
    stored.type = kFloat;
    // The float is widened to double in real; FormatValue writes it back with float precision.
    stored.real = value;
    return Store(key, stored);
}

bool UserDefaults::SetDouble(const std::string& key, double value)
{
    Value stored;
    stored.type = kDouble;
    stored.real = value;
    return Store(key, stored);
}

bool UserDefaults::SetBool(const std::string& key, bool value)
{
    Value stored;
    stored.type = kBool;
    stored.integer = value ? 1 : 0;
    return Store(key, stored);
}

bool UserDefaults::SetString(const std::string& key, const std::string& value)
{
    Value stored;
    stored.type = kString;
    stored.text = value;
    return Store(key, stored);
}

// The pointer points into the map; it stays valid until the key is removed or the store is
// destroyed. Setting the key again changes the value it points at.
const UserDefaults::Value* UserDefaults::Find(const std::string& key)
{
    Load();
    std::map<std::string, Value>::const_iterator found = m_Values.find(key);
    return found != m_Values.end() ? &found->second : nullptr;
}

void UserDefaults::Remove(const std::string& key)
{
    Load();
    std::map<std::string, Value>::iterator found = m_Values.find(key);
    if (found == m_Values.end())
        return;
    m_Size -= EntrySize(key, found->second);
    m_Values.erase(found);
    m_Dirty = true;
}

std::vector<std::string> UserDefaults::GetKeys()
{
    Load();
    std::vector<std::string> keys;
    for (const std::pair<const std::string, Value>& entry : m_Values)
        keys.push_back(entry.first);
    return keys;
}

bool UserDefaults::Synchronize(std::string& error)
{
    Load();
    error.clear();
    // When nothing changed since the last write or load, no file is touched, even when the path is
    // empty.
    if (!m_Dirty)
        return true;
    if (m_Path.empty())
    {
        error = "the user defaults have no file (no library folder)";
        return false;
    }
    // Parent folders are made first so that both the move aside and the temporary can be created
    // beside the file.
    MakeParentFolders(m_Path);
    if (m_Unreadable)
    {
        const std::string aside = m_Path + ".unreadable";
        // A file that is already gone is fine. Any other failure stops the write, so the
        // unreadable content is never written over.
        if (std::rename(m_Path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        {
            error = "cannot move the unreadable " + m_Path + " aside to " + aside + ": " + std::strerror(errno);
            return false;
        }
        // Cleared only after the move, so a failed move is attempted again on the next call.
        m_Unreadable = false;
    }

    std::string text = std::string(kUserDefaultsHeader) + "\n";
    for (const std::pair<const std::string, Value>& entry : m_Values)
    {
        const std::string formatted = FormatValue(entry.second);
        // Splices the escaped key after the type letter: value i 5 with key runs becomes the line
        // i runs 5.
        text += formatted.substr(0, 1) + " " + Escape(entry.first) + formatted.substr(1) + "\n";
    }
    // A temporary of this write's own: two players on one data folder never
    // write into each other's, and the last rename replaces the file whole.
    std::string temporary = m_Path + ".XXXXXX";
    // mkostemp replaces the six X with a unique name and creates that file exclusively. O_CLOEXEC
    // keeps the descriptor out of any program this process starts.
    const int descriptor = mkostemp(&temporary[0], O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "cannot write " + m_Path + " (through " + temporary + "): " + std::strerror(errno);
        return false;
    }
    // Sets the mode to 0600 regardless of the umask.
    fchmod(descriptor, 0600);
    const bool written = WriteAll(descriptor, text) && fsync(descriptor) == 0;
    // Saved before close can change errno, so a failed write or fsync is reported with its own
    // reason.
    const int writeError = errno;
    if (close(descriptor) != 0 || !written)
    {
        // When the write succeeded, the failure was the close, and errno holds its reason;
        // otherwise the saved reason of the write is used.
        error = "cannot write " + m_Path + " (through " + temporary + "): " + std::strerror(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
    // rename replaces the file in one step; on failure the previous file stays as it was and the
    // temporary is removed.
    if (std::rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        error = "cannot replace " + m_Path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    // Cleared only on success, so the next call tries a failed write again.
    m_Dirty = false;
    return true;
}
