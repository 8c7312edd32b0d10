/*
 * Fills four decode values for a texture usage mode. The defaults are 1, 1, 0, 0; modes 1 and 7, 2
 * and 5, and 4 override some entries, and the linear flag selects the constants raised to 2.2.
 */
#include "Runtime/Textures/Texture.h"

void GetTextureDecodeValues(int usageMode, int linear, float out[4])
{
    // 2 and 5 raised to 2.2, the linear-space multipliers of the two encodings.
    const float kDoubleLinear = 4.594794f;
    const float kRGBMLinear = 34.493244f;
    out[0] = 1.0f;
    out[1] = 1.0f;
    out[2] = 0.0f;
    out[3] = 0.0f;
    switch (usageMode)
    {
    case 1:
    case 7:
        out[0] = linear ? kDoubleLinear : 2.0f;
        break;
    case 2:
    case 5:
        out[0] = linear ? kRGBMLinear : 5.0f;
        out[1] = linear ? 2.2f : 1.0f;
        out[3] = 1.0f;
        break;
    case 4:
        // Mode 4 ignores linear and gives scale 2 with -1 in the third entry in both spaces.
        out[0] = 2.0f;
        out[2] = -1.0f;
        break;
    default:
        break;
    }
}
