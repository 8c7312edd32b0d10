// The engine side of the plug-in interface registry: the one MiruxInterfaces
// table of the process, over an ordered map from identifier to table. The
// map is made by a runtime-initialisation step of order
// kMiruxInterfaceRegistryOrder and freed by its clean-up; steps that register
// engine interfaces run later (a larger order).
//
// Threading: not locked. Plug-ins and the engine register during start-up.
//
//   GetMiruxInterfaces()->RegisterInterface(kMiruxGraphicsInterfaceGUID, &s_Graphics);
#pragma once

#include "Runtime/GfxDevice/PluginInterfaces/MiruxInterfaces.h"

enum { kMiruxInterfaceRegistryOrder = -5 };

MiruxInterfaces* GetMiruxInterfaces();
