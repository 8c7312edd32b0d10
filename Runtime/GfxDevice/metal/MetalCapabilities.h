// The capability record of the Metal device: filled once from the layer's
// device (its name, the feature sets and sample counts it answers, the
// optional calls its classes respond to) before the device is constructed.
//
// Threading: the thread that creates the device, before any other renders.
//
//   MetalCapsQueries queries = MetalCapsQueries::FromDevice(device);
//   InitializeMetalCaps(GetGraphicsCaps(), queries);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct GraphicsCaps;
class MTLDevice;

// What the record is filled from, so a device of another family can be
// described without one.
struct MetalCapsQueries
{
    std::string deviceName;
    bool family2 = false;       // iOS GPU family 2, first version
    bool family3 = false;       // family 3, first version
    bool family3v2 = false;     // family 3, second version
    // Empty when the device does not respond to the sample-count question.
    std::function<bool(int samples)> supportsSampleCount;
    bool hasSetBufferOffset = false;
    bool hasTextureViewSliceLevel = false;
    bool hasTextureUsage = false;
    // major × 10000 + minor × 100 + patch of the system version.
    int osVersion = 0;
    int videoMemoryMB = 0;

    static MetalCapsQueries FromDevice(MTLDevice* device, int osVersion, int videoMemoryMB);
};

// Logs "Initializing Metal device caps: %s\n" and fills the record.
void InitializeMetalCaps(GraphicsCaps& caps, const MetalCapsQueries& queries);
