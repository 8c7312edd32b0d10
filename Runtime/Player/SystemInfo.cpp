/*
 * Answers the platform queries declared in SystemInfo.h through the device layer. Two functions
 * with no state turn version text and language codes into numbers. The OS version, iPhone flag and
 * system language are computed on first request and kept in relaxed atomics, where 0 or -1 means
 * "not yet known". The launch storyboard name is read once under static initialization, and the
 * idle timer is a plain atomic flag. The remaining answers are constants or are read again on
 * every call.
 */
#include "Runtime/Player/SystemInfo.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/utsname.h>

#include "Platform/Device/DeviceSettings.h"
#include "Platform/Shell/ShellBundle.h"
#include "Runtime/Player/AdvertisingIdProvider.h"

namespace
{
struct LanguagePrefix
{
    const char* code;
    int language;
};

// Compared over their own length before the two-letter codes.
const LanguagePrefix kLanguagePrefixes[] = {
    { "zh-Hans", 40 }, { "zh-Hant", 41 }, { "zh-HK", 41 }, { "zh-TW", 41 },
};

// Several codes share a number, such as "he" and "iw", "id" and "in", and "no" and "nb".
const LanguagePrefix kTwoLetterLanguages[] = {
    { "af", 0 }, { "ar", 1 }, { "eu", 2 }, { "be", 3 }, { "bg", 4 }, { "ca", 5 }, { "zh", 6 }, { "hr", 31 }, { "cs", 7 },
    { "da", 8 }, { "nl", 9 }, { "en", 10 }, { "et", 11 }, { "fo", 12 }, { "fi", 13 }, { "fr", 14 }, { "de", 15 }, { "el", 16 },
    { "he", 17 }, { "iw", 17 }, { "hu", 18 }, { "is", 19 }, { "id", 20 }, { "in", 20 }, { "it", 21 }, { "ja", 22 }, { "ko", 23 },
    { "lv", 24 }, { "lt", 25 }, { "no", 26 }, { "nb", 26 }, { "pl", 27 }, { "pt", 28 }, { "ro", 29 }, { "ru", 30 }, { "sr", 31 },
    { "sk", 32 }, { "sl", 33 }, { "es", 34 }, { "sv", 35 }, { "th", 36 }, { "tr", 37 }, { "uk", 38 }, { "vi", 39 },
};

// 0 means not yet read, so a version text that yields 0 is parsed again on every call.
std::atomic<int> s_OSVersion(0);
std::atomic<int> s_SystemLanguage(-1);
std::atomic<int> s_IsIPhone(-1);
std::atomic<bool> s_IdleTimerEnabled(true);
}

int OSVersionFromText(const char* version)
{
    if (version == nullptr)
        return 0;
    int major = 0;
    int minor = 0;
    int patch = 0;
    // sscanf stops at the first part it cannot read, and unread parts stay 0. For example,
    // "6.1.12-amd64" gives 6·10000+1·100+12 = 60112, "11.2" gives 110200, and "linux" reads
    // nothing and gives 0.
    if (std::sscanf(version, "%d.%d.%d\n", &major, &minor, &patch) < 1)
        return 0;
    return major * 10000 + minor * 100 + patch;
}

int SystemLanguageFromCode(const char* code)
{
    if (code == nullptr)
        return kSystemLanguageUnknown;
    for (const LanguagePrefix& prefix : kLanguagePrefixes)
    {
        // Compares over the whole prefix length and runs before the two-letter table. So
        // "zh-Hant-TW" gives 41, where the two-letter "zh" would have given 6.
        if (std::strncmp(code, prefix.code, std::strlen(prefix.code)) == 0)
            return prefix.language;
    }
    for (const LanguagePrefix& language : kTwoLetterLanguages)
    {
        // Compares only the first two characters, so "pt-BR" gives 28. A one-letter code such as
        // "z" fails because the comparison reaches its terminator, and it falls through to
        // unknown.
        if (std::strncmp(code, language.code, 2) == 0)
            return language.language;
    }
    return kSystemLanguageUnknown;
}

core::string GetOperatingSystemName()
{
    const char* name = GetSystemName();
    const char* version = GetSystemVersion();
    // A null name or version becomes empty, so the result always contains the separating space.
    return core::string(name != nullptr ? name : "") + " " + (version != nullptr ? version : "");
}

int GetOSVersion()
{
    // Relaxed ordering is enough because each thread computes the same value. Threads that race
    // may each compute it once.
    int version = s_OSVersion.load(std::memory_order_relaxed);
    if (version == 0)
    {
        version = OSVersionFromText(GetSystemVersion());
        s_OSVersion.store(version, std::memory_order_relaxed);
    }
    return version;
}

bool IsIPhone()
{
    int cached = s_IsIPhone.load(std::memory_order_relaxed);
    if (cached < 0)
    {
        const char* model = GetDeviceModel();
        // A case-sensitive comparison of the model's first six characters; a null model counts as
        // not an iPhone.
        cached = model != nullptr && std::strncmp(model, "iPhone", 6) == 0 ? 1 : 0;
        s_IsIPhone.store(cached, std::memory_order_relaxed);
    }
    return cached == 1;
}

core::string GetProcessorArchitectureName()
{
    struct utsname names;
    // A failing uname or an empty machine field both give "UNKNOWN", so the result is never empty.
    if (uname(&names) != 0 || names.machine[0] == '\0')
        return core::string("UNKNOWN");
    return core::string(names.machine);
}

int QueryDeviceValueZero()
{
    return 0;
}

bool QueryDeviceCapabilityTrue()
{
    return true;
}

bool GetAdvertisingIdentifierInfo(AdvertisingIdProvider& provider)
{
    const char* identifier = GetAdvertisingIdentifier();
    provider.advertisingId = identifier != nullptr ? identifier : "";
    provider.trackingEnabled = IsAdvertisingTrackingEnabled();
    return true;
}

int GetSystemLanguage()
{
    int language = s_SystemLanguage.load(std::memory_order_relaxed);
    if (language < 0)
    {
        language = SystemLanguageFromCode(GetPreferredLanguage());
        s_SystemLanguage.store(language, std::memory_order_relaxed);
    }
    return language;
}

const char* GetLaunchStoryboardName()
{
    // Read on the main thread at first use, as the splash screen does.
    static const std::string* name = []() -> const std::string* {
        const std::string value = ShellBundle::Main().GetInfoString("UILaunchStoryboardName");
        return value.empty() ? nullptr : new std::string(value);
    }();
    return name != nullptr ? name->c_str() : nullptr;
}

const void* GetEmbeddedProvisioningProfile()
{
    return nullptr;
}

bool IsIdleTimerEnabled()
{
    return s_IdleTimerEnabled.load(std::memory_order_relaxed);
}

void SetIdleTimerEnabled(bool enabled)
{
    s_IdleTimerEnabled.store(enabled, std::memory_order_relaxed);
}

// The arguments are ignored and the result is true.
bool SetFileBackupFlags(const char*, uint32_t, uint32_t)
{
    return true;
}
