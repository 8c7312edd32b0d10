// What device the engine runs on: identifiers, names, the system version, the
// hardware model and the device generation derived from it, the screen
// density, wide-colour and stylus support, the preferred language and the
// fallback fonts for text.
//
// Linux sources: the model is the machine of uname(2) (as "x86_64"), the
// system name and version are its system name and release, the device name
// is the host name, the preferred language comes from $LANGUAGE, $LC_ALL,
// $LC_MESSAGES or $LANG (first entry, as "zh-Hans-CN" or "de-DE"). The vendor
// identifier is a UUID kept in the file "VendorIdentifier" of the library
// folder; made the first time from a SHA-256 hash of the machine identifier
// (/etc/machine-id; the raw value never leaves this file), or random bytes
// when the machine has none. The advertising kit does not exist here: there
// is no advertising identifier and tracking is off.
//
// Threading: any thread; each answer is computed once under a lock and kept
// for the life of the process (texts owned here, never freed). A query that
// finds nothing keeps nothing and asks again next time.
//
//   const char* model = GetDeviceModel();
//   if (DeviceSupportsGamut3()) ...
//   for (const char* const* font = GetFallbackFontNames(); *font != nullptr; ++font) ...
#pragma once

#include <string>

#include "Platform/Device/ProcessorCount.h"

// Null: the advertising kit is absent.
const char* GetAdvertisingIdentifier();
// False: the advertising kit is absent.
bool IsAdvertisingTrackingEnabled();

// UUID text in upper case, as "0F3A3C52-7D1E-8B2A-9C44-5D6E7F809A1B".
const char* GetVendorIdentifier();
// The vendor identifier.
const char* GetDeviceUniqueIdentifier();

// Each null when the platform gives no text.
const char* GetDeviceName();
const char* GetSystemName();
const char* GetSystemVersion();
const char* GetDeviceModel();
const char* GetPreferredLanguage();

// The device generation code of GetDeviceModel(); 0 for a model the table
// does not know (any Linux machine).
int GetDeviceGeneration();
// Dots per inch of the generation; 0 when unknown.
float GetScreenDPI();
bool DeviceSupportsStylus();
// On system 10.0 or later, for the wide-colour generations.
bool DeviceSupportsGamut3();

// 16 font names followed by null, ordered for the preferred language.
const char* const* GetFallbackFontNames();

// The rules behind the queries above, on given answers.

// The generation code of a model text such as "iPhone9,3"; null reads as "".
int DeviceGenerationFromModel(const char* model);
float ScreenDPIForGeneration(int generation);
bool GenerationSupportsStylus(int generation);
bool GenerationSupportsGamut3(int generation, bool systemAtLeast10_0);
// 16 names and a null end into out, ordered for the language (null: none).
void OrderFallbackFontNames(const char* language, const char* out[17]);
// Numeric comparison of dotted versions ("10.0" > "9.3", "8.10" > "8.9"):
// runs of digits compare as numbers, anything else byte by byte; null reads
// as "". True when version is not lower than threshold.
bool SystemVersionAtLeast(const char* version, const char* threshold);
// A locale text ("zh_CN.UTF-8", "de_DE@euro") as a language tag ("zh-CN",
// "de-DE"); empty for "C", "POSIX" and empty input.
std::string LanguageTagFromLocale(const char* locale);
