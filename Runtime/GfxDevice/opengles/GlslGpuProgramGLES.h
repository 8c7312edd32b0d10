// The OpenGL ES program of one GLSL shader variant (kind 6, the only kind the
// OpenGL ES device binds). One GLSL text holds every stage: it is cut into
// stages, patched for the running GPU, compiled and linked, its vertex
// attributes bound by name; then the linked program's uniforms, blocks,
// samplers, images, storage blocks and atomic counters fill its parameter
// table. Applying a parameter buffer uploads each value, skipping loose
// values of up to 64 scalars that did not change.
//
// Threading: made on the main thread (where the GL context is current in
// this build), applied on the thread that owns the context.
//
//   CreateGpuProgramOutput output;
//   GlslGpuProgramGLES program(4, glslText, output);
//   if (program.IsSupported())
//       program.ApplyGpuProgramParameters(*output.parameters, buffer);
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class GpuProgramParameters;
class GfxDeviceGLES;
struct ValueParameter;

// Engine stage slots of a program's shader objects.
enum GlslStageSlot
{
    kGlslSlotVertex = 1,
    kGlslSlotFragment = 2,
    kGlslSlotGeometry = 3,
    kGlslSlotHull = 4,
    kGlslSlotDomain = 5,
    kGlslSlotCount = 6,
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    GlslGpuProgramGLES(int programType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output);
    ~GlslGpuProgramGLES() override;

    void ApplyGpuProgramParameters(const GpuProgramParameters& params, const uint8_t* buffer);

    GLuint GetGLProgram() const { return m_Program; }
    // The vertex channels its attributes read; 0 until it is built.
    int32_t GetVertexInputMask() const { return m_VertexInputMask; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    bool HasGeometryStage() const { return m_HasGeometry != 0; }
    // The engine topology its geometry stage reads; meaningful with one.
    int GetGeometryInputPrimitive() const { return m_GeometryInput; }
    bool HasTessellation() const { return m_HasHull != 0 || m_HasDomain != 0; }
    // The stage texts as compiled (after patching), for diagnostics.
    const core::string& GetStageSource(int slot) const { return m_Sources[slot]; }

    // The text with everything before the first and after the last space,
    // line feed or tab removed.
    static core::string TrimSource(const core::string& text);
    // End of the version line, extension directives and comments at the top.
    static size_t FindHeaderEnd(const core::string& text);

private:
    bool Build(const core::string& text, CreateGpuProgramOutput& output, int32_t& vertexInputMask);
    bool CompileAndLink(int32_t& vertexInputMask);
    void PostLinkSetup(GpuProgramParameters& params, dynamic_array<int32_t>* names);
    void DiscoverParameters(GpuProgramParameters& params, dynamic_array<int32_t>* names);
    void BuildUniformCache(const GpuProgramParameters& params);
    const uint8_t* ApplyLooseBlock(const GpuProgramParameters& params, const uint8_t* cursor);
    const uint8_t* ApplyBufferBlock(GfxDeviceGLES* device, const GpuProgramParameters& params, int bufferIndex, const uint8_t* cursor);
    void UploadLoose(const ValueParameter& param, int cacheIndex, int count, const uint8_t* data);

    dynamic_array<int32_t> m_CacheOffsets;
    dynamic_array<uint32_t> m_CacheValues;
    GLuint m_Shaders[kGlslSlotCount];
    uint8_t m_Ready[2];
    uint8_t m_HasGeometry;
    uint8_t m_HasHull;
    uint8_t m_HasDomain;
    GLuint m_Program;
    int32_t m_GeometryInput;
    int32_t m_TessOutputVertices;
    uint32_t m_ClipDistanceMask;
    int32_t m_VertexInputMask;
    core::string m_Sources[kGlslSlotCount];
};
