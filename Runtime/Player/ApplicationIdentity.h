// What the connect and analytics services say about the running
// application: its bundle identifier and version (from the bundle's
// Info.json, Platform/Device/BundleInfo.h), how it was installed and by
// whom. Each answer fills its field of the ApplicationInfo record
// (ApplicationInfo.h): an empty field (0 for the install mode) is filled on
// the first call, later calls answer the cached copy.
//
// Install modes: 1 no provisioning profile, or one without provisioned
// devices (the store's installations); 2 devices listed and debugging
// allowed ("get-task-allow"); 3 devices listed without it; 4 a profile
// that provisions all devices. This platform embeds no profile
// (GetEmbeddedProvisioningProfile), so the mode is 1 and the installer
// "Apple Store".
//
// Threading: the install mode is computed once per process under a
// once-only guard; the bundle is read on the main thread.
//
//   const core::string& shown = GetApplicationVersion(*GetApplicationInfo());
#pragma once

#include "Runtime/Containers/CoreString.h"

struct ApplicationInfo;

// The values of a provisioning profile that decide the install mode.
struct ProvisioningProfileInfo
{
    bool provisionsAllDevices = false;
    int provisionedDeviceCount = 0;
    // The entitlement "get-task-allow"; false when missing.
    bool getTaskAllow = false;
};

// "CFBundleIdentifier".
const core::string& GetBundleIdentifier(ApplicationInfo& info);
// "CFBundleShortVersionString", or "CFBundleVersion" when that is missing.
const core::string& GetApplicationVersion(ApplicationInfo& info);
// The distribution kind.
int GetInstallMode(ApplicationInfo& info);
// "Apple Store" for install mode 1, else "".
const core::string& GetInstallerName(ApplicationInfo& info);

// The mode a profile gives; null (no profile) gives 1.
int InstallModeForProfile(const ProvisioningProfileInfo* profile);
