/*
 * Tests for the device queries, in two groups. The rule functions (model to generation and
 * density, stylus and wide colour, version comparison, font order, locale to tag) are fed fixed
 * tables and checked directly. The live queries keep their answers for the life of the process, so
 * each of those cases runs in a forked child that sets its own environment and returns a text; an
 * empty text or one starting with "id=" means success, anything else names what went wrong.
 * Identity cases point XDG_DATA_HOME at a temporary root so the stored vendor file lands there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>

#include "Platform/Device/DeviceSettings.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

TEST(DeviceSettingsTest, ModelGivesGenerationAndDensity)
{
    struct Case
    {
        const char* model;
        int generation;
        float dpi;
    };
    // Each model maps to a generation, and the density is looked up from that generation rather
    // than the model, so a row like "iPad5,x" (generation 10002, 264 dpi) also checks the density
    // of a generation reached through a family fallback.
    const Case cases[] = {
        { "iPhone2,1", 3, 163 }, { "iPhone2,2", 10001, 326 },
        { "iPhone3,3", 8, 326 }, { "iPhone4,1", 11, 326 },
        { "iPhone5,2", 13, 326 }, { "iPhone5,3", 17, 326 },
        { "iPhone6,2", 18, 326 },
        { "iPhone7,2", 21, 326 }, { "iPhone7,1", 22, 401 },
        { "iPhone8,1", 25, 326 }, { "iPhone8,2", 26, 401 }, { "iPhone8,4", 29, 326 },
        { "iPhone9,1", 31, 326 }, { "iPhone9,3", 31, 326 }, { "iPhone9,2", 32, 401 }, { "iPhone9,4", 32, 401 },
        { "iPhone10,1", 10001, 326 },
        { "iPod4,1", 9, 326 }, { "iPod4,2", 10003, 326 }, { "iPod5,1", 14, 326 }, { "iPod7,1", 33, 326 },
        { "iPad2,4", 10, 132 }, { "iPad2,5", 15, 163 },
        { "iPad3,3", 12, 264 }, { "iPad3,4", 16, 264 },
        { "iPad4,3", 19, 264 }, { "iPad4,4", 20, 326 }, { "iPad4,6", 20, 326 }, { "iPad4,7", 23, 326 },
        { "iPad5,2", 28, 326 }, { "iPad5,3", 24, 264 }, { "iPad5,x", 10002, 264 },
        { "iPad6,3", 30, 264 }, { "iPad6,7", 27, 264 }, { "iPad6,11", 34, 264 }, { "iPad6,5", 10002, 264 },
        { "iPad7,2", 35, 264 }, { "iPad7,4", 36, 264 }, { "iPad7,5", 10002, 264 },
        // A number that overflows must not wrap into a small one.
        { "iPad2,99999999999999999999", 15, 163 },
        { "x86_64", 0, 0 }, { "", 0, 0 }, { nullptr, 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model != nullptr ? c.model : "(null)");
        const int generation = DeviceGenerationFromModel(c.model);
        EXPECT_EQ(c.generation, generation);
        EXPECT_EQ(c.dpi, ScreenDPIForGeneration(generation));
    }
}

TEST(DeviceSettingsTest, StylusAndWideColourByGenerationAndSystem)
{
    // The expected answers are built from the lists in the next lines; 0, 24 and 10002 appear in
    // neither list, so they must answer false for both.
    for (int generation : { 0, 24, 27, 30, 31, 32, 34, 35, 36, 10002 })
    {
        SCOPED_TRACE(generation);
        const bool stylus = generation == 27 || generation == 30 || generation == 35 || generation == 36;
        const bool wide = generation == 30 || generation == 31 || generation == 32 || generation == 35 || generation == 36;
        EXPECT_EQ(stylus, GenerationSupportsStylus(generation));
        EXPECT_EQ(wide, GenerationSupportsGamut3(generation, true));
        // With the system below 10.0, no generation reports wide colour, whatever its hardware.
        EXPECT_FALSE(GenerationSupportsGamut3(generation, false));
    }
}

TEST(DeviceSettingsTest, SystemVersionsCompareAsNumbers)
{
    struct Case
    {
        const char* version;
        const char* threshold;
        bool atLeast;
    };
    // Worked cases: "8.10" beats "8.9" because 10 > 9 as numbers; "10" is lower than "10.0"
    // because it runs out first; "007.0" equals "7.0" since leading zeros do not change the
    // number; a run longer than any integer type still counts as large; a null version is lower
    // than "7.0", while a null threshold reads as "" and anything meets it.
    const Case cases[] = {
        { "10.0", "10.0", true }, { "10.3.1", "10.0", true }, { "9.3", "10.0", false },
        { "8.10", "8.9", true }, { "8.9", "8.10", false }, { "9.1", "9.1", true },
        { "10", "10.0", false }, { "007.0", "7.0", true },
        { "6.1.0-18-amd64", "7.0", false }, { "123456789012345678901.0", "10.0", true },
        { "", "7.0", false }, { nullptr, "7.0", false }, { "7.0", nullptr, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.version ? c.version : "(null)") + " vs " + (c.threshold ? c.threshold : "(null)"));
        EXPECT_EQ(c.atLeast, SystemVersionAtLeast(c.version, c.threshold));
    }
}

TEST(DeviceSettingsTest, FallbackFontsAreOrderedForTheLanguage)
{
    struct Case
    {
        const char* language;
        const char* first[4];
    };
    // Only the first four names move with the language; "k" is too short to match Korean, so it
    // gets the same default order as null.
    const Case cases[] = {
        { "zh-Hans-CN", { "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo" } },
        { "ko-KR", { "Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC" } },
        { "ja-JP", { "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo" } },
        { "k", { "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo" } },
        { nullptr, { "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language != nullptr ? c.language : "(null)");
        const char* fonts[17];
        OrderFallbackFontNames(c.language, fonts);
        for (int i = 0; i < 4; i++)
            EXPECT_STREQ(c.first[i], fonts[i]);
        // Index 4 onwards stays fixed for every language, ending with ".LastResort" at 15 and the
        // null end at 16.
        EXPECT_STREQ(".Sukhumvit Set UI", fonts[4]);
        EXPECT_STREQ(".LastResort", fonts[15]);
        EXPECT_EQ(nullptr, fonts[16]);
    }
}

TEST(DeviceSettingsTest, LocalesBecomeLanguageTags)
{
    // Encoding ("." onwards) and modifier ("@" onwards) are dropped and "_" becomes "-"; "C.UTF-8"
    // still reads as the C locale and gives the empty text.
    const std::pair<const char*, const char*> cases[] = {
        { "zh_CN.UTF-8", "zh-CN" }, { "de_DE@euro", "de-DE" }, { "ko_KR", "ko-KR" }, { "en", "en" },
        { "C", "" }, { "POSIX", "" }, { "C.UTF-8", "" }, { "", "" }, { nullptr, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, LanguageTagFromLocale(c.first)) << (c.first != nullptr ? c.first : "(null)");
}

namespace
{
class DeviceIdentityTest : public TemporaryFolderTest
{
protected:
    DeviceIdentityTest() : TemporaryFolderTest("mirux-device") {}
};

// A missing or unreadable file gives the empty text, since a failed stream yields an empty range.
std::string ReadWholeDeviceFile(const std::string& path)
{
    std::ifstream stream(path);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Trailing newlines and spaces are stripped so the identifier can be searched for inside another
// text.
std::string ReadMachineIdForTest()
{
    std::string id = ReadWholeDeviceFile("/etc/machine-id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// Exactly 36 characters, dashes at 8, 13, 18 and 23, and only upper-case hex digits elsewhere.
bool LooksLikeUpperCaseUUID(const char* text)
{
    if (text == nullptr || strlen(text) != 36)
        return false;
    for (int i = 0; i < 36; i++)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
}

// Identities are kept once asked, so each case runs in a fresh forked child.
TEST_F(DeviceIdentityTest, VendorIdentifierIsStoredAndStable)
{
    const std::string root = m_Root;
    std::string first;
    const auto askInChild = [root]() {
        // XDG_DATA_HOME decides the data base folder, so the Library folder and its identifier
        // file end up under the test root.
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        const char* vendor = GetVendorIdentifier();
        if (!LooksLikeUpperCaseUUID(vendor))
            return std::string("not a UUID: ") + (vendor != nullptr ? vendor : "(null)");
        // The same pointer, not just equal text: the answer is computed once and the kept text is
        // handed out again.
        if (GetVendorIdentifier() != vendor)
            return std::string("a second call gave another text");
        const char* unique = GetDeviceUniqueIdentifier();
        if (unique == nullptr || strcmp(unique, vendor) != 0)
            return std::string("the unique identifier is not the vendor identifier");
        const std::string machine = ReadMachineIdForTest();
        std::string compact;
        // Dashes removed and letters lowered give the identifier in the same form as the machine
        // identifier, so a copied stretch of it would show up in the search below.
        for (const char* c = vendor; *c != '\0'; ++c)
        {
            if (*c != '-')
                compact += char(tolower(*c));
        }
        // The first 16 characters of the machine identifier must not appear anywhere in the vendor
        // identifier; a machine with no identifier skips the check.
        if (!machine.empty() && compact.find(machine.substr(0, 16)) != std::string::npos)
            return std::string("the machine identifier shows through");
        return std::string("id=") + vendor;
    };
    const std::string firstRun = RunInForkedChild(askInChild);
    // The result must start with "id=", meaning the child met every check before returning.
    ASSERT_EQ(0u, firstRun.find("id=")) << firstRun;
    const std::string stored = ReadWholeDeviceFile(root + "/Mirux/Library/VendorIdentifier");
    // The file holds the identifier text plus one newline; substr(3) strips the "id=" prefix.
    EXPECT_EQ(firstRun.substr(3) + "\n", stored);
    struct stat status;
    ASSERT_EQ(0, stat((root + "/Mirux/Library/VendorIdentifier").c_str(), &status));
    // Only the owner may read or write the stored identifier.
    EXPECT_EQ(0600u, status.st_mode & 0777);

    // Another process reads the stored identifier.
    EXPECT_EQ(firstRun, RunInForkedChild(askInChild));

    // A damaged file is replaced by a valid identifier.
    std::ofstream(root + "/Mirux/Library/VendorIdentifier") << "not an identifier\n";
    // A new child ignores the unreadable content and stores a fresh valid identifier, so the file
    // afterwards matches what this child reported.
    const std::string repaired = RunInForkedChild(askInChild);
    EXPECT_EQ(0u, repaired.find("id=")) << repaired;
    EXPECT_EQ(repaired.substr(3) + "\n", ReadWholeDeviceFile(root + "/Mirux/Library/VendorIdentifier"));
}

// A file left at a temporary name (by a crash, or planted) must not lend the
// stored identifier its looser mode.
TEST_F(DeviceIdentityTest, VendorIdentifierFileIsPrivateDespiteALeftOverTemporary)
{
    const std::string library = m_Root + "/Mirux/Library";
    // The folders are made first so the leftover file can be placed where the store writes its
    // temporary copy.
    ASSERT_EQ(0, mkdir((m_Root + "/Mirux").c_str(), 0700));
    ASSERT_EQ(0, mkdir(library.c_str(), 0700));
    const std::string leftOver = library + "/VendorIdentifier.tmp";
    std::ofstream(leftOver) << "left over\n";
    // 0644 is looser than the 0600 the stored file must end with.
    ASSERT_EQ(0, chmod(leftOver.c_str(), 0644));

    const std::string root = m_Root;
    const std::string run = RunInForkedChild([root]() {
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        const char* vendor = GetVendorIdentifier();
        return std::string("id=") + (vendor != nullptr ? vendor : "(null)");
    });
    ASSERT_EQ(0u, run.find("id=")) << run;
    EXPECT_EQ(run.substr(3) + "\n", ReadWholeDeviceFile(library + "/VendorIdentifier"));
    struct stat status;
    ASSERT_EQ(0, stat((library + "/VendorIdentifier").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
}

TEST_F(DeviceIdentityTest, SystemAnswersComeFromTheMachine)
{
    // Each live answer is compared with uname in the same child, and every mismatch is appended to
    // one text so all of them show at once.
    EXPECT_EQ("", RunInForkedChild([]() {
        utsname names;
        uname(&names);
        std::string problems;
        if (GetDeviceModel() == nullptr || strcmp(GetDeviceModel(), names.machine) != 0)
            problems += "model; ";
        if (GetSystemName() == nullptr || strcmp(GetSystemName(), names.sysname) != 0)
            problems += "system name; ";
        if (GetSystemVersion() == nullptr || strcmp(GetSystemVersion(), names.release) != 0)
            problems += "system version; ";
        // The host name is not compared to a fixed value, only required to be present and
        // non-empty.
        if (GetDeviceName() == nullptr || GetDeviceName()[0] == '\0')
            problems += "device name; ";
        if (GetDeviceGeneration() != DeviceGenerationFromModel(names.machine))
            problems += "generation; ";
        if (GetScreenDPI() != ScreenDPIForGeneration(GetDeviceGeneration()))
            problems += "density; ";
        if (GetAdvertisingIdentifier() != nullptr || IsAdvertisingTrackingEnabled())
            problems += "advertising answers without the kit; ";
        return problems;
    }));
}

TEST_F(DeviceIdentityTest, PreferredLanguageOrdersTheFonts)
{
    struct Case
    {
        const char* language;   // $LANGUAGE, null to unset
        const char* lang;       // $LANG
        const char* expected;   // null: none
        const char* firstFont;
    };
    // $LANGUAGE, when set, wins over $LANG and only its first entry before ":" counts; "C" as
    // $LANG gives no language and the default font order.
    const Case cases[] = {
        { "zh_CN:en", "de_DE.UTF-8", "zh-CN", "Heiti TC" },
        { nullptr, "ko_KR.UTF-8", "ko-KR", "Apple SD Gothic Neo" },
        { nullptr, "C", nullptr, "Hiragino Kaku Gothic ProN" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lang);
        // c is captured by value so the child has its own copy of the case.
        EXPECT_EQ("", RunInForkedChild([c]() {
            if (c.language != nullptr)
                setenv("LANGUAGE", c.language, 1);
            else
                unsetenv("LANGUAGE");
            // $LC_ALL and $LC_MESSAGES are checked before $LANG, so they are removed to keep the
            // runner's own locale out of the result.
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            setenv("LANG", c.lang, 1);
            const char* language = GetPreferredLanguage();
            std::string problems;
            if ((language == nullptr) != (c.expected == nullptr) || (language != nullptr && strcmp(language, c.expected) != 0))
                problems += std::string("language ") + (language != nullptr ? language : "(none)") + "; ";
            if (strcmp(GetFallbackFontNames()[0], c.firstFont) != 0)
                problems += std::string("first font ") + GetFallbackFontNames()[0] + "; ";
            return problems;
        }));
    }
}
