// Binds the GL vertex attributes of one draw from a channel layout: the
// channels the program reads (its channel mask) take attribute locations
// 0, 1, 2 ... in channel order; a channel in the stream just past the last
// reads the device's default vertex buffer. Locations from 1 up to the
// limit that this draw does not use are disabled; 0 always stays enabled.
//
// Threading: the device's thread, through its driver.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class GfxDevice;
class GLESDriver;

// The default-buffer kind a channel without a stream reads.
int GetDefaultVertexBufferKindForChannel(int channel);

void BindVertexAttributesGLES(GfxDevice& device, GLESDriver& driver, uint32_t channelMask, const VertexChannelLayout& layout,
    GfxBuffer* const* streams, const int* strides, int firstVertex, int streamCount, int defaultVertexCount);
