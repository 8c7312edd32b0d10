// Small shared functions of the device core: the shader level a requirement
// mask stands for, the aspect-fit rectangle of a presented image, the
// vertical flip of a viewport or scissor rectangle, and the array test of a
// GLSL uniform's name. Pure functions.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace SystemInfo
{
// 20, 25, 30, 35, 40, 45, 46 or 50 for a shader requirement mask.
int GetGraphicsShaderLevel(uint32_t requirements);
}

// The centred rectangle of a source of that size fitted into the target
// keeping its aspect ratio; a zero source size gives a zero size.
GfxViewport AspectFitRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// Mirrors the rectangle vertically inside a target of that height, clamped to it.
GfxViewport FlipRectForTarget(const GfxViewport& rect, int targetHeight);

// True when the name ends in "[0]" or the array size is above 1;
// endsWithArraySuffix tells the first.
bool IsUniformArray(const char* name, int nameLength, int arraySize, bool& endsWithArraySuffix);
