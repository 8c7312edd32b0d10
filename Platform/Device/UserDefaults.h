// The application's user defaults: typed values (integers, floats, doubles,
// booleans, text) by key, kept in one file of our own and written
// atomically (a temporary file of its own beside it, mode 0600, flushed,
// then renamed over it), so a failed write leaves the previous file whole
// and two writers of one file never write into the same temporary. The standard
// store is "<library>/Preferences/<bundle identifier>.defaults" (the
// library folder of FileLocations.h; the identifier "CFBundleIdentifier"
// of the bundle, "application" without one).
//
// The file: the line "mirux user defaults 1", then one line per entry,
// "<type> <key> <value>" with type i (64-bit integer), f (float), d
// (double), b (boolean 0 or 1) or s (text); key and text escape "\", blank,
// tab, line feed and carriage return as "\\", "\s", "\t", "\n", "\r". A file
// that is not ours, or is cut short, is not read: its entries are not
// guessed at; the error names the file, and the next write first moves it
// aside to "<file>.unreadable", so nothing in it is lost.
//
// Limits: the entries of one store hold at most 64 MiB of keys and values; a
// value that would pass it is refused.
//
// Threading: main thread only (as the user defaults of the device).
//
//   UserDefaults& defaults = UserDefaults::Standard();
//   defaults.SetInteger("runs", 1);
//   std::string error;
//   if (!defaults.Synchronize(error)) ...
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class UserDefaults
{
public:
    enum ValueType
    {
        kInteger,
        kFloat,
        kDouble,
        kBool,
        kString,
    };

    struct Value
    {
        ValueType type = kInteger;
        int64_t integer = 0;
        double real = 0.0;
        std::string text;
    };

    // `maxSize` bounds the bytes of keys and values; a store for a small
    // device area passes a lower bound than the standard 64 MiB.
    explicit UserDefaults(const std::string& path, uint64_t maxSize = uint64_t(64) << 20);

    // The application's store, read on first use.
    static UserDefaults& Standard();
    // Where the standard store lives; empty without a library folder.
    static std::string StandardPath();

    const std::string& GetPath() const { return m_Path; }

    // False when the store refuses the value (its size limit).
    bool SetInteger(const std::string& key, int64_t value);
    bool SetFloat(const std::string& key, float value);
    bool SetDouble(const std::string& key, double value);
    bool SetBool(const std::string& key, bool value);
    bool SetString(const std::string& key, const std::string& value);

    // Null when the key holds nothing.
    const Value* Find(const std::string& key);
    void Remove(const std::string& key);
    // In the store's order (by key bytes).
    std::vector<std::string> GetKeys();

    // Writes the entries out when they changed since the last write; false
    // with an error naming the file and the system's reason otherwise, the
    // previous file left as it was.
    bool Synchronize(std::string& error);

    // The error of reading the file, empty when it read (or did not exist).
    const std::string& GetLoadError();

private:
    void Load();
    bool Store(const std::string& key, const Value& value);

    std::string m_Path;
    std::map<std::string, Value> m_Values;
    uint64_t m_Size = 0;
    uint64_t m_MaxSize;
    bool m_Loaded = false;
    bool m_Dirty = false;
    bool m_Unreadable = false;
    std::string m_LoadError;
};
