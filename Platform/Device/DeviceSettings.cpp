/*
 * Answers device questions: identifiers, host and kernel names, the model, the preferred language,
 * a generation code derived from the model, screen DPI, stylus and gamut support, and the fallback
 * font order. Each text answer is computed once under one shared mutex and kept as a strdup'ed
 * string; an empty answer is not kept, so it returns null and is computed again on the next call.
 * GetDeviceGeneration, GetScreenDPI and GetFallbackFontNames fetch the answer they build on before
 * taking the lock, since that getter takes the same mutex. The vendor identifier is read from a
 * file in the library folder, or else made from a salted SHA-256 of the machine id or from random
 * bytes, and then stored.
 */
#include "Platform/Device/DeviceSettings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "Platform/Device/FileLocations.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
const char kVendorIdentifierFileName[] = "VendorIdentifier";
// Keeps identifiers of other programs made from the same machine identifier
// unrelated to ours.
const char kVendorIdentifierSalt[] = "Mirux vendor identifier 1:";
// Eight, four, four, four and twelve hex digits, plus four dashes.
const size_t kUUIDTextLength = 36;

const char* const kDefaultFallbackFonts[16] = {
    "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo",
    ".Sukhumvit Set UI", "AppleGothic", "Noto Sans Yi", "Helvetica",
    "Helvetica Neue", "Arial Hebrew", "Kohinoor Devanagari", "Kohinoor Bangla",
    "Kohinoor Telugu", "Lao Sangam MN", "Geeza Pro", ".LastResort",
};
const char* const kKoreanFirstFonts[4] = { "Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC" };
const char* const kChineseFirstFonts[4] = { "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo" };

Mutex& DeviceSettingsMutex()
{
    // A function-local static, so the mutex exists before any getter runs, whatever the static
    // initialization order.
    static Mutex mutex;
    return mutex;
}

// A text answer computed once; strdup'ed and never freed.
struct CachedDeviceText
{
    const char* text;
};

CachedDeviceText s_VendorIdentifier;
CachedDeviceText s_DeviceUniqueIdentifier;
CachedDeviceText s_DeviceName;
CachedDeviceText s_SystemName;
CachedDeviceText s_SystemVersion;
CachedDeviceText s_DeviceModel;
CachedDeviceText s_PreferredLanguage;
int s_DeviceGeneration = 0;
float s_ScreenDPI = -1.0f;
// Sixteen names plus a null terminator.
const char* s_FallbackFonts[17];
bool s_FallbackFontsBuilt = false;

const char* CachedDeviceAnswer(CachedDeviceText& cache, std::string (*compute)())
{
    Mutex::AutoLock lock(DeviceSettingsMutex());
    // The compute function runs with the lock held, so two threads never compute the same answer
    // twice.
    if (cache.text == nullptr)
    {
        const std::string answer = compute();
        if (!answer.empty())
            cache.text = strdup(answer.c_str());
    }
    return cache.text;
}

// The captureless lambdas below convert to this function pointer. When uname fails, out stays
// empty and the answer is not cached.
bool ReadUnameField(std::string& out, const char* (*field)(const utsname&))
{
    utsname names;
    if (uname(&names) != 0)
        return false;
    out = field(names);
    return true;
}

std::string ComputeDeviceModel()
{
    std::string out;
    ReadUnameField(out, [](const utsname& n) -> const char* { return n.machine; });
    return out;
}

std::string ComputeSystemName()
{
    std::string out;
    ReadUnameField(out, [](const utsname& n) -> const char* { return n.sysname; });
    return out;
}

std::string ComputeSystemVersion()
{
    std::string out;
    ReadUnameField(out, [](const utsname& n) -> const char* { return n.release; });
    return out;
}

std::string ComputeDeviceName()
{
    char name[HOST_NAME_MAX + 1];
    if (gethostname(name, sizeof(name)) != 0)
        return std::string();
    // gethostname need not terminate a name that was cut short, so the last byte is forced to NUL.
    name[HOST_NAME_MAX] = '\0';
    return name;
}

std::string ComputePreferredLanguage()
{
    // $LANGUAGE is a preference list ("de_DE:en"); the others hold one locale.
    const char* language = getenv("LANGUAGE");
    if (language != nullptr && language[0] != '\0')
    {
        // Only the first entry is used: "de_DE:en" gives "de_DE", then "de-DE".
        const char* end = strchr(language, ':');
        const std::string first(language, end != nullptr ? size_t(end - language) : strlen(language));
        const std::string tag = LanguageTagFromLocale(first.c_str());
        if (!tag.empty())
            return tag;
    }
    // The first of these that is set decides, even if it maps to an empty tag such as for "C".
    // Later variables are then not consulted.
    const char* const variables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    for (const char* variable : variables)
    {
        const char* value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return LanguageTagFromLocale(value);
    }
    return std::string();
}

bool IsUUIDText(const std::string& text)
{
    if (text.size() != kUUIDTextLength)
        return false;
    for (size_t i = 0; i < text.size(); i++)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Dashes must sit at indexes 8, 13, 18 and 23, and hex digits of either case everywhere
        // else.
        if (dash ? text[i] != '-' : !isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::string UUIDTextFromBytes(unsigned char bytes[16])
{
    // Version 8 (made by us), RFC 4122 variant.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[kUUIDTextLength + 1];
    snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
        bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
        bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// The machine identifier's text, trimmed; empty when the machine has none.
std::string ReadMachineIdentifier()
{
    const char* const files[] = { "/etc/machine-id", "/var/lib/dbus/machine-id" };
    for (const char* file : files)
    {
        FILE* stream = fopen(file, "re");
        if (stream == nullptr)
            continue;
        // Only the first line is read, at most 127 characters; trailing whitespace, including the
        // newline, is removed.
        char line[128];
        const bool read = fgets(line, sizeof(line), stream) != nullptr;
        fclose(stream);
        if (!read)
            continue;
        std::string text(line);
        while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (!text.empty())
            return text;
    }
    return std::string();
}

// 16 bytes that stand for this machine without revealing its identifier: a
// SHA-256 of it, or random bytes when there is none.
bool MakeVendorIdentifierBytes(unsigned char bytes[16])
{
    const std::string machine = ReadMachineIdentifier();
    if (!machine.empty())
    {
        // The salt goes before the machine id, and the first 16 bytes of the digest are used. The
        // same machine therefore gives the same bytes on every run.
        const std::string input = std::string(kVendorIdentifierSalt) + machine;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (EVP_Digest(input.data(), input.size(), digest, &digestLength, EVP_sha256(), nullptr) == 1 && digestLength >= 16)
        {
            memcpy(bytes, digest, 16);
            return true;
        }
    }
    size_t filled = 0;
    // getrandom may fill fewer bytes than asked for or be interrupted, so the loop keeps going
    // until all 16 are set. Any other error gives up.
    while (filled < 16)
    {
        const ssize_t got = getrandom(bytes + filled, 16 - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += size_t(got);
    }
    return true;
}

std::string ReadStoredVendorIdentifier(const std::string& path)
{
    FILE* stream = fopen(path.c_str(), "re");
    if (stream == nullptr)
        return std::string();
    // Large enough for the 36 characters, the newline and the terminator. A stored text that is
    // not a well-formed identifier is ignored, which makes a new one be made.
    char line[64];
    const bool read = fgets(line, sizeof(line), stream) != nullptr;
    fclose(stream);
    if (!read)
        return std::string();
    std::string text(line);
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return IsUUIDText(text) ? text : std::string();
}

// Temporary file then rename, mode 0600, so a reader never sees half a file.
// The temporary is a new file of a unique name: a left-over or planted file
// of a fixed name would keep its own mode and owner through the rename.
void StoreVendorIdentifier(const std::string& path, const std::string& identifier)
{
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the XXXXXX with a unique suffix and creates the file exclusively.
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return;
    const std::string content = identifier + "\n";
    // The write must complete in one call, and fsync runs before the rename, so the renamed file
    // holds the whole line.
    const bool written = fchmod(fd, 0600) == 0 && write(fd, content.data(), content.size()) == ssize_t(content.size()) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // Failure is silent: the temporary is removed and nothing is stored, but the caller still
    // returns the identifier.
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0)
        unlink(temporary.c_str());
}

std::string ComputeVendorIdentifier()
{
    const char* library = GetLibraryPath();
    const std::string path = library != nullptr ? std::string(library) + "/" + kVendorIdentifierFileName : std::string();
    // A stored identifier wins over a newly made one, so random bytes made once stay the same on
    // later runs.
    if (!path.empty())
    {
        const std::string stored = ReadStoredVendorIdentifier(path);
        if (!stored.empty())
            return stored;
    }
    unsigned char bytes[16];
    if (!MakeVendorIdentifierBytes(bytes))
        return std::string();
    const std::string identifier = UUIDTextFromBytes(bytes);
    if (!path.empty())
        StoreVendorIdentifier(path, identifier);
    return identifier;
}

std::string ComputeDeviceUniqueIdentifier()
{
    // Returns the vendor identifier's text, so both getters give the same value.
    const char* vendor = GetVendorIdentifier();
    return vendor != nullptr ? vendor : std::string();
}

bool ModelStartsWith(const char* model, const char* prefix)
{
    return strncmp(model, prefix, strlen(prefix)) == 0;
}

// The number after the comma, 0 when it is not a number.
int ModelNumberAfterComma(const char* model)
{
    const char* comma = strchr(model, ',');
    if (comma == nullptr)
        return 0;
    long value = 0;
    // Reads only the digits right after the comma. "x,11" gives 11, "x,a" gives 0, and the value
    // stops at INT_MAX instead of overflowing.
    for (const char* c = comma + 1; *c >= '0' && *c <= '9'; ++c)
    {
        value = value * 10 + (*c - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return int(value);
}

int FallbackGenerationForModel(const char* model)
{
    // Models not matched in DeviceGenerationFromModel still get one of three fallback codes by
    // prefix, or 0 otherwise.
    if (ModelStartsWith(model, "iPhone"))
        return 10001;
    if (ModelStartsWith(model, "iPad"))
        return 10002;
    if (ModelStartsWith(model, "iPod"))
        return 10003;
    return 0;
}
}

const char* GetAdvertisingIdentifier()
{
    // Always null here, and tracking is always reported off.
    return nullptr;
}

bool IsAdvertisingTrackingEnabled()
{
    return false;
}

const char* GetVendorIdentifier()
{
    return CachedDeviceAnswer(s_VendorIdentifier, ComputeVendorIdentifier);
}

const char* GetDeviceUniqueIdentifier()
{
    return CachedDeviceAnswer(s_DeviceUniqueIdentifier, ComputeDeviceUniqueIdentifier);
}

const char* GetDeviceName()
{
    return CachedDeviceAnswer(s_DeviceName, ComputeDeviceName);
}

const char* GetSystemName()
{
    return CachedDeviceAnswer(s_SystemName, ComputeSystemName);
}

const char* GetSystemVersion()
{
    return CachedDeviceAnswer(s_SystemVersion, ComputeSystemVersion);
}

const char* GetDeviceModel()
{
    return CachedDeviceAnswer(s_DeviceModel, ComputeDeviceModel);
}

const char* GetPreferredLanguage()
{
    return CachedDeviceAnswer(s_PreferredLanguage, ComputePreferredLanguage);
}

int GetDeviceGeneration()
{
    // Fetched before locking, since GetDeviceModel takes the same mutex.
    const char* model = GetDeviceModel();
    Mutex::AutoLock lock(DeviceSettingsMutex());
    // Zero means not computed yet, so a model that maps to 0 is worked out again on each call.
    if (s_DeviceGeneration == 0)
        s_DeviceGeneration = DeviceGenerationFromModel(model);
    return s_DeviceGeneration;
}

float GetScreenDPI()
{
    const int generation = GetDeviceGeneration();
    Mutex::AutoLock lock(DeviceSettingsMutex());
    // Negative means not computed. An unknown generation gives 0.0, which is then cached.
    if (s_ScreenDPI < 0.0f)
        s_ScreenDPI = ScreenDPIForGeneration(generation);
    return s_ScreenDPI;
}

bool DeviceSupportsStylus()
{
    return GenerationSupportsStylus(GetDeviceGeneration());
}

bool DeviceSupportsGamut3()
{
    // Version "10.0" or later is required; see SystemVersionAtLeast for the comparison.
    return GenerationSupportsGamut3(GetDeviceGeneration(), SystemVersionAtLeast(GetSystemVersion(), "10.0"));
}

const char* const* GetFallbackFontNames()
{
    // Fetched before locking, since GetPreferredLanguage takes the same mutex.
    const char* language = GetPreferredLanguage();
    Mutex::AutoLock lock(DeviceSettingsMutex());
    if (!s_FallbackFontsBuilt)
    {
        OrderFallbackFontNames(language, s_FallbackFonts);
        s_FallbackFontsBuilt = true;
    }
    return s_FallbackFonts;
}

// Tests are done in order, and prefixes with a shared number split on n. In the branch that checks
// n <= 3 and then n <= 6, n = 5 returns 20. A model in one of the last three prefix groups whose n
// matches no case falls through to FallbackGenerationForModel.
int DeviceGenerationFromModel(const char* model)
{
    if (model == nullptr)
        return 0;
    const int n = ModelNumberAfterComma(model);
    if (strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (ModelStartsWith(model, "iPhone3,"))
        return 8;
    if (ModelStartsWith(model, "iPhone4,"))
        return 11;
    if (ModelStartsWith(model, "iPhone5,"))
        return n <= 2 ? 13 : 17;
    if (ModelStartsWith(model, "iPhone6,"))
        return 18;
    if (ModelStartsWith(model, "iPhone7,2"))
        return 21;
    if (ModelStartsWith(model, "iPhone7,1"))
        return 22;
    if (ModelStartsWith(model, "iPhone8,1"))
        return 25;
    if (ModelStartsWith(model, "iPhone8,2"))
        return 26;
    if (ModelStartsWith(model, "iPhone8,4"))
        return 29;
    if (ModelStartsWith(model, "iPhone9,1") || ModelStartsWith(model, "iPhone9,3"))
        return 31;
    if (ModelStartsWith(model, "iPhone9,2") || ModelStartsWith(model, "iPhone9,4"))
        return 32;
    if (strcmp(model, "iPod4,1") == 0)
        return 9;
    if (ModelStartsWith(model, "iPod5,"))
        return 14;
    if (ModelStartsWith(model, "iPod7,"))
        return 33;
    if (ModelStartsWith(model, "iPad2,"))
        return n <= 4 ? 10 : 15;
    if (ModelStartsWith(model, "iPad3,"))
        return n <= 3 ? 12 : 16;
    if (ModelStartsWith(model, "iPad4,"))
        return n <= 3 ? 19 : (n <= 6 ? 20 : 23);
    if (ModelStartsWith(model, "iPad5,"))
    {
        if (n == 1 || n == 2)
            return 28;
        if (n >= 3)
            return 24;
    }
    else if (ModelStartsWith(model, "iPad6,"))
    {
        if (n == 7 || n == 8)
            return 27;
        if (n == 3 || n == 4)
            return 30;
        if (n == 11 || n == 12)
            return 34;
    }
    else if (ModelStartsWith(model, "iPad7,"))
    {
        if (n == 1 || n == 2)
            return 35;
        if (n == 3 || n == 4)
            return 36;
    }
    return FallbackGenerationForModel(model);
}

// A generation not listed here, including 0, gives 0.0.
float ScreenDPIForGeneration(int generation)
{
    switch (generation)
    {
        case 3: case 15:
            return 163.0f;
        case 10:
            return 132.0f;
        case 12: case 16: case 19: case 24: case 27: case 30: case 34: case 35: case 36: case 10002:
            return 264.0f;
        case 22: case 26: case 32:
            return 401.0f;
        case 8: case 9: case 11: case 13: case 14: case 17: case 18: case 20: case 21: case 23:
        case 25: case 28: case 29: case 31: case 33: case 10001: case 10003:
            return 326.0f;
        default:
            return 0.0f;
    }
}

bool GenerationSupportsStylus(int generation)
{
    return generation == 27 || generation == 30 || generation == 35 || generation == 36;
}

bool GenerationSupportsGamut3(int generation, bool systemAtLeast10_0)
{
    if (!systemAtLeast10_0)
        return false;
    return generation == 30 || generation == 31 || generation == 32 || generation == 35 || generation == 36;
}

// Each four-name list holds the same names as the first four defaults, in another order, so
// overwriting slots 0 to 3 neither drops nor repeats a name. A null language, or one starting with
// anything other than "ko" or "zh", keeps the defaults.
void OrderFallbackFontNames(const char* language, const char* out[17])
{
    for (int i = 0; i < 16; i++)
        out[i] = kDefaultFallbackFonts[i];
    out[16] = nullptr;
    if (language == nullptr)
        return;
    const char* const* first = nullptr;
    if (strncmp(language, "ko", 2) == 0)
        first = kKoreanFirstFonts;
    else if (strncmp(language, "zh", 2) == 0)
        first = kChineseFirstFonts;
    if (first != nullptr)
    {
        for (int i = 0; i < 4; i++)
            out[i] = first[i];
    }
}

// Digit runs compare as numbers and other characters compare byte by byte. A null argument counts
// as "". For example, "9.3" against "10.0" is false (a run of 1 digit against 2), and "10.0.1"
// against "10.0" is true. "10" against "10.0" is false, and equal strings give true.
bool SystemVersionAtLeast(const char* version, const char* threshold)
{
    const char* a = version != nullptr ? version : "";
    const char* b = threshold != nullptr ? threshold : "";
    while (*a != '\0' && *b != '\0')
    {
        if (isdigit(static_cast<unsigned char>(*a)) && isdigit(static_cast<unsigned char>(*b)))
        {
            // Compare digit runs as numbers of any length: skip leading
            // zeros, then the longer run is larger, else the first digit
            // that differs decides.
            while (*a == '0')
                ++a;
            while (*b == '0')
                ++b;
            const char* runA = a;
            const char* runB = b;
            while (isdigit(static_cast<unsigned char>(*a)))
                ++a;
            while (isdigit(static_cast<unsigned char>(*b)))
                ++b;
            const size_t lengthA = size_t(a - runA);
            const size_t lengthB = size_t(b - runB);
            if (lengthA != lengthB)
                return lengthA > lengthB;
            const int order = strncmp(runA, runB, lengthA);
            if (order != 0)
                return order > 0;
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) > static_cast<unsigned char>(*b);
        ++a;
        ++b;
    }
    // Equal so far: the one with text left is the larger.
    return *b == '\0';
}

std::string LanguageTagFromLocale(const char* locale)
{
    if (locale == nullptr)
        return std::string();
    std::string tag;
    // The tag stops at the codeset or modifier, and '_' becomes '-'. "en_US.UTF-8" gives "en-US",
    // and "C.UTF-8" gives "C", which is then rejected.
    for (const char* c = locale; *c != '\0' && *c != '.' && *c != '@'; ++c)
        tag += *c == '_' ? '-' : *c;
    if (tag == "C" || tag == "POSIX")
        return std::string();
    return tag;
}
