// A compiled shader program variant of one back end, how the device makes one
// by program type, and the cut of one stage out of a combined GLSL source.
// The device that made a program destroys it (DestroyGpuProgram).
//
// Threading: programs are created on the main thread (also behind the
// device client) and used by the thread that owns the real device.
//
//   CreateGpuProgramOutput output;
//   if (!IsGpuProgramTypeUnsupported(type))
//       program = device.CreateGpuProgram(type, blob, output);
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

class GpuProgramParameters;
struct GraphicsCaps;

// Program types of serialized sub-programs.
enum GpuProgramType
{
    kShaderGpuProgramUnknown = 0,
    kShaderGpuProgramNone = 1,
    kShaderGpuProgramGLSLFirst = 2,
    kShaderGpuProgramGLSLLast = 8,
    kShaderGpuProgramMetalVS = 23,
    kShaderGpuProgramMetalFS = 24,
    kShaderGpuProgramLastKnown = 25,
};

// A 128-bit set copied from the owning sub-program.
struct GpuProgramBitSet128
{
    int32_t words[4];
};

// What the shader system passes in and gets back with a new program.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput();

    GpuProgramParameters* parameters;       // out: allocated by the program
    int32_t vertexInputMask;                // out: -1 when the program sets none
    dynamic_array<int32_t>* propertyNames;  // optional: non-built-in names used
    const core::string* shaderName;         // optional, for messages
    GpuProgramBitSet128 sets[2];

    const char* GetShaderName() const { return shaderName != nullptr ? shaderName->c_str() : "<unknown>"; }
};

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() {}
    virtual bool IsSupported() const { return m_NotSupported == 0; }

    int GetKind() const { return m_Kind; }
    int GetLevel() const { return m_Level; }
    void SetSets(const GpuProgramBitSet128& first, const GpuProgramBitSet128& second) { m_Sets[0] = first; m_Sets[1] = second; }
    const GpuProgramBitSet128& GetSet(int index) const { return m_Sets[index]; }

protected:
    int32_t m_Kind;          // 6: the OpenGL ES GLSL program
    uint8_t m_NotSupported;
    int32_t m_Level;
    GpuProgramBitSet128 m_Sets[2];
};

enum { kGpuProgramKindGLSL = 6 };

// 1 when the running device cannot use programs of this type (the shader
// system then skips the sub-program); the first form asks the current device.
int IsGpuProgramTypeUnsupported(int programType);
int IsGpuProgramTypeUnsupported(int renderer, const GraphicsCaps& caps, int programType);

// The back ends' program constructors as the base device's creation reaches
// them; the Metal device installs its own when it starts.
typedef GpuProgram* (*GpuProgramFactory)(int programType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output);
void SetMetalGpuProgramFactory(GpuProgramFactory factory);
GpuProgramFactory GetMetalGpuProgramFactory();

// The text of every "#ifdef <stage>" block of a combined source, nested
// conditionals included. With a remainder, it receives the text outside the
// blocks (the whole source when there is none).
core::string ExtractShaderStageSource(const char* stageName, const core::string& source, core::string* remainder);
