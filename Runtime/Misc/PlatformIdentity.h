// Platform identity: the fixed answers that describe this build's platform
// to the script API and to the analytics and connect services (runtime
// platform number, platform name, operating-system family), and the
// two-letter code of a system language number.
//
// Threading: any thread; every answer is constant.
// Limits: language numbers 0-39 have codes; any other number gives "".
//
//   const int platform = GetRuntimePlatform();                // 8
//   core::string code = SystemLanguageToCode(deviceLanguage); // "en" for 10
#pragma once

#include "Runtime/Containers/CoreString.h"

int GetRuntimePlatform();
const char* GetPlatformName();
int GetOperatingSystemFamily();

// Empty for a number without a code (negative, or 40 and above).
core::string SystemLanguageToCode(int systemLanguage);
