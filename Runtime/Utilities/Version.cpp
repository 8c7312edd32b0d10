/*
 * Parses version texts of the form major.minor.revision, a release letter and a patch number into
 * a MiruxVersion, orders two versions, and keeps the engine's own version. ParseVersion reads
 * fields left to right through ParseVersionNumber. On the first unexpected character it logs an
 * error and returns with the remaining fields still 0. The engine's text is parsed once into a
 * function-local static by GetEngineVersion, which a namespace-scope reference also calls during
 * static initialisation.
 */
#include "Runtime/Utilities/Version.h"

#include <climits>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const char kMiruxVersionText[] = "2017.2.0f3";

void ReportVersionError(const char* expected, char got)
{
    const core::string message = FormatString("Invalid version provided - %s or end of string expected, got %c", expected, got);
    ErrorString(message.c_str());
}

// A number at the end of the text is 0. Overlong digit runs saturate rather
// than wrap, so a hostile text cannot produce a negative field.
bool ParseVersionNumber(const char*& p, int32_t& out)
{
    // Reaching the end here is not an error, which is how "5." reads as 5, 0, 0.
    if (*p == '\0')
    {
        out = 0;
        return true;
    }
    if (*p < '0' || *p > '9')
    {
        ReportVersionError("number digit(0 - 9)", *p);
        return false;
    }
    int64_t value = 0;
    // Stops at the first non-digit without consuming it, so the caller sees the separator or
    // letter next.
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // Clamped after each digit, so the 64-bit sum stays at most INT32_MAX * 10 + 9 and cannot
        // overflow.
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    out = int32_t(value);
    return true;
}

MiruxVersion ParseEngineVersionText()
{
    MiruxVersion version;
    ParseVersion(version, kMiruxVersionText);
    return version;
}

// Parses the engine's record before main, as the documented contract says;
// GetEngineVersion itself is safe from any earlier static constructor too.
[[maybe_unused]] const MiruxVersion& s_EngineVersionAtStartup = GetEngineVersion();
}

MiruxVersion& ParseVersion(MiruxVersion& version, const char* text)
{
    // Resets every field, so a reused record keeps nothing from an earlier parse.
    version = MiruxVersion();
    const char* p = text != nullptr ? text : "";

    if (!ParseVersionNumber(p, version.major))
        return version;

    int32_t* const dottedFields[] = { &version.minor, &version.revision };
    for (int32_t* field : dottedFields)
    {
        if (*p == '\0')
            continue;
        if (*p != '.')
        {
            ReportVersionError("separator (.)", *p);
            return version;
        }
        ++p;
        if (!ParseVersionNumber(p, *field))
            return version;
    }

    // Lowercases A to Z so that "F1" and "X" are accepted; the error message still shows the
    // character as written.
    const char letter = (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    switch (letter)
    {
        case '\0': version.releaseType = kReleaseTypeFinal; break;
        case 'a': version.releaseType = kReleaseTypeAlpha; ++p; break;
        case 'b': version.releaseType = kReleaseTypeBeta; ++p; break;
        case 'f': version.releaseType = kReleaseTypeFinal; ++p; break;
        case 'p': version.releaseType = kReleaseTypePatch; ++p; break;
        // Neither advances nor reads a patch, so "5.0.0x7" keeps patch 0.
        case 'x':
            version.releaseType = kReleaseTypeExperimental;
            return version;
        default:
            ReportVersionError("release type(a|b|f|p|x)", *p);
            return version;
    }

    // Its result is not needed: on a bad character the error is already logged and patch stays 0;
    // text after the patch digits is ignored, as in "f3-extra".
    ParseVersionNumber(p, version.patch);
    return version;
}

bool VersionLess(const MiruxVersion& a, const MiruxVersion& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.revision != b.revision)
        return a.revision < b.revision;
    if (a.releaseType != b.releaseType)
        return a.releaseType < b.releaseType;
    return a.patch < b.patch;
}

const char* GetMiruxVersion()
{
    return kMiruxVersionText;
}

const char* GetEngineVersionString()
{
    return "2017.2.0f3 (46dda1414e51)";
}

const MiruxVersion& GetEngineVersion()
{
    // Initialised on the first call, so a static constructor elsewhere that calls this gets the
    // parsed record whatever the order of initialisation.
    static const MiruxVersion s_EngineVersion = ParseEngineVersionText();
    return s_EngineVersion;
}
