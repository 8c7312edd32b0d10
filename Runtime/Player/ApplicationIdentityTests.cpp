/*
 * Tests the identity getters against the shared main bundle: values are read once and stay cached
 * per record, no profile gives install mode 1 and the store's installer, and each profile shape
 * maps to its mode.
 */
#include "Runtime/Player/ApplicationIdentity.h"

#include <gtest/gtest.h>

#include "Platform/Shell/ShellBundle.h"
#include "Runtime/Player/ApplicationInfo.h"

namespace
{
class ApplicationIdentityTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The main bundle is shared by every test, so keys a test set are removed to keep later
        // tests from reading them.
        for (const char* key : { "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion" })
            ShellBundle::Main().RemoveInfo(key);
    }
};
}

TEST_F(ApplicationIdentityTest, IdentifierAndVersionComeFromTheBundleOnceAndStayCached)
{
    ShellBundle& bundle = ShellBundle::Main();
    bundle.SetInfo("CFBundleIdentifier", "org.example.puzzle");
    bundle.SetInfo("CFBundleVersion", "412");
    ApplicationInfo info;
    EXPECT_EQ(core::string("org.example.puzzle"), GetBundleIdentifier(info));
    EXPECT_EQ(core::string("412"), GetApplicationVersion(info)) << "the build number when no short version exists";

    // Changes after the first read must not reach the filled record; only the fresh, empty record
    // picks up the new short version "1.2".
    bundle.SetInfo("CFBundleIdentifier", "org.example.other");
    bundle.SetInfo("CFBundleShortVersionString", "1.2");
    EXPECT_EQ(core::string("org.example.puzzle"), GetBundleIdentifier(info));
    EXPECT_EQ(core::string("412"), GetApplicationVersion(info));
    ApplicationInfo fresh;
    EXPECT_EQ(core::string("1.2"), GetApplicationVersion(fresh));
}

// Without an embedded profile the application counts as installed from the
// store, whichever of the two is asked first.
TEST_F(ApplicationIdentityTest, WithoutAProfileTheModeIsOneAndTheInstallerTheStore)
{
    ApplicationInfo info;
    // The installer is asked before the mode; both come from the process-wide mode, so the order
    // does not matter.
    EXPECT_EQ(core::string("Apple Store"), GetInstallerName(info));
    EXPECT_EQ(core::string("Apple Store"), info.installerName);
    EXPECT_EQ(1, GetInstallMode(info));
    EXPECT_EQ(1, info.distributionKind);
    ApplicationInfo cached;
    // A nonzero kind counts as filled and is never replaced by the process's mode.
    cached.distributionKind = 3;
    EXPECT_EQ(3, GetInstallMode(cached)) << "a filled record is answered as it is";
}

TEST(InstallMode, EachKindOfProfileGivesItsMode)
{
    // With all-devices unset, a listed device decides between 2 and 3 by the entitlement, and no
    // devices gives 1 whatever the entitlement; all-devices gives 4 in every case.
    const struct
    {
        bool allDevices;
        int devices;
        bool getTaskAllow;
        int mode;
    } cases[] = {
        { false, 0, false, 1 },
        { false, 0, true, 1 },
        { false, 3, true, 2 },
        { false, 3, false, 3 },
        { true, 0, false, 4 },
        { true, 3, true, 4 },
    };
    for (const auto& c : cases)
    {
        ProvisioningProfileInfo profile;
        profile.provisionsAllDevices = c.allDevices;
        profile.provisionedDeviceCount = c.devices;
        profile.getTaskAllow = c.getTaskAllow;
        EXPECT_EQ(c.mode, InstallModeForProfile(&profile)) << c.allDevices << " " << c.devices << " " << c.getTaskAllow;
    }
    EXPECT_EQ(1, InstallModeForProfile(nullptr));
}
