/*
 * Checks the two conversion rules against fixed inputs and the default answers for advertising,
 * provisioning, architecture and backup flags.
 */
#include "Runtime/Player/SystemInfo.h"

#include <gtest/gtest.h>

#include "Runtime/Player/AdvertisingIdProvider.h"

namespace
{
TEST(SystemInfo, SystemVersionTextsBecomeOneNumber)
{
    const struct
    {
        const char* text;
        int version;
    } cases[] = {
        { "10.3.3", 100303 }, { "11.2", 110200 }, { "6", 60000 }, { "6.1.12-amd64", 60112 }, { "", 0 }, { "linux", 0 }, { nullptr, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.version, OSVersionFromText(c.text)) << (c.text != nullptr ? c.text : "null");
}

TEST(SystemInfo, LanguageCodesMapToTheScriptLanguageNumbers)
{
    const struct
    {
        const char* code;
        int language;
    } cases[] = {
        { "zh-Hant-TW", 41 }, { "zh-Hans-CN", 40 }, { "zh-HK", 41 }, { "zh-TW", 41 }, { "zh", 6 }, { "pt-BR", 28 }, { "iw", 17 },
        { "nb-NO", 26 }, { "en", 10 }, { "xx", 42 }, { "z", 42 }, { "", 42 }, { nullptr, 42 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.language, SystemLanguageFromCode(c.code)) << (c.code != nullptr ? c.code : "null");
}

TEST(SystemInfo, MissingValuesHaveTheirDefaults)
{
    AdvertisingIdProvider provider;
    // Stale values are set first to show that both fields are overwritten.
    provider.advertisingId = "stale";
    provider.trackingEnabled = true;
    EXPECT_TRUE(GetAdvertisingIdentifierInfo(provider));
    EXPECT_EQ("", std::string(provider.advertisingId.c_str()));
    EXPECT_FALSE(provider.trackingEnabled);
    EXPECT_EQ(nullptr, GetEmbeddedProvisioningProfile());
    EXPECT_FALSE(GetProcessorArchitectureName().empty());
    // Nothing is backed up here, so no flag change has anything to do.
    EXPECT_TRUE(SetFileBackupFlags("/nonexistent/file", 1, 1));
    EXPECT_TRUE(SetFileBackupFlags("/nonexistent/file", 2, 0));
}
}
