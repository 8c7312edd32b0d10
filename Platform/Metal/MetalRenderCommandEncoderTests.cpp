/*
 * Renders into small targets through the layer and reads the pixels back to check clears, colour
 * order, vertex orientation, culling, depth and stencil tests, buffer offsets, write masks,
 * multisample resolve, texture sampling and framebuffer fetch. It also checks the errors logged
 * for refused commands. Each test records its passes into one command buffer, commits it and then
 * reads the target. Targets, buffers and pipelines come from MetalTest's helpers or the inline
 * shader source below. Objects from creating calls are adopted by MTLRef, so they are released
 * when the test ends.
 */
#include "Platform/Metal/MetalTestHelpers.h"

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestPng.h"

namespace
{
// True when any captured log message contains the text as a substring, so tests match on part of a
// message.
bool HasError(const LogCapture& log, const char* text)
{
    for (const LogCapture::Entry& e : log.Entries())
        if (e.message.find(text) != std::string::npos)
            return true;
    return false;
}


class MetalRenderTest : public MetalTest
{
protected:
    // Draws one triangle of the flat pipeline into a cleared RGBA8 target.
    std::vector<uint8_t> DrawTriangle(std::initializer_list<float> corners, MTLCullMode cull, MTLWinding winding)
    {
        // The fresh 16x16 target is cleared to opaque black, so a red byte of 255 marks a covered
        // pixel and 0 an uncovered one.
        MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 16, 16));
        MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(FlatPipeline(MTLPixelFormatRGBA8Unorm));
        MTLRef<MTLBuffer> vertices = MTLRef<MTLBuffer>::adopt(Vertices(corners));
        // The same five-float block is bound at vertex slot 1 and fragment slot 0, as in the other
        // flat-pipeline draws of this file.
        MTLRef<MTLBuffer> tint = MTLRef<MTLBuffer>::adopt(Tint(1, 0, 0, 1, 0.5f));
        MTLCommandBuffer* commands = m_Queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1)));
        encoder->setRenderPipelineState(pipeline.get());
        encoder->setCullMode(cull);
        encoder->setFrontFacingWinding(winding);
        encoder->setVertexBuffer(vertices.get(), 0, 0);
        encoder->setVertexBuffer(tint.get(), 0, 1);
        encoder->setFragmentBuffer(tint.get(), 0, 0);
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
        encoder->endEncoding();
        commands->commit();
        return Read(target.get());
    }
};

TEST_F(MetalRenderTest, ClearOfABGRATextureReadsBackInBGRAOrder)
{
    // BGRA8 is stored as RGBA8 with the bytes swapped, so this checks the swap on read-back: a
    // clear of (1, 0.5, 0, 1) must come back as B 0, G about 128, R 255, A 255.
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatBGRA8Unorm, 64, 64));
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(1.0, 0.5, 0.0, 1.0)));
    encoder->endEncoding();
    commands->commit();
    const std::vector<uint8_t> bytes = Read(target.get());
    // The first pixel, the last pixel, and an interior one at x 17, y 31.
    for (size_t i : { size_t(0), size_t(64 * 64 - 1), size_t(64 * 31 + 17) })
    {
        EXPECT_EQ(bytes[i * 4 + 0], 0) << i;      // blue
        // 0.5 x 255 = 127.5 may round either way, hence the tolerance of 1.
        EXPECT_NEAR(bytes[i * 4 + 1], 128, 1) << i;
        EXPECT_EQ(bytes[i * 4 + 2], 255) << i;    // red
        EXPECT_EQ(bytes[i * 4 + 3], 255) << i;
    }
}

TEST_F(MetalRenderTest, TopVertexLandsInRowZero)
{
    // A triangle with its apex at NDC y = 1 and its base across the middle.
    const std::vector<uint8_t> bytes = DrawTriangle({ -1, 0, 1, 0, 0, 1 }, MTLCullModeNone, MTLWindingClockwise);
    WriteTestPng("metal-triangle.png", bytes.data(), 16, 16);
    // Reads the red byte of pixel (x, y) in the 16-pixel-wide RGBA8 image.
    auto red = [&](size_t x, size_t y) { return bytes[(y * 16 + x) * 4]; };
    // Row 0 is the top edge, where the apex at y = 1 lies. Row 7's centre is at y = 0.0625, where
    // the triangle is 1.875 wide, so pixel 1 (centre x = -0.8125) is inside.
    EXPECT_EQ(red(7, 0), 255) << "the apex is in the first row";
    EXPECT_EQ(red(0, 15), 0) << "the bottom half stays clear";
    EXPECT_EQ(red(8, 15), 0);
    EXPECT_EQ(red(1, 7), 255) << "the base reaches the edges just above the middle";
}

TEST_F(MetalRenderTest, WindingDecidesWhatIsCulled)
{
    // Counter-clockwise on screen (y up in clip space).
    const std::initializer_list<float> ccw = { -1, -1, 1, -1, 0, 1 };
    struct Case { MTLCullMode cull; MTLWinding front; bool drawn; };
    // Pixel (8, 12) has its centre at (0.0625, -0.5625), inside the triangle, so its red byte
    // shows whether the draw survived culling. Culling back faces keeps the triangle only when
    // counter-clockwise is front; culling front faces keeps it only when clockwise is front.
    const Case cases[] = {
        { MTLCullModeBack, MTLWindingCounterClockwise, true },
        { MTLCullModeBack, MTLWindingClockwise, false },
        { MTLCullModeFront, MTLWindingCounterClockwise, false },
        { MTLCullModeFront, MTLWindingClockwise, true },
        { MTLCullModeNone, MTLWindingClockwise, true },
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = DrawTriangle(ccw, c.cull, c.front);
        EXPECT_EQ(bytes[(12 * 16 + 8) * 4] == 255, c.drawn) << "cull " << c.cull << " front " << c.front;
    }
}

TEST_F(MetalRenderTest, DepthLessPassesACloserFragmentAgainstTheClearedDepth)
{
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8));
    MTLRef<MTLTexture> depth = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatDepth32Float, 8, 8));
    // The pipeline is built with the same depth format as the depth texture.
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(FlatPipeline(MTLPixelFormatRGBA8Unorm, MTLPixelFormatDepth32Float));
    // Each buffer holds six vertices: two triangles covering the left or the right half of clip
    // space.
    MTLRef<MTLBuffer> left = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 0, 1, -1, -1, 0, 1, 0, -1 }));
    MTLRef<MTLBuffer> right = MTLRef<MTLBuffer>::adopt(Vertices({ 0, -1, 0, 1, 1, 1, 0, -1, 1, 1, 1, -1 }));
    MTLRef<MTLBuffer> near = MTLRef<MTLBuffer>::adopt(Tint(0, 1, 0, 1, 0.25f));
    MTLRef<MTLBuffer> far = MTLRef<MTLBuffer>::adopt(Tint(0, 0, 1, 1, 0.75f));
    MTLDepthStencilDescriptor dd;
    dd.depthCompareFunction = MTLCompareFunctionLess;
    dd.depthWriteEnabled = true;
    MTLRef<MTLDepthStencilState> less = MTLRef<MTLDepthStencilState>::adopt(m_Device->newDepthStencilState(dd));

    MTLRenderPassDescriptor pass = ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1));
    pass.depthAttachment.setTexture(depth.get());
    pass.depthAttachment.loadAction = MTLLoadActionClear;
    // With the depth cleared to 0.5 and a Less compare, the near half at 0.25 is written and the
    // far half at 0.75 is discarded.
    pass.depthAttachment.clearDepth = 0.5;
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline.get());
    encoder->setDepthStencilState(less.get());
    encoder->setVertexBuffer(left.get(), 0, 0);
    encoder->setVertexBuffer(near.get(), 0, 1);
    encoder->setFragmentBuffer(near.get(), 0, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    encoder->setVertexBuffer(right.get(), 0, 0);
    encoder->setVertexBuffer(far.get(), 0, 1);
    encoder->setFragmentBuffer(far.get(), 0, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    encoder->endEncoding();
    commands->commit();
    const std::vector<uint8_t> bytes = Read(target.get());
    // Pixel (1, 4) lies in the left half and pixel (6, 4) in the right half of the 8x8 target;
    // byte 1 is green and byte 2 is blue.
    EXPECT_EQ(bytes[(4 * 8 + 1) * 4 + 1], 255) << "depth 0.25 passes less against 0.5";
    EXPECT_EQ(bytes[(4 * 8 + 6) * 4 + 2], 0) << "depth 0.75 fails against 0.5";
}

TEST_F(MetalRenderTest, TwoDrawsReadingTwoRangesOfOneBufferSeeTheirOwnValues)
{
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8));
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(FlatPipeline(MTLPixelFormatRGBA8Unorm));
    MTLRef<MTLBuffer> left = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 0, 1, -1, -1, 0, 1, 0, -1 }));
    MTLRef<MTLBuffer> right = MTLRef<MTLBuffer>::adopt(Vertices({ 0, -1, 0, 1, 1, 1, 0, -1, 1, 1, 1, -1 }));
    // One 512-byte shared buffer holds both draws' blocks; the second block starts 64 floats in,
    // at byte 256, the offset the second draw switches to.
    MTLRef<MTLBuffer> ring = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(512, MTLResourceStorageModeShared));
    float* block = static_cast<float*>(ring->contents());
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1)));
    encoder->setRenderPipelineState(pipeline.get());
    const float first[5] = { 1, 0, 0, 1, 0.5f };
    std::memcpy(block, first, sizeof(first));
    encoder->setVertexBuffer(left.get(), 0, 0);
    encoder->setVertexBuffer(ring.get(), 0, 1);
    encoder->setFragmentBuffer(ring.get(), 0, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    const float second[5] = { 0, 0, 1, 1, 0.5f };
    // Both blocks are in the buffer before commit, so only the offsets tell the draws apart; a
    // draw reading the wrong offset would show the other colour.
    std::memcpy(block + 64, second, sizeof(second));
    encoder->setVertexBuffer(right.get(), 0, 0);
    // Only the offsets change, and the buffers stay bound from the first draw.
    encoder->setVertexBufferOffset(256, 1);
    encoder->setFragmentBufferOffset(256, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    encoder->endEncoding();
    commands->commit();
    const std::vector<uint8_t> bytes = Read(target.get());
    // The left half is red and the right half is blue.
    EXPECT_EQ(bytes[(4 * 8 + 1) * 4 + 0], 255);
    EXPECT_EQ(bytes[(4 * 8 + 1) * 4 + 2], 0);
    EXPECT_EQ(bytes[(4 * 8 + 6) * 4 + 0], 0);
    EXPECT_EQ(bytes[(4 * 8 + 6) * 4 + 2], 255);
}

TEST_F(MetalRenderTest, EachDrawSeesItsOwnFragmentBlockWhetherItRepeatsOrChanges)
{
    // Four strips, each drawn with its fragment block at a fresh offset, as
    // the constant ring gives them: the same colour twice, another, then the
    // first again.
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 2, 8));
    // The 2x8 target gives each strip two rows, each 0.25 of clip space high.
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(FlatPipeline(MTLPixelFormatRGBA8Unorm));
    // Rows 2i and 2i + 1 for strip i; the flat vertex stage takes its depth
    // from the vertex buffer's fifth float, here 1.
    std::vector<float> strips;
    for (int i = 0; i < 4; ++i)
    {
        const float y1 = 1.0f - 0.5f * float(i), y0 = y1 - 0.5f;
        // Two triangles per strip span x from -1 to 1 and y from y0 to y1: strip 0 covers 0.5 to
        // 1, and strip 3 covers -1 to -0.5.
        for (float v : { -1.0f, y0, -1.0f, y1, 1.0f, y1, -1.0f, y0, 1.0f, y1, 1.0f, y0 })
            strips.push_back(v);
    }
    MTLRef<MTLBuffer> vertices = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(strips.data(), strips.size() * sizeof(float), MTLResourceStorageModeShared));
    // One 256-byte slot per strip; each block is five floats.
    MTLRef<MTLBuffer> ring = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(4 * 256, MTLResourceStorageModeShared));
    // Strips 0 and 1 carry equal colours at different offsets, strip 2 a different colour, and
    // strip 3 the first colour again, so every draw must read its own offset whether or not the
    // contents changed.
    const float colours[4][5] = { { 1, 0, 0, 1, 0.5f }, { 1, 0, 0, 1, 0.5f }, { 0, 0, 1, 1, 0.5f }, { 1, 0, 0, 1, 0.5f } };
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1)));
    encoder->setRenderPipelineState(pipeline.get());
    encoder->setVertexBuffer(vertices.get(), 0, 0);
    for (int i = 0; i < 4; ++i)
    {
        // Written while encoding, before commit, into the draw's own slot.
        std::memcpy(static_cast<uint8_t*>(ring->contents()) + i * 256, colours[i], sizeof(colours[i]));
        encoder->setFragmentBuffer(ring.get(), size_t(i) * 256, 0);
        // Starting at vertex i x 6 picks this strip's six vertices from the shared buffer.
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, size_t(i) * 6, 6);
    }
    encoder->endEncoding();
    commands->commit();
    const std::vector<uint8_t> bytes = Read(target.get());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // Pixel (0, 2i) is the first pixel of the strip's top row; each row is 2 pixels x 4 bytes.
        const uint8_t* pixel = &bytes[size_t(2 * i) * 2 * 4];
        EXPECT_EQ(pixel[0], uint8_t(colours[i][0] * 255));
        EXPECT_EQ(pixel[2], uint8_t(colours[i][2] * 255));
    }
}

TEST_F(MetalRenderTest, APipelinesWriteMaskHoldsInEveryPassThoughClearsWriteAllChannels)
{
    // Both passes clear to blue and draw white with only red enabled, so a mask that holds leaves
    // (255, 0, 255).
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    MTLRef<MTLRenderPipelineState> redOnly = MTLRef<MTLRenderPipelineState>::adopt(
        FlatPipeline(MTLPixelFormatRGBA8Unorm, MTLPixelFormatInvalid, MTLPixelFormatInvalid, 1, MTLColorWriteMaskRed));
    MTLRef<MTLBuffer> full = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1 }));
    MTLRef<MTLBuffer> white = MTLRef<MTLBuffer>::adopt(Tint(1, 1, 1, 1, 0.5f));
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    // Two passes in one command buffer: the second pass's clear writes all channels, and its draw
    // must still honour the pipeline's red-only mask.
    for (int pass = 0; pass < 2; ++pass)
    {
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 1, 1)));
        encoder->setRenderPipelineState(redOnly.get());
        encoder->setVertexBuffer(full.get(), 0, 0);
        encoder->setFragmentBuffer(white.get(), 0, 0);
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
        encoder->endEncoding();
    }
    commands->commit();
    const std::vector<uint8_t> bytes = Read(target.get());
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0) << "green stays as the second pass cleared it";
    EXPECT_EQ(bytes[2], 255);
}

TEST_F(MetalRenderTest, DrawsWithoutAPipelineAndBadOffsetsAreRefused)
{
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    // A 16-byte buffer, so an offset of 16 starts past its end.
    MTLRef<MTLBuffer> small = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(16, MTLResourceStorageModeShared));
    LogCapture log;
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 1, 0, 1)));
    // Drawn before any pipeline is set: the layer logs and refuses the draw, but the pass's clear
    // still happens.
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
    encoder->setVertexBuffer(small.get(), 16, 0);
    encoder->endEncoding();
    commands->commit();
    EXPECT_TRUE(HasError(log, "without a render pipeline state is refused"));
    EXPECT_TRUE(HasError(log, "lies past the buffer"));
    // Byte 1 is green, which the clear sets to 255.
    EXPECT_EQ(Read(target.get())[1], 255) << "the clear still ran";
}

TEST_F(MetalRenderTest, PairedDepthAndStencilTexturesMaskTheMarkedPixels)
{
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8));
    MTLRef<MTLTexture> depth = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatDepth32Float, 8, 8));
    // The depth and stencil attachments are separate textures here; as the format table's comment
    // says, they share one packed GL plane during the pass.
    MTLRef<MTLTexture> stencil = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatStencil8, 8, 8));
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(
        FlatPipeline(MTLPixelFormatRGBA8Unorm, MTLPixelFormatDepth32Float, MTLPixelFormatStencil8));
    MTLRef<MTLBuffer> leftHalf = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 0, 1, -1, -1, 0, 1, 0, -1 }));
    MTLRef<MTLBuffer> full = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1 }));
    MTLRef<MTLBuffer> red = MTLRef<MTLBuffer>::adopt(Tint(1, 0, 0, 1, 0.5f));
    MTLStencilDescriptor mark;
    // Replace writes the reference value wherever a fragment passes both tests.
    mark.depthStencilPassOperation = MTLStencilOperationReplace;
    MTLDepthStencilDescriptor markState;
    markState.setFrontFaceStencil(mark);
    markState.setBackFaceStencil(mark);
    MTLStencilDescriptor test;
    // Equal passes only where the stored stencil equals the reference value.
    test.stencilCompareFunction = MTLCompareFunctionEqual;
    MTLDepthStencilDescriptor testState;
    testState.setFrontFaceStencil(test);
    testState.setBackFaceStencil(test);
    MTLRef<MTLDepthStencilState> marking = MTLRef<MTLDepthStencilState>::adopt(m_Device->newDepthStencilState(markState));
    MTLRef<MTLDepthStencilState> testing = MTLRef<MTLDepthStencilState>::adopt(m_Device->newDepthStencilState(testState));

    MTLRenderPassDescriptor pass = ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1));
    pass.depthAttachment.setTexture(depth.get());
    pass.depthAttachment.loadAction = MTLLoadActionClear;
    pass.stencilAttachment.setTexture(stencil.get());
    pass.stencilAttachment.loadAction = MTLLoadActionClear;
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline.get());
    // Slot 1 keeps the red block for the vertex stage of both draws; only the fragment block
    // changes between them.
    encoder->setVertexBuffer(red.get(), 0, 1);
    encoder->setFragmentBuffer(red.get(), 0, 0);
    // Mark the left half with 1 without colour (a colour-less write is a later pass's job: draw it black).
    encoder->setDepthStencilState(marking.get());
    // Still 1 for the second draw, so the Equal test keeps the marked left half.
    encoder->setStencilReferenceValue(1);
    encoder->setVertexBuffer(leftHalf.get(), 0, 0);
    MTLRef<MTLBuffer> black = MTLRef<MTLBuffer>::adopt(Tint(0, 0, 0, 1, 0.5f));
    encoder->setFragmentBuffer(black.get(), 0, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    // Then the whole target in red where the stencil equals 1.
    encoder->setDepthStencilState(testing.get());
    encoder->setFragmentBuffer(red.get(), 0, 0);
    encoder->setVertexBuffer(full.get(), 0, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    encoder->endEncoding();
    commands->commit();
    const std::vector<uint8_t> bytes = Read(target.get());
    // Columns 0 to 3 (the left half) are red, and columns 4 to 7 keep the black clear.
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x)
            EXPECT_EQ(bytes[(y * 8 + x) * 4], x < 4 ? 255 : 0) << x << "," << y;
}

TEST_F(MetalRenderTest, MultisampleResolveBlendsEdgePixels)
{
    // The fourth argument asks for four samples; the assert stops the test if the multisample
    // texture was not created.
    MTLRef<MTLTexture> multi = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 16, 16, 4));
    MTLRef<MTLTexture> single = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 16, 16));
    ASSERT_NE(multi.get(), nullptr);
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(
        FlatPipeline(MTLPixelFormatRGBA8Unorm, MTLPixelFormatInvalid, MTLPixelFormatInvalid, 4));
    // One triangle with corners (-1,-1), (-1,1) and (1,1) covers the upper-left half, so its edge
    // runs from corner to corner.
    MTLRef<MTLBuffer> diagonal = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 1, 1 }));
    MTLRef<MTLBuffer> white = MTLRef<MTLBuffer>::adopt(Tint(1, 1, 1, 1, 0.5f));
    MTLRenderPassDescriptor pass = ClearPass(multi.get(), MTLClearColorMake(0, 0, 0, 1));
    // The resolve averages each pixel's samples into the single-sample texture, which is the
    // texture that gets read.
    pass.colorAttachments[0].storeAction = MTLStoreActionMultisampleResolve;
    pass.colorAttachments[0].setResolveTexture(single.get());
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline.get());
    encoder->setVertexBuffer(diagonal.get(), 0, 0);
    encoder->setVertexBuffer(white.get(), 0, 1);
    encoder->setFragmentBuffer(white.get(), 0, 0);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
    encoder->endEncoding();
    commands->commit();
    const std::vector<uint8_t> bytes = Read(single.get());
    WriteTestPng("metal-resolve.png", bytes.data(), 16, 16);
    int blended = 0;
    for (size_t i = 0; i < 16; ++i)
    {
        // Pixel (i, 15 - i) has its centre on the edge, and at least half of those 16 pixels must
        // mix white and black.
        const uint8_t v = bytes[((15 - i) * 16 + i) * 4];   // the edge runs from bottom-left to top-right
        blended += v > 10 && v < 245;
    }
    EXPECT_GE(blended, 8) << "pixels on the diagonal mix both colours";
    // Pixels well clear of the edge are pure: (15, 15) and (12, 14) below it stay black, and (0,
    // 0) and (1, 3) above it are white.
    EXPECT_EQ(bytes[(15 * 16 + 15) * 4], 0) << "away from the edge nothing mixes";
    EXPECT_EQ(bytes[(14 * 16 + 12) * 4], 0);
    EXPECT_EQ(bytes[(0 * 16 + 0) * 4], 255);
    EXPECT_EQ(bytes[(3 * 16 + 1) * 4], 255);
}
}

namespace
{
// A full-target quad from two triangles, sampling texture 0 of the fragment stage.
const char* kSampledSource =
    "#pragma vertex quad\n"
    "MTL_ATTRIBUTE(0) in vec2 position;\n"
    "out vec2 uv;\n"
    "void main() { uv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5); gl_Position = vec4(position, 0.5, 1.0); }\n"
    "#pragma fragment sampled_builtin\n"
    "in vec2 uv;\n"
    "MTL_TEXTURE(0, nearest_clamp) uniform sampler2D image;\n"
    "MTL_COLOR(0) out vec4 color;\n"
    "void main() { color = texture(image, uv); }\n"
    "#pragma fragment sampled_indexed\n"
    "in vec2 uv;\n"
    "MTL_TEXTURE(3, 2) uniform sampler2D image;\n"
    "MTL_COLOR(0) out vec4 color;\n"
    "void main() { color = texture(image, uv); }\n"
    "#pragma fragment accumulate\n"
    "inout vec4 color;\n"
    "void main() { color += vec4(0.25, 0.0, 0.0, 0.0); }\n";

// Builds pipelines from kSampledSource: the quad vertex function with one float2 attribute, and a
// fragment function chosen by name.
class MetalSamplingTest : public MetalTest
{
protected:
    // Returns a new pipeline that the caller owns, or null on any failure. It uses EXPECT rather
    // than ASSERT because gtest's ASSERT macros only work in functions returning void.
    MTLRenderPipelineState* Pipeline(const char* fragmentName)
    {
        MTLError error;
        MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::adopt(m_Device->newLibrary(kSampledSource, nullptr, &error));
        EXPECT_NE(library.get(), nullptr) << error.localizedDescription;
        if (!library)
            return nullptr;
        MTLRef<MTLFunction> vertex = MTLRef<MTLFunction>::adopt(library->newFunction("quad"));
        MTLRef<MTLFunction> fragment = MTLRef<MTLFunction>::adopt(library->newFunction(fragmentName));
        MTLVertexDescriptor layout;
        layout.attributes[0].format = MTLVertexFormatFloat2;
        // Two 4-byte floats per vertex.
        layout.layouts[0].stride = 8;
        MTLRenderPipelineDescriptor d;
        d.vertexFunction = vertex.get();
        d.fragmentFunction = fragment.get();
        d.vertexDescriptor = &layout;
        d.colorAttachments[0].pixelFormat = MTLPixelFormatRGBA8Unorm;
        MTLRenderPipelineState* state = m_Device->newRenderPipelineState(d, &error);
        EXPECT_NE(state, nullptr) << error.localizedDescription;
        return state;
    }
};

TEST_F(MetalSamplingTest, FragmentTexturesAreSampledWithBuiltInAndIndexedSamplers)
{
    // A 2x2 texture, row 0 at the top: red, green / blue, white.
    const uint8_t texels[16] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
    MTLRef<MTLTexture> image = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 2, 2));
    // Each row holds 2 pixels x 4 bytes = 8 bytes.
    image->replaceRegion(MTLRegionMake2D(0, 0, 2, 2), 0, texels, 8);
    // A default sampler description, bound at slot 2 for the indexed shader.
    MTLSamplerDescriptor sd;
    MTLRef<MTLSamplerState> nearest = MTLRef<MTLSamplerState>::adopt(m_Device->newSamplerState(sd));
    // Six vertices: two triangles covering the whole target.
    MTLRef<MTLBuffer> quad = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 }));
    for (const char* name : { "sampled_builtin", "sampled_indexed" })
    {
        MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(Pipeline(name));
        ASSERT_TRUE(pipeline) << name;
        MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
        MTLCommandBuffer* commands = m_Queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 0)));
        encoder->setRenderPipelineState(pipeline.get());
        encoder->setVertexBuffer(quad.get(), 0, 0);
        // Texture 0 serves the shader with the built-in sampler, and texture 3 with sampler 2
        // serves the indexed shader; binding all three lets one loop test both.
        encoder->setFragmentTexture(image.get(), 0);
        encoder->setFragmentTexture(image.get(), 3);
        encoder->setFragmentSamplerState(nearest.get(), 2);
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
        encoder->endEncoding();
        commands->commit();
        const std::vector<uint8_t> bytes = Read(target.get());
        auto pixel = [&](size_t x, size_t y) { return std::vector<uint8_t>(bytes.begin() + (y * 4 + x) * 4, bytes.begin() + (y * 4 + x) * 4 + 4); };
        // The shader maps y = 1 to v = 0, so texture row 0 appears in the target's top row, and
        // each texel covers a 2x2 block of the 4x4 target.
        EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t> { 255, 0, 0, 255 })) << name;
        EXPECT_EQ(pixel(3, 0), (std::vector<uint8_t> { 0, 255, 0, 255 })) << name;
        EXPECT_EQ(pixel(0, 3), (std::vector<uint8_t> { 0, 0, 255, 255 })) << name;
        EXPECT_EQ(pixel(3, 3), (std::vector<uint8_t> { 255, 255, 255, 255 })) << name;
    }
}

TEST_F(MetalSamplingTest, FramebufferFetchReadsWhatEarlierDrawsLeft)
{
    // The test stops here on devices without framebuffer fetch.
    ASSERT_TRUE(m_Device->hasExtension("GL_EXT_shader_framebuffer_fetch"));
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(Pipeline("accumulate"));
    ASSERT_TRUE(pipeline);
    MTLRef<MTLBuffer> quad = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 }));
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1)));
    encoder->setRenderPipelineState(pipeline.get());
    encoder->setVertexBuffer(quad.get(), 0, 0);
    // accumulate adds 0.25 to the red it reads from the target on each draw: 0 after the clear,
    // then 0.25, then 0.5, which is about 128.
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    encoder->endEncoding();
    commands->commit();
    EXPECT_NEAR(Read(target.get())[0], 128, 1);
}
}

namespace
{
TEST_F(MetalRenderTest, LineFillModeDrawsFilledAndSaysSoOnce)
{
    LogCapture log;
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8));
    MTLRef<MTLRenderPipelineState> pipeline = MTLRef<MTLRenderPipelineState>::adopt(FlatPipeline(MTLPixelFormatRGBA8Unorm));
    MTLRef<MTLBuffer> full = MTLRef<MTLBuffer>::adopt(Vertices({ -1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1 }));
    MTLRef<MTLBuffer> red = MTLRef<MTLBuffer>::adopt(Tint(1, 0, 0, 1, 0.5f));
    // The same request runs in two frames, so a single log entry shows the message is given once,
    // not once per draw or per pass.
    for (int frame = 0; frame < 2; ++frame)
    {
        MTLCommandBuffer* commands = m_Queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(ClearPass(target.get(), MTLClearColorMake(0, 0, 0, 1)));
        encoder->setRenderPipelineState(pipeline.get());
        encoder->setTriangleFillMode(MTLTriangleFillModeLines);
        encoder->setVertexBuffer(full.get(), 0, 0);
        encoder->setVertexBuffer(red.get(), 0, 1);
        encoder->setFragmentBuffer(red.get(), 0, 0);
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
        encoder->endEncoding();
        commands->commit();
    }
    // Pixel (3, 3) is inside the quad, away from any edge, so it is red only if the triangles were
    // filled.
    EXPECT_EQ(Read(target.get())[(3 * 8 + 3) * 4], 255) << "the inside is filled";
    int told = 0;
    for (const LogCapture::Entry& e : log.Entries())
        told += e.message.find("no line fill mode") != std::string::npos;
    EXPECT_EQ(told, 1);
}
}
