/*
 * Walks the channels a program reads in channel order and gives each the next attribute location.
 * Each location points at the channel's stream, or at the device's default vertex buffer, and the
 * locations this draw leaves unused are then disabled. The attribute limit comes from the graphics
 * caps, capped at kGLESMaxVertexAttributes. The locations bound so far are kept as a bit mask.
 */
#include "Runtime/GfxDevice/opengles/BindVertexAttributesGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
GLuint AttributeBufferName(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    // A null buffer, or one without storage, yields GL name 0.
    return gles != nullptr && gles->GetStorage() != nullptr ? gles->GetStorage()->GetName() : 0;
}
}

int GetDefaultVertexBufferKindForChannel(int channel)
{
    // Normals and tangents read (0, 0, -1) and (1, 0, 0, -1); every other
    // channel reads opaque white.
    return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? int(kDefaultVertexNormalTangent) : int(kDefaultVertexColorWhite);
}

void BindVertexAttributesGLES(GfxDevice& device, GLESDriver& driver, uint32_t channelMask, const VertexChannelLayout& layout,
    GfxBuffer* const* streams, const int* strides, int firstVertex, int streamCount, int defaultVertexCount)
{
    int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    if (limit > kGLESMaxVertexAttributes)
        limit = kGLESMaxVertexAttributes;
    uint32_t used = 0;
    int location = 0;
    // Stops once the channel's bit is above the mask, so a mask of 0 binds nothing and goes
    // straight to disabling.
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= channelMask; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        // The location is taken before the checks below, so a read channel with no data still uses
        // up its location and later channels keep theirs.
        const int attribute = location++;
        const ChannelInfo& info = layout.channels[channel];
        if (info.dimension == 0 || info.stream > streamCount)
            continue;

        GfxBuffer* buffer;
        int stride;
        if (info.stream == streamCount)
        {
            if (defaultVertexCount == 0)
                continue;
            // Sets stride to the default buffer's own stride.
            buffer = device.GetDefaultVertexBuffer(GetDefaultVertexBufferKindForChannel(channel), defaultVertexCount, stride);
            if (buffer == nullptr)
                continue;
        }
        else
        {
            buffer = streams[info.stream];
            stride = strides[info.stream];
        }

        if (attribute >= limit)
        {
            ConsolePrint("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", attribute, limit);
            continue;
        }
        driver.SetVertexAttribute(attribute, AttributeBufferName(buffer), info.format, info.dimension, GLsizei(stride),
            uintptr_t(info.offset) + uintptr_t(firstVertex) * uintptr_t(stride));
        used |= 1u << attribute;
    }
    for (int attribute = 1; attribute < limit; ++attribute)
        if ((used & (1u << attribute)) == 0)
            driver.DisableVertexAttribute(attribute);
}
