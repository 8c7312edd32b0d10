/*
 * Keeps the script preferences in a UserDefaults store with no cache in between. Every call maps
 * its key through StoredKey, gets the store through Store, then reads, writes or removes entries
 * there. Store returns the store installed by SetPlayerPrefsStore, or else the standard one. It
 * logs the standard store's load error the first time that store is used. Reads return the
 * caller's default when the entry is missing or holds another kind.
 */
#include "Runtime/Misc/PlayerPrefs.h"

#include <string>

#include "Platform/Device/UserDefaults.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
UserDefaults* s_Store = nullptr;

UserDefaults& Store()
{
    if (s_Store != nullptr)
        return *s_Store;
    UserDefaults& standard = UserDefaults::Standard();
    // An unreadable file is reported once, when the preferences first need it.
    static bool reported = false;
    if (!reported)
    {
        // The flag is set before the check, so a store that loaded without error is not checked
        // again either.
        reported = true;
        if (!standard.GetLoadError().empty())
            ErrorString(("PlayerPrefs: " + standard.GetLoadError()).c_str());
    }
    return standard;
}

std::string StoredKey(const core::string& key)
{
    // The copy is built from pointer and size, and every "@" then becomes "_", so "player@1" is
    // stored as "player_1".
    std::string stored(key.c_str(), key.size());
    for (char& c : stored)
    {
        if (c == '@')
            c = '_';
    }
    return stored;
}
}

void SetPlayerPrefsStore(UserDefaults* store)
{
    s_Store = store;
}

namespace PlayerPrefs
{
bool SetInt(const core::string& key, int value)
{
    return Store().SetInteger(StoredKey(key), value);
}

bool SetFloat(const core::string& key, float value)
{
    return Store().SetFloat(StoredKey(key), value);
}

bool SetString(const core::string& key, const core::string& value)
{
    return Store().SetString(StoredKey(key), std::string(value.c_str(), value.size()));
}

int GetInt(const core::string& key, int defaultValue)
{
    const UserDefaults::Value* value = Store().Find(StoredKey(key));
    if (value == nullptr || (value->type != UserDefaults::kInteger && value->type != UserDefaults::kBool))
        return defaultValue;
    // Only the low 32 bits are kept: (5 << 32) | 9 reads as 9.
    return int(int32_t(uint32_t(uint64_t(value->integer))));
}

float GetFloat(const core::string& key, float defaultValue)
{
    const UserDefaults::Value* value = Store().Find(StoredKey(key));
    if (value == nullptr || (value->type != UserDefaults::kFloat && value->type != UserDefaults::kDouble))
        return defaultValue;
    // A double narrows to float here: 0.25 stays exact, but values beyond float's precision are
    // rounded.
    return float(value->real);
}

core::string GetString(const core::string& key, const core::string& defaultValue)
{
    const UserDefaults::Value* value = Store().Find(StoredKey(key));
    if (value == nullptr || value->type != UserDefaults::kString)
        return defaultValue;
    return core::string(value->text.data(), value->text.size());
}

bool HasKey(const core::string& key)
{
    return Store().Find(StoredKey(key)) != nullptr;
}

void DeleteKey(const core::string& key)
{
    Store().Remove(StoredKey(key));
}

void DeleteAll()
{
    UserDefaults& store = Store();
    for (const std::string& key : store.GetKeys())
        store.Remove(key);
}

bool Sync()
{
    std::string error;
    // The store's own error text is appended unchanged, and the tests expect that text to name the
    // file.
    if (Store().Synchronize(error))
        return true;
    ErrorString(("PlayerPrefs: the preferences were not saved: " + error).c_str());
    return false;
}
}
