// Which graphics format the device can use for a purpose: the format itself
// when its capability word has the usage, else the first format down its
// descriptor's fallback chain that has it (0 when the chain runs out).
//
// Threading: reads the capabilities the device filled at start-up.
//
//   int upload = GetCompatibleGraphicsFormat(110, GetFormatUsageCapabilityBit(kFormatUsageIndexSample).bit);
#pragma once

#include <cstdint>

enum FormatUsageIndex
{
    kFormatUsageIndexLinear = 0,
    kFormatUsageIndexSample = 1,
    kFormatUsageIndexRandomWrite = 2,
    kFormatUsageIndexRender = 3,
};

struct FormatUsageCapabilityBit
{
    int bit;        // capability bit number, 3-6
    uint32_t mask;  // the mask of that usage in GraphicsCaps::formatUsageFlags
};

FormatUsageCapabilityBit GetFormatUsageCapabilityBit(int usage);
// capabilityBit: the bit number of GetFormatUsageCapabilityBit.
int GetCompatibleGraphicsFormat(int graphicsFormat, int capabilityBit);
