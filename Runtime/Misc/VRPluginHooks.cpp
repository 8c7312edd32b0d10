/*
 * Fallback VR plug-in hooks: both loads report failure whatever plug-in and name they are given,
 * and both setters ignore their flag.
 */
#include "Runtime/Misc/VRPluginHooks.h"

bool VRPluginCardboardLoad(void* plugin, const char* name)
{
    (void)plugin, (void)name;
    return false;
}

bool VRPluginVuforiaLoad(void* plugin, const char* name)
{
    (void)plugin, (void)name;
    return false;
}

void VRPluginCardboardSetEnabled(bool enabled)
{
    (void)enabled;
}

void VRPluginCardboardSetTransitionView(bool enabled)
{
    (void)enabled;
}
