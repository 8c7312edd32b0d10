#include "Runtime/Player/ApplicationIdentity.h"

#include <mutex>

#include "Platform/Shell/ShellBundle.h"
#include "Runtime/Player/SystemInfo.h"

namespace
{
const int kInstallModeStore = 1;
const int kInstallModeDevelopment = 2;
const int kInstallModeAdHoc = 3;
const int kInstallModeEnterprise = 4;

int ProcessInstallMode()
{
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
    if (cache.empty())
    {
        const std::string value = ShellBundle::Main().GetInfoString(key);
        cache.assign(value.c_str(), value.size());
    }
    return cache;
}
}

const core::string& GetBundleIdentifier(core::string& cache)
{
    return FillFromBundle(cache, "CFBundleIdentifier");
}

const core::string& GetApplicationVersion(core::string& cache)
{
    if (cache.empty() && !ShellBundle::Main().HasInfo("CFBundleShortVersionString"))
        return FillFromBundle(cache, "CFBundleVersion");
    return FillFromBundle(cache, "CFBundleShortVersionString");
}

int GetInstallMode(int& cache)
{
    if (cache == 0)
        cache = ProcessInstallMode();
    return cache;
}

const core::string& GetInstallerName(core::string& cache)
{
    if (cache.empty() && ProcessInstallMode() == kInstallModeStore)
        cache = "Apple Store";
    return cache;
}

int InstallModeForProfile(const ProvisioningProfileInfo* profile)
{
    if (profile == nullptr)
        return kInstallModeStore;
    if (profile->provisionsAllDevices)
        return kInstallModeEnterprise;
    if (profile->provisionedDeviceCount > 0)
        return profile->getTaskAllow ? kInstallModeDevelopment : kInstallModeAdHoc;
    return kInstallModeStore;
}
