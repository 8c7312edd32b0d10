// Shared set-up of the layer's tests: a device on the headless display, a
// queue, a pool, and a small library that draws positions from buffer 0 in
// a colour from fragment buffer 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Metal/Metal.h"

class MetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The overwrite flag is 1, so any existing value is replaced. The variable is set before
        // the device is created so that creation sees it.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        m_Device = MTLCreateSystemDefaultDevice();
        // If this fails, ASSERT_NE leaves SetUp early and the queue and pool stay null.
        ASSERT_NE(m_Device, nullptr);
        m_Queue = m_Device->newCommandQueue();
        m_Pool = new MTLAutoreleasePool();
    }

    void TearDown() override
    {
        // Teardown runs in reverse order of creation: the pool first, then the queue, then the
        // device.
        delete m_Pool;
        MTLRelease(m_Queue);
        MTLRelease(m_Device);
    }

    MTLTexture* NewTexture(MTLPixelFormat format, size_t width, size_t height, size_t samples = 1)
    {
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(format, width, height, false);
        d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        // Only a sample count above 1 changes the type to 2D multisample. A count of 1 or 0 stays
        // a plain 2D texture.
        if (samples > 1)
        {
            d.textureType = MTLTextureType2DMultisample;
            d.sampleCount = samples;
        }
        return m_Device->newTexture(d);
    }

    std::vector<uint8_t> Read(MTLTexture* texture)
    {
        // The buffer assumes 4 bytes per pixel and is pre-filled with 0xEE, so bytes that getBytes
        // does not write can be spotted. It reads level 0 with a row stride of width*4, so a 4x2
        // texture gives 32 bytes.
        std::vector<uint8_t> bytes(texture->width() * texture->height() * 4, 0xEE);
        texture->getBytes(bytes.data(), texture->width() * 4, MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0);
        return bytes;
    }

    static const char* FlatSource()
    {
        // The vertex stage puts tint.depth into z, so a single buffer sets both the colour and the
        // depth of a draw.
        return
            "MTL_BUFFER(0) uniform Tint { vec4 color; float depth; } tint;\n"
            "#pragma vertex flat_vertex\n"
            "MTL_ATTRIBUTE(0) in vec2 position;\n"
            "void main() { gl_Position = vec4(position, tint.depth, 1.0); }\n"
            "#pragma fragment flat_fragment\n"
            "MTL_COLOR(0) out vec4 color;\n"
            "void main() { color = tint.color; }\n";
    }

    // A pipeline of the flat library for one colour format and an optional depth/stencil format.
    MTLRenderPipelineState* FlatPipeline(MTLPixelFormat color, MTLPixelFormat depth = MTLPixelFormatInvalid,
        MTLPixelFormat stencil = MTLPixelFormatInvalid, size_t samples = 1, uint32_t writeMask = MTLColorWriteMaskAll)
    {
        MTLError error;
        MTLLibrary* library = m_Device->newLibrary(FlatSource(), nullptr, &error);
        EXPECT_NE(library, nullptr) << error.localizedDescription;
        // On a compile error the failure is recorded without aborting, and the caller gets
        // nullptr.
        if (library == nullptr)
            return nullptr;
        MTLFunction* vertex = library->newFunction("flat_vertex");
        MTLFunction* fragment = library->newFunction("flat_fragment");
        MTLVertexDescriptor layout;
        // This is one float2 attribute with an 8-byte stride, so each vertex is two consecutive
        // floats.
        layout.attributes[0].format = MTLVertexFormatFloat2;
        layout.layouts[0].stride = 8;
        MTLRenderPipelineDescriptor d;
        d.vertexFunction = vertex;
        d.fragmentFunction = fragment;
        d.vertexDescriptor = &layout;
        d.colorAttachments[0].pixelFormat = color;
        d.colorAttachments[0].writeMask = writeMask;
        d.depthAttachmentPixelFormat = depth;
        d.stencilAttachmentPixelFormat = stencil;
        d.sampleCount = samples;
        MTLRenderPipelineState* state = m_Device->newRenderPipelineState(d, &error);
        EXPECT_NE(state, nullptr) << error.localizedDescription;
        // The functions and library are released only after the pipeline state has been created
        // from them.
        vertex->release();
        fragment->release();
        library->release();
        return state;
    }

    // A buffer of the tint block (std140: vec4 then float).
    MTLBuffer* Tint(float r, float g, float b, float a, float depth)
    {
        // Under std140 the vec4 fills bytes 0 to 15 and the float sits at 16. Padding to 8 floats
        // makes 32 bytes, so Tint(1,0,0,1,0.5) puts 0.5 at offset 16.
        const float values[8] = { r, g, b, a, depth, 0, 0, 0 };
        return m_Device->newBuffer(values, sizeof(values), MTLResourceStorageModeShared);
    }

    MTLBuffer* Vertices(std::initializer_list<float> values)
    {
        // The list is copied into a vector to give contiguous storage. For example, {-1,-1, 3,-1,
        // -1,3} is 24 bytes, which is three vertices.
        std::vector<float> v(values);
        return m_Device->newBuffer(v.data(), v.size() * sizeof(float), MTLResourceStorageModeShared);
    }

    static MTLRenderPassDescriptor ClearPass(MTLTexture* target, MTLClearColor color)
    {
        // Only colour attachment 0 is set, with Clear on load and Store on store.
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].setTexture(target);
        pass.colorAttachments[0].loadAction = MTLLoadActionClear;
        pass.colorAttachments[0].clearColor = color;
        pass.colorAttachments[0].storeAction = MTLStoreActionStore;
        return pass;
    }

    MTLDevice* m_Device = nullptr;
    MTLCommandQueue* m_Queue = nullptr;
    MTLAutoreleasePool* m_Pool = nullptr;
};
