/*
 * Gives fixed answers about this build's platform, and maps a system language number to a
 * two-letter code through a table indexed by that number.
 */
#include "PlatformIdentity.h"

#include <cstddef>

namespace
{
const int kRuntimePlatformNumber = 8;

// Indexed by the system language number the device reports.
const char* const kSystemLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
    "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
    "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
    "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
};
const int kSystemLanguageCodeCount = int(sizeof(kSystemLanguageCodes) / sizeof(kSystemLanguageCodes[0]));
}

int GetRuntimePlatform()
{
    return kRuntimePlatformNumber;
}

const char* GetPlatformName()
{
    return "iPhonePlayer";
}

int GetOperatingSystemFamily()
{
    return 0;
}

core::string SystemLanguageToCode(int systemLanguage)
{
    // Both bounds are checked before indexing, so -1 and 40 give the empty string while 10 gives
    // "en".
    if (systemLanguage < 0 || systemLanguage >= kSystemLanguageCodeCount)
        return core::string();
    return core::string(kSystemLanguageCodes[systemLanguage]);
}
