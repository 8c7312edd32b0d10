/*
 * Holds the process-wide application record, made by the initialisation pass; GetApplicationInfo
 * answers its instance.
 */
#include "Runtime/Player/ApplicationInfo.h"

#include "Runtime/Misc/StaticInstanceHolder.h"

namespace
{
StaticInstance<ApplicationInfo> s_ApplicationInfo(kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0);
}

ApplicationInfo* GetApplicationInfo()
{
    return s_ApplicationInfo.Get();
}
