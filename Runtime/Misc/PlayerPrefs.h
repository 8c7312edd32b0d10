// The engine's preferences: the scripts' PlayerPrefs, and engine values kept
// between runs, stored in the application's user defaults
// (Platform/Device/UserDefaults.h) with no cache of their own. A key is
// stored with every "@" replaced by "_", so keys that differ only there name
// one entry. Integers are stored as integers, floats as floats, text as text;
// reads are strict: GetInt takes integers and booleans (a 64-bit integer
// gives its low 32 bits), GetFloat floats and doubles, GetString text; any
// other kind, or no entry, gives the caller's default.
//
// Writes answer whether the store kept the value; Sync writes the store to
// its file and logs an error naming the file and the system's reason when
// that fails (the previous file stays whole).
//
// Threading: main thread only.
//
//   PlayerPrefs::SetInt("runs", PlayerPrefs::GetInt("runs", 0) + 1);
//   PlayerPrefs::Sync();
#pragma once

#include "Runtime/Containers/CoreString.h"

class UserDefaults;

namespace PlayerPrefs
{
    bool SetInt(const core::string& key, int value);
    bool SetFloat(const core::string& key, float value);
    bool SetString(const core::string& key, const core::string& value);
    int GetInt(const core::string& key, int defaultValue);
    float GetFloat(const core::string& key, float defaultValue);
    core::string GetString(const core::string& key, const core::string& defaultValue);
    bool HasKey(const core::string& key);
    void DeleteKey(const core::string& key);
    // Every entry of the store, those other code stored included.
    void DeleteAll();
    bool Sync();
}

// The store the preferences use; null goes back to the application's standard one.
void SetPlayerPrefsStore(UserDefaults* store);
