// The boot configuration: settings the player reads at program entry, before
// anything else starts, from the text file "boot.config" of the Data folder
// merged with the command line.
//
// File: one setting per line, "key=value"; blanks around key and value and a
// carriage return before the newline are dropped; blank lines are skipped.
// A line without "=", with an empty key or with a zero byte is malformed: it
// is reported with its line number and ignored, the other lines still count. A later line of
// the same key replaces an earlier one. A file larger than 1 MiB is not read.
// Command line: "-key" followed by its values up to the next switch or an
// empty argument, as CommandLine.h reads switches ("-" alone and "-" then a
// digit are values); arguments before the first switch are ignored. A key of
// the command line replaces the file's.
//
// Threading: filled once on the main thread at program entry, read-only
// afterwards.
//
//   BootConfigData& config = GetBootConfig();
//   if (!config.ReadFile(argv + 1, argc - 1, "%s/%s/%s", bundle, "Data", "boot.config"))
//       BootConfigParser(config).ParseArguments(argv + 1, argc - 1);
//   const char* mode = config.GetValue("gfx-threading");   // null when absent
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Runtime/Containers/CoreString.h"

class BootConfigData
{
public:
    // Reads the file at the formatted path and merges the arguments after it;
    // false (nothing changed) when the file cannot be read.
    bool ReadFile(const char* const* args, int count, const char* pathFormat, ...);

    // Sets the key's values, replacing any it had.
    void Set(const core::string& key, const std::vector<core::string>& values);
    void Clear();

    bool HasKey(const char* key) const;
    // The key's value at index, or null.
    const char* GetValue(const char* key, size_t index = 0) const;
    size_t GetValueCount(const char* key) const;
    size_t GetKeyCount() const { return m_Entries.size(); }
    // The keys in the order they were first set; null past the count.
    const char* GetKey(size_t index) const { return index < m_Entries.size() ? m_Entries[index].first.c_str() : nullptr; }

private:
    typedef std::pair<core::string, std::vector<core::string> > Entry;
    const Entry* Find(const char* key) const;

    std::vector<Entry> m_Entries;
};

// Reads settings into a boot configuration.
class BootConfigParser
{
public:
    explicit BootConfigParser(BootConfigData& data) : m_Data(data) {}

    // "key=value" lines; sourceName names the text in the malformed-line warning.
    void ParseText(const char* text, size_t length, const char* sourceName);
    void ParseArguments(const char* const* args, int count);

private:
    BootConfigData& m_Data;
};

// The player's one boot configuration.
BootConfigData& GetBootConfig();
