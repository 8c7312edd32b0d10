// The hooks through which the VR device layer reaches the VR plug-ins the
// application may link in (a Cardboard and a Vuforia integration), looked
// up by class name at each call so the program runs without them. This
// platform has no class runtime to find them in: the loads answer false and
// the setters do nothing.
//
// Threading: main thread.
//
//   if (!VRPluginCardboardLoad(plugin, name)) ... the device stays off
#pragma once

bool VRPluginCardboardLoad(void* plugin, const char* name);
bool VRPluginVuforiaLoad(void* plugin, const char* name);
void VRPluginCardboardSetEnabled(bool enabled);
void VRPluginCardboardSetTransitionView(bool enabled);
