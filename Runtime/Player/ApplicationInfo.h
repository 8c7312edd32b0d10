// Facts about the installed application that the connect client reports:
// bundle identifier, version, installer name and distribution kind. The
// getters of ApplicationIdentity.h fill each field on its first request; an
// empty text (0 for the kind) means not read yet. The record is process-wide,
// made by the runtime initialisation pass and gone after clean-up
// (GetApplicationInfo is null outside that span).
//
// Distribution kinds: 1 store, 2 development release, 3 ad hoc, 4 enterprise,
// 5 editor.
//
// Threading: no lock; filled once on the main thread and read afterwards.
//
//   const core::string& version = GetApplicationVersion(*GetApplicationInfo());
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

struct ApplicationInfo
{
    core::string bundleIdentifier{ kMemString };
    core::string applicationVersion{ kMemString };
    core::string installerName{ kMemString };
    int32_t distributionKind = 0;
};

ApplicationInfo* GetApplicationInfo();
