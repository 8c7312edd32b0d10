// A Metal-style object layer executing on OpenGL ES 3.2: devices, command
// queues, command buffers, render, compute and blit encoders, buffers,
// textures, pipeline and depth-stencil states, samplers, libraries and
// drawables, for the engine's Metal device and the shell's Metal surface.
//
// Conventions kept as the platform has them: clip depth 0..1; viewports,
// scissors, `replaceRegion` and `getBytes` count rows from the top; NDC
// y = +1 is row 0; the front-facing winding is the platform's.
//
// Threading: the device's GL context belongs to the thread that made the
// device, until `takeOwnership` hands it to another (the render thread).
// Objects may be made on any thread: a thread other than the owner gets a
// resource context in the device's share group, and its work is fenced so
// the executing context waits for it before the next command buffer runs.
// Command buffers are committed on the owner thread, execute in enqueue
// order and complete before `commit` returns: completion never waits for a
// thread to poll. Encoders belong to one thread at a time.
//
// Limits: no texture views that change the GL storage format; PVRTC, 4:2:2
// and extended-range formats are refused; a line fill mode draws filled;
// buffers up to 256 MiB; 16 vertex buffers per pipeline.
//
// The shading dialect: GLSL ES 3.10 text holding named functions.
//   - Text before the first marker is shared by every function.
//   - "#pragma vertex NAME", "#pragma fragment NAME" and
//     "#pragma kernel NAME X Y Z" (the kernel's thread-group size) start a
//     function; its text, up to the next marker, is a complete stage with
//     `void main()`. `#version` and default precisions are added.
//   - Declarations take the platform's per-stage indices:
//       MTL_BUFFER(i) uniform Block { ... };   buffer i (0-30), std140
//       MTL_STORAGE(i) buffer Block { ... };   buffer i (0-30), std430
//       MTL_TEXTURE(t, s) uniform sampler2D name;
//           texture t (0-31) sampled with sampler index s (0-15) or a
//           sampler declared in the source: linear_clamp, nearest_clamp,
//           linear_repeat, nearest_repeat
//       MTL_ATTRIBUTE(i) in vec4 name;         vertex attribute i
//       MTL_COLOR(i) out vec4 name;            colour attachment i
//     Vertex and fragment indices map onto separate GL bindings. A
//     fragment function's MTL_BUFFER block is a read-only storage block
//     to GL (same std140 layout) where the driver allows as many.
//     GL links block members by name: an anonymous block's members need
//     names of their own in each stage.
//   - Fragment functions may read the attachment through
//     GL_EXT_shader_framebuffer_fetch (`inout` outputs).
//   - "#define NAME {a, b, ...}" lines become int[N](a, b, ...) constructors.
//
//   MTLDevice* device = MTLCreateSystemDefaultDevice();
//   MTLCommandQueue* queue = device->newCommandQueue();
//   MTLAutoreleasePool pool;
//   MTLCommandBuffer* commands = queue->commandBuffer();
//   MTLRenderPassDescriptor pass;
//   pass.colorAttachments[0].setTexture(target);
//   pass.colorAttachments[0].loadAction = MTLLoadActionClear;
//   MTLRenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
//   encoder->setRenderPipelineState(pipeline);
//   encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
//   encoder->endEncoding();
//   commands->commit();
#pragma once

#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalBundle.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalDrawable.h"
#include "Platform/Metal/MetalLibrary.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalPipeline.h"
#include "Platform/Metal/MetalRenderPass.h"
#include "Platform/Metal/MetalStates.h"
#include "Platform/Metal/MetalTexture.h"
#include "Platform/Metal/MetalTypes.h"
