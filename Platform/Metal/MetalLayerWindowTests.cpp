/*
 * Forked-child tests that open an X window on a virtual display, present frames through a
 * MetalLayer and read the window back from the X server to compare every pixel. WindowedLayer
 * builds a device on the window's display, a queue, a pipeline drawing the band over the top
 * quarter and a layer attached to the window; PresentCheck then clears, draws, presents and
 * compares one Frame. Each check appends text to a problems string that the child returns and the
 * test expects to be empty. The frames vary the drawable size, the window size and the window the
 * layer presents to.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/Metal.h"
#include "Platform/SDL/SdlWindow.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/XvfbDisplay.h"
#include "Runtime/Utilities/Format.h"

// Copies the formatted text into a std::string so it can be concatenated with the other problem
// strings.
#define WINDOW_TEST_TEXT(...) std::string(FormatString(__VA_ARGS__).c_str())

namespace
{

// Two triangles over NDC y 0.5..1, the top quarter of the target, in the
// colour of fragment buffer 0.
const char* kBandSource =
    "#pragma vertex band_vertex\n"
    "void main()\n"
    "{\n"
    "    vec2 corners[6] = vec2[6](vec2(-1.0, 0.5), vec2(1.0, 0.5), vec2(-1.0, 1.0), vec2(1.0, 0.5), vec2(1.0, 1.0), vec2(-1.0, 1.0));\n"
    "    gl_Position = vec4(corners[gl_VertexID], 0.5, 1.0);\n"
    "}\n"
    "#pragma fragment band_fragment\n"
    "MTL_BUFFER(0) uniform Band { vec4 color; } band;\n"
    "MTL_COLOR(0) out vec4 color;\n"
    "void main() { color = band.color; }\n";

// Compiles kBandSource and builds a pipeline from its two functions; on failure returns null and
// puts the error's description into error. The caller adopts the returned state.
MTLRenderPipelineState* BandPipeline(MTLDevice* device, std::string& error)
{
    MTLError problem;
    MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::adopt(device->newLibrary(kBandSource, nullptr, &problem));
    if (library.get() == nullptr)
    {
        error = problem.localizedDescription;
        return nullptr;
    }
    MTLRef<MTLFunction> vertex = MTLRef<MTLFunction>::adopt(library->newFunction("band_vertex"));
    MTLRef<MTLFunction> fragment = MTLRef<MTLFunction>::adopt(library->newFunction("band_fragment"));
    MTLRenderPipelineDescriptor d;
    d.vertexFunction = vertex.get();
    d.fragmentFunction = fragment.get();
    // Matches the pixel format Make gives the layer, so the pipeline can draw into its drawables.
    d.colorAttachments[0].pixelFormat = MTLPixelFormatBGRA8Unorm;
    MTLRenderPipelineState* state = device->newRenderPipelineState(d, &problem);
    if (state == nullptr)
        error = problem.localizedDescription;
    return state;
}

class MetalLayerWindowTest : public XvfbTest
{
};

// A drawable size plus 8-bit RGB colours for the clear and for the band that fills the window rows
// above height / 4.
struct Frame
{
    const char* name;
    size_t drawableWidth, drawableHeight;
    uint8_t clear[3], band[3];
};

// The device on the window's display, its queue, the band pipeline and a
// layer, as a windowed surface has them.
struct WindowedLayer
{
    MTLRef<MTLDevice> device;
    MTLRef<MTLCommandQueue> queue;
    MTLRef<MTLRenderPipelineState> band;
    MetalLayer* layer = nullptr;

    ~WindowedLayer() { MTLRelease(layer); }

    std::string Make(const SdlWindow& window)
    {
        // Must precede device creation; the next check fails Make if the device's executing
        // context ended up on another display.
        SetGlesNativeDisplay(window.GetNativeDisplay());
        device = MTLRef<MTLDevice>::adopt(MTLCreateSystemDefaultDevice());
        if (device.get() == nullptr)
            return "no device on the window's display";
        if (GetGlesContextNativeDisplay(device->executingContext()) != window.GetNativeDisplay())
            return "the device is not on the window's display";
        queue = MTLRef<MTLCommandQueue>::adopt(device->newCommandQueue());
        std::string error;
        band = MTLRef<MTLRenderPipelineState>::adopt(BandPipeline(device.get(), error));
        if (band.get() == nullptr)
            return "no band pipeline: " + error;
        layer = MetalLayer::create();
        layer->setDevice(device.get());
        layer->setPixelFormat(MTLPixelFormatBGRA8Unorm);
        layer->setNativeWindow(window.GetNativeWindow());
        return std::string();
    }

    // Clears a drawable, draws the band over its top quarter, presents it
    // through its command buffer and reports where the window's pixels, as
    // the X server holds them, differ from that frame.
    std::string PresentCheck(const SdlWindow& window, const Frame& f)
    {
        // Bounds the lifetime of the objects this frame obtains without adopting them, such as the
        // drawable and the command buffer.
        MTLAutoreleasePool pool;
        layer->setDrawableSize(f.drawableWidth, f.drawableHeight);
        MetalDrawable* drawable = layer->nextDrawable();
        if (drawable == nullptr)
            return std::string(f.name) + ": no drawable; ";
        // The band colour normalised for the shader's vec4, e.g. {255, 0, 17} becomes 1.0, 0.0,
        // about 0.067.
        const float tint[4] = { f.band[0] / 255.0f, f.band[1] / 255.0f, f.band[2] / 255.0f, 1.0f };
        MTLRef<MTLBuffer> color = MTLRef<MTLBuffer>::adopt(device->newBuffer(tint, sizeof(tint), MTLResourceStorageModeShared));
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].setTexture(drawable->texture());
        pass.colorAttachments[0].loadAction = MTLLoadActionClear;
        pass.colorAttachments[0].clearColor = MTLClearColorMake(f.clear[0] / 255.0, f.clear[1] / 255.0, f.clear[2] / 255.0, 1.0);
        pass.colorAttachments[0].storeAction = MTLStoreActionStore;
        // Taken before commit; the check after commit expects exactly one more present to have
        // happened by the time commit returns.
        const uint64_t presents = layer->presentCount();
        MTLCommandBuffer* commands = queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(band.get());
        encoder->setFragmentBuffer(color.get(), 0, 0);
        encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
        encoder->endEncoding();
        commands->presentDrawable(drawable);
        commands->commit();
        ChildProblems problems;
        problems.Expect(drawable->presented() && layer->presentCount() == presents + 1, std::string(f.name) + ": the drawable was not presented");

        const int width = window.GetWidth(), height = window.GetHeight();
        std::vector<uint32_t> pixels;
        // The readback is at the window's size, not the drawable's, so a scaled drawable is judged
        // by how it fills the window.
        if (!ReadXWindowPixels(window.GetNativeDisplay(), window.GetNativeWindow(), 0, 0, width, height, pixels))
            return problems.text + f.name + ": the X server gave no image; ";
        // A scaled drawable is filtered, so the rows either side of the
        // band's edge blend; every other row is exact.
        const bool scaled = f.drawableWidth != size_t(width) || f.drawableHeight != size_t(height);
        // Row 0 is the window's top, so the band is rows 0 to edge - 1: a 48-row window gives edge
        // 12. A 24-row drawable has its band edge at row 6, which scales to 12, so rows 11 and 12
        // are the blended pair skipped above.
        const int edge = height / 4;
        int wrong = 0;
        std::string first;
        for (int y = 0; y < height; ++y)
        {
            if (scaled && (y == edge - 1 || y == edge))
                continue;
            const uint32_t expected = PackRGB(y < edge ? f.band : f.clear);
            for (int x = 0; x < width; ++x)
            {
                const uint32_t seen = pixels[size_t(y) * width + x];
                // Every mismatch is counted, but only the first one's position and colours are
                // kept for the message.
                if (seen != expected && wrong++ == 0)
                    first = WINDOW_TEST_TEXT("0x%06x at %d,%d where 0x%06x belongs", seen, x, y, expected);
            }
        }
        problems.Expect(wrong == 0, WINDOW_TEST_TEXT("%s: %d window pixels differ, first %s", f.name, wrong, first.c_str()));
        return problems.text;
    }
};

// The X server must hold exactly the presented frame, band at the top, at
// the window's size whatever the drawable's.
TEST_F(MetalLayerWindowTest, APresentedDrawableFillsTheWindowTopRowFirst)
{
    // The child's returned string is the accumulated problem text, so an empty result means every
    // frame matched.
    EXPECT_EQ("", RunInForkedChild([]() {
        // Set in the child before any window or context exists, asking the GL driver for software
        // rendering.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        WindowedLayer windowed;
        std::string problems = windowed.Make(*window);
        if (!problems.empty())
            return problems;
        // More frames than drawables, so each one is reused.
        const Frame frames[] = {
            { "window size", 64, 48, { 51, 102, 204 }, { 255, 0, 17 } },
            { "next drawable", 64, 48, { 0, 200, 90 }, { 10, 20, 30 } },
            { "half size, scaled up", 32, 24, { 250, 128, 1 }, { 0, 0, 255 } },
            { "window size again", 64, 48, { 255, 255, 255 }, { 0, 0, 0 } },
        };
        for (const Frame& f : frames)
            problems += windowed.PresentCheck(*window, f);
        return problems;
    }));
}

// A resized window is filled at its new size, and a layer given another
// window presents there from its next frame.
TEST_F(MetalLayerWindowTest, PresentingFollowsTheWindowsSizeAndTheLayersWindow)
{
    EXPECT_EQ("", RunInForkedChild([]() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::unique_ptr<SdlWindow> window = SdlWindow::Create(64, 48, "Mirux test");
        if (window == nullptr)
            return std::string("no window");
        WindowedLayer windowed;
        std::string problems = windowed.Make(*window);
        if (!problems.empty())
            return problems;
        const Frame first = { "first window", 64, 48, { 51, 102, 204 }, { 255, 0, 17 } };
        problems += windowed.PresentCheck(*window, first);

        // The next frame is 96 by 80 to match, so its band edge is row 20 and nothing is scaled.
        if (!window->SetSize(96, 80))
            return problems + "the window refused a new size";
        const Frame resized = { "resized window", 96, 80, { 0, 200, 90 }, { 10, 20, 30 } };
        problems += windowed.PresentCheck(*window, resized);

        // Opened last: windows open centred, and a covered part of a window
        // reads back black.
        std::unique_ptr<SdlWindow> other = SdlWindow::Create(40, 32, "Mirux test");
        if (other == nullptr)
            return problems + "no second window";
        // The same layer now targets the second window; the check reads that window at 40 by 32,
        // band edge at row 8.
        windowed.layer->setNativeWindow(other->GetNativeWindow());
        const Frame moved = { "other window", 40, 32, { 250, 128, 1 }, { 0, 0, 255 } };
        problems += windowed.PresentCheck(*other, moved);
        return problems;
    }));
}
}
