// What the engine core, the script API (SystemInfo, Application) and the
// analytics device record ask the platform: the operating system and its
// version, the device, processors, memory, the system language, the launch
// storyboard, the idle timer and the backup flags of files. Answers come from
// the device layer (Platform/Device); those that cannot change are computed
// once and kept. The names, identifiers, processor count and folder paths
// are the device layer's own functions; the memory sizes are
// GetPhysicalMemoryMB and GetVideoMemoryMBEstimate of the graphics
// capabilities (Runtime/Shaders/GraphicsCaps.h); the start-up clock is
// GetTimeSinceStartup (Runtime/Utilities/Time.h), the semaphore
// PlatformSemaphore (Runtime/Threads).
//
// A missing value never fails: no architecture gives "UNKNOWN", no language
// 42, no storyboard or provisioning profile null, no advertising identifier
// an empty one. No provisioning profile exists on this platform.
//
// Threading: any thread. Caches fill without locks (every thread computes
// the same value); the idle timer flag is atomic.
//
//   const int version = GetOSVersion();          // 100303 for "10.3.3"
//   if (GetSystemLanguage() == kSystemLanguageGerman) ...
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

class AdvertisingIdProvider;

enum
{
    kSystemLanguageChinese = 6,
    kSystemLanguageGerman = 15,
    kSystemLanguageChineseSimplified = 40,
    kSystemLanguageChineseTraditional = 41,
    kSystemLanguageUnknown = 42,
};

// "<system name> <system version>".
core::string GetOperatingSystemName();
// major × 10000 + minor × 100 + patch of the system version; cached.
int GetOSVersion();
// The model begins with "iPhone"; cached.
bool IsIPhone();
// The machine's architecture name, "UNKNOWN" when the system gives none.
core::string GetProcessorArchitectureName();
// The analytics device record's slots this platform answers with constants.
int QueryDeviceValueZero();
bool QueryDeviceCapabilityTrue();
// Stores the identifier (empty when the system gives none) and the tracking
// flag into the provider. Always true: the answer is immediate.
bool GetAdvertisingIdentifierInfo(AdvertisingIdProvider& provider);
// The script API's language number of the first preferred language; cached.
int GetSystemLanguage();
// The bundle's "UILaunchStoryboardName"; null when it has none. Copied once.
const char* GetLaunchStoryboardName();
// Null: no provisioning profile exists on this platform.
const void* GetEmbeddedProvisioningProfile();
// The application's idle timer (enabled at start).
bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);
// The backup-exclusion flag (bits 0 and 3) of a file; this platform backs
// nothing up, so there is nothing to exclude: true.
bool SetFileBackupFlags(const char* path, uint32_t changedFlags, uint32_t newFlags);

// The rules behind the answers above, on given values.

// "%d.%d.%d" with missing parts 0; null or unreadable text gives 0.
int OSVersionFromText(const char* version);
// A preferred language code ("zh-Hant-TW", "pt-BR"); null gives 42.
int SystemLanguageFromCode(const char* code);
