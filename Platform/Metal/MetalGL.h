// The OpenGL ES 3.2 entry points the Metal-style layer executes with, loaded
// once through eglGetProcAddress like every GL table of the engine.
//
// Threading: loaded by the first device (a context current); read from any
// thread after that.
#pragma once

// The engine's GL headers may have come first in a merged build.
#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

// Each entry pairs a function-pointer typedef from the included GLES headers with the GL name
// minus its "gl" prefix. MetalGL declares one member per entry, and LoadAll in MetalGL.cpp looks
// up "gl" plus that name and casts the result to the typedef, so an entry whose type does not
// match the real prototype yields a pointer called with the wrong signature. Adding a function
// takes one line here and nothing else. The last two entries keep their EXT suffix in the
// looked-up name, and since LoadAll treats every entry alike, a driver lacking either extension
// fails the whole load.
#define METAL_GL_FUNCTIONS(X) \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
    X(PFNGLBINDSAMPLERPROC, BindSampler) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLBINDVERTEXBUFFERPROC, BindVertexBuffer) \
    X(PFNGLBLENDCOLORPROC, BlendColor) \
    X(PFNGLBLENDEQUATIONSEPARATEIPROC, BlendEquationSeparatei) \
    X(PFNGLBLENDFUNCSEPARATEIPROC, BlendFuncSeparatei) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi) \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv) \
    X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv) \
    X(PFNGLCLEARBUFFERUIVPROC, ClearBufferuiv) \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync) \
    X(PFNGLCOLORMASKIPROC, ColorMaski) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC, CompressedTexSubImage3D) \
    X(PFNGLCOPYBUFFERSUBDATAPROC, CopyBufferSubData) \
    X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLCREATESHADERPROC, CreateShader) \
    X(PFNGLCULLFACEPROC, CullFace) \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) \
    X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLDELETESYNCPROC, DeleteSync) \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) \
    X(PFNGLDEPTHMASKPROC, DepthMask) \
    X(PFNGLDEPTHRANGEFPROC, DepthRangef) \
    X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLDISABLEIPROC, Disablei) \
    X(PFNGLDISPATCHCOMPUTEPROC, DispatchCompute) \
    X(PFNGLDISPATCHCOMPUTEINDIRECTPROC, DispatchComputeIndirect) \
    X(PFNGLDRAWARRAYSINDIRECTPROC, DrawArraysIndirect) \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced) \
    X(PFNGLDRAWELEMENTSINDIRECTPROC, DrawElementsIndirect) \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced) \
    X(PFNGLENABLEPROC, Enable) \
    X(PFNGLENABLEIPROC, Enablei) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
    X(PFNGLFENCESYNCPROC, FenceSync) \
    X(PFNGLFINISHPROC, Finish) \
    X(PFNGLFLUSHPROC, Flush) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, FramebufferTextureLayer) \
    X(PFNGLFRONTFACEPROC, FrontFace) \
    X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) \
    X(PFNGLGENTEXTURESPROC, GenTextures) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) \
    X(PFNGLGETERRORPROC, GetError) \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) \
    X(PFNGLGETINTEGERI_VPROC, GetIntegeri_v) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETPROGRAMINTERFACEIVPROC, GetProgramInterfaceiv) \
    X(PFNGLGETPROGRAMRESOURCEIVPROC, GetProgramResourceiv) \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSTRINGPROC, GetString) \
    X(PFNGLGETSTRINGIPROC, GetStringi) \
    X(PFNGLINVALIDATEFRAMEBUFFERPROC, InvalidateFramebuffer) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) \
    X(PFNGLMEMORYBARRIERPROC, MemoryBarrier) \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset) \
    X(PFNGLREADBUFFERPROC, ReadBuffer) \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers) \
    X(PFNGLREADPIXELSPROC, ReadPixels) \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf) \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) \
    X(PFNGLSCISSORPROC, Scissor) \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate) \
    X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate) \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate) \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLTEXSTORAGE2DPROC, TexStorage2D) \
    X(PFNGLTEXSTORAGE2DMULTISAMPLEPROC, TexStorage2DMultisample) \
    X(PFNGLTEXSTORAGE3DPROC, TexStorage3D) \
    X(PFNGLTEXSTORAGE3DMULTISAMPLEPROC, TexStorage3DMultisample) \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLVERTEXATTRIBBINDINGPROC, VertexAttribBinding) \
    X(PFNGLVERTEXATTRIBFORMATPROC, VertexAttribFormat) \
    X(PFNGLVERTEXATTRIBIFORMATPROC, VertexAttribIFormat) \
    X(PFNGLVERTEXBINDINGDIVISORPROC, VertexBindingDivisor) \
    X(PFNGLVIEWPORTPROC, Viewport) \
    X(PFNGLWAITSYNCPROC, WaitSync) \
    X(PFNGLBUFFERSTORAGEEXTPROC, BufferStorageEXT) \
    X(PFNGLCLIPCONTROLEXTPROC, ClipControlEXT)

// Holds one function pointer per list entry under the same name, called as
// GetMetalGL().BindBuffer(...). The single instance lives at namespace scope in MetalGL.cpp, so it
// starts with every member null. LoadAll writes the members in place, and a failed load can leave
// some filled and some null, so the table is only to be used after LoadMetalGL returned true.
struct MetalGL
{
// Expands each entry to a member declaration of the form "type name;".
#define METAL_GL_MEMBER(type, name) type name;
    METAL_GL_FUNCTIONS(METAL_GL_MEMBER)
#undef METAL_GL_MEMBER
};

// Loads the table once (a context must be current); false when a call is missing.
bool LoadMetalGL();
// The table; valid once LoadMetalGL answered true.
const MetalGL& GetMetalGL();
