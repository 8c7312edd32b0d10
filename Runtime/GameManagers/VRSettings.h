// The VR device settings carried inside the player settings, one small
// record per device family; the VR device layer reads the Cardboard
// transition view and the depth format of the mode that runs.
//
// Threading: filled while the global managers load, read-only afterwards.
//
//   const VRSettings& vr = GetPlayerSettings().vrSettings;
//   const int depth = vr.cardboard.depthFormat;
#pragma once

#include <cstdint>

#include "Runtime/Serialize/SerializeTraits.h"

struct VRSettings
{
    MIRUX_DECLARE_SERIALIZE(VRSettings)

    // Nothing of its own; kept so the stored layout names every family.
    struct DeviceNone
    {
        MIRUX_DECLARE_SERIALIZE(DeviceNone)
    };

    // The type name "Google" is shared by two records with different fields.
    struct Cardboard
    {
        MIRUX_DECLARE_SERIALIZE(Google)
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
    };

    struct Daydream
    {
        MIRUX_DECLARE_SERIALIZE(Google)
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
    };

    struct HoloLens
    {
        MIRUX_DECLARE_SERIALIZE(HoloLens)
        int32_t depthFormat = 1;
    };

    void Reset() { *this = VRSettings(); }

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
};
