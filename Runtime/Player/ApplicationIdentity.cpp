/*
 * Answers the application's identity and caches each answer in the ApplicationInfo passed in.
 * Bundle values are read only while the field is empty; the install mode is computed once per
 * process and shared by every record.
 */
#include "Runtime/Player/ApplicationIdentity.h"

#include <mutex>

#include "Platform/Shell/ShellBundle.h"
#include "Runtime/Player/ApplicationInfo.h"
#include "Runtime/Player/SystemInfo.h"

namespace
{
const int kInstallModeStore = 1;
const int kInstallModeDevelopment = 2;
const int kInstallModeAdHoc = 3;
const int kInstallModeEnterprise = 4;

int ProcessInstallMode()
{
    // call_once makes concurrent first callers wait for a single computation.
    static std::once_flag once;
    static int mode = kInstallModeStore;
    // This platform embeds no profile to read, so there is nothing to pass
    // on but its absence.
    std::call_once(once, [] {
        if (GetEmbeddedProvisioningProfile() == nullptr)
            mode = InstallModeForProfile(nullptr);
    });
    return mode;
}

const core::string& FillFromBundle(core::string& cache, const char* key)
{
    // A key the bundle answers with nothing leaves the cache empty, so the bundle is read again on
    // the next call.
    if (cache.empty())
    {
        const std::string value = ShellBundle::Main().GetInfoString(key);
        cache.assign(value.c_str(), value.size());
    }
    return cache;
}
}

const core::string& GetBundleIdentifier(ApplicationInfo& info)
{
    return FillFromBundle(info.bundleIdentifier, "CFBundleIdentifier");
}

const core::string& GetApplicationVersion(ApplicationInfo& info)
{
    // Only an empty field with no short version takes the build number; once filled, either branch
    // returns the cached text.
    if (info.applicationVersion.empty() && !ShellBundle::Main().HasInfo("CFBundleShortVersionString"))
        return FillFromBundle(info.applicationVersion, "CFBundleVersion");
    return FillFromBundle(info.applicationVersion, "CFBundleShortVersionString");
}

int GetInstallMode(ApplicationInfo& info)
{
    if (info.distributionKind == 0)
        info.distributionKind = ProcessInstallMode();
    return info.distributionKind;
}

const core::string& GetInstallerName(ApplicationInfo& info)
{
    // Keyed on the process's mode, not on the record's distributionKind.
    if (info.installerName.empty() && ProcessInstallMode() == kInstallModeStore)
        info.installerName = "Apple Store";
    return info.installerName;
}

int InstallModeForProfile(const ProvisioningProfileInfo* profile)
{
    // The checks run in this order, so a profile for all devices gives 4 even when it lists
    // devices and allows debugging.
    if (profile == nullptr)
        return kInstallModeStore;
    if (profile->provisionsAllDevices)
        return kInstallModeEnterprise;
    if (profile->provisionedDeviceCount > 0)
        return profile->getTaskAllow ? kInstallModeDevelopment : kInstallModeAdHoc;
    return kInstallModeStore;
}
