/*
 * Maps a usage index to its capability bit and mask, then walks a graphics format's fallback chain
 * until the device's capability word for a format has that mask set.
 */
#include "Runtime/Textures/CompatibleGraphicsFormat.h"

#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"

FormatUsageCapabilityBit GetFormatUsageCapabilityBit(int usage)
{
    static const FormatUsageCapabilityBit kBits[4] = { { 3, 1 }, { 4, 2 }, { 5, 4 }, { 6, 8 } };
    // A usage outside 0-3 reads entry 0.
    return kBits[usage < 0 || usage > 3 ? 0 : usage];
}

int GetCompatibleGraphicsFormat(int graphicsFormat, int capabilityBit)
{
    if (graphicsFormat <= kGraphicsFormatNone || graphicsFormat > kGraphicsFormatLast)
        return kGraphicsFormatNone;
    // Bit 4 gives mask 2. A number outside 3-6 gives mask 0, which no format matches, so the walk
    // runs to the end of the chain and returns 0.
    const uint32_t mask = capabilityBit >= 3 && capabilityBit <= 6 ? 1u << (capabilityBit - 3) : 0u;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The fallback fields form chains that end in 0; the bound only guards a bad table.
    for (int format = graphicsFormat, steps = 0; format != kGraphicsFormatNone && steps <= kGraphicsFormatLast; ++steps)
    {
        if ((caps.formatUsageFlags[format] & mask) != 0)
            return format;
        format = GetGraphicsFormatDesc(format).fallbackFormat;
    }
    return kGraphicsFormatNone;
}
