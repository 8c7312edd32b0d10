/*
 * Answers fixed questions about format numbers using only inclusive ranges and case lists; no
 * table or state is read. Block size and smallest level edge use overlapping but different ranges,
 * so 28 and 29 count as 4x4 blocks yet report a smallest level edge of 1.
 */
#include "Runtime/Textures/TextureFormatQueries.h"

namespace
{
// Inclusive at both ends, so Between(12, 10, 12) is true.
bool Between(int value, int low, int high)
{
    return value >= low && value <= high;
}
}

int GetTextureFormatBlockSize(int f)
{
    const bool blocks = Between(f, 10, 12) || Between(f, 24, 29) || Between(f, 34, 36) || Between(f, 41, 47);
    return blocks ? 4 : 1;
}

int GetMinimumMipSizeForFormat(int f)
{
    if (f == 30 || f == 31)
        return 16;
    if (f == 32 || f == 33 || f == 60 || f == 61)
        return 8;
    if (Between(f, 34, 36) || Between(f, 41, 47) || Between(f, 10, 12) || Between(f, 24, 27))
        return 4;
    return 1;
}

bool IsValidReadPixelsFormat(int f, int rendererType)
{
    switch (f)
    {
    case 3: case 4: case 5: case 6: case 17: case 20:
        return true;
    case 1:
        return rendererType == 8 || rendererType == 11 || rendererType == 16;
    default:
        return false;
    }
}

bool IsHDRTextureFormat(int f)
{
    return f == 6 || Between(f, 15, 20) || Between(f, 22, 24);
}

bool IsDepthRenderTextureFormat(int f)
{
    return f == 1 || f == 3;
}

bool IsFloatRenderTextureFormat(int f)
{
    switch (f)
    {
    case 2: case 13: case 15: case 11: case 12: case 14: case 22:
        return true;
    default:
        return false;
    }
}
