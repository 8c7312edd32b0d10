/*
 * Decides whether a program type can run on the current renderer, holds the Metal back end's
 * program constructor, gives programs and creation outputs their defaults, and cuts one stage's
 * blocks out of a combined GLSL source. The type check tests renderer and type in a fixed order.
 * With no renderer everything passes, GLSL types need an OpenGL renderer whose caps list them, and
 * Metal stages need Metal. Extraction is a plain text scan with a depth counter over #if and
 * #endif, not a preprocessor.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Null until SetMetalGpuProgramFactory installs one.
GpuProgramFactory s_MetalProgramFactory = nullptr;

bool ProgramIsGLESRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

bool ProgramIsListedGLSLType(const GraphicsCaps& caps, int programType)
{
    const int count = caps.gles.supportedShaderProgramCount;
    // Bounded by both the reported count and the array's capacity, so a larger count cannot read
    // past the list.
    for (int i = 0; i < count && i < kMaxSupportedShaderPrograms; ++i)
        if (caps.gles.supportedShaderPrograms[i] == programType)
            return true;
    return false;
}

bool ProgramIsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A byte-by-byte search that never reads past end. It returns null when text is absent or longer
// than what is left.
const char* ProgramFindText(const char* from, const char* end, const char* text, size_t length)
{
    for (const char* p = from; p + length <= end; ++p)
        if (std::memcmp(p, text, length) == 0)
            return p;
    return nullptr;
}
}

CreateGpuProgramOutput::CreateGpuProgramOutput()
    : parameters(nullptr), vertexInputMask(-1), propertyNames(nullptr), shaderName(nullptr)
{
    // All bits set, so each word of both sets is -1.
    std::memset(sets, 0xFF, sizeof(sets));
}

GpuProgram::GpuProgram() : m_Kind(-1), m_NotSupported(0), m_Level(1)
{
    std::memset(m_Sets, 0xFF, sizeof(m_Sets));
}

void SetMetalGpuProgramFactory(GpuProgramFactory factory)
{
    s_MetalProgramFactory = factory;
}

GpuProgramFactory GetMetalGpuProgramFactory()
{
    return s_MetalProgramFactory;
}

int IsGpuProgramTypeUnsupported(int renderer, const GraphicsCaps& caps, int programType)
{
    // Without a renderer, nothing is reported unsupported. For example, GLSL type 5 on OpenGL ES 3
    // with 5 listed in caps gives 0, while the same type on Metal gives 1.
    if (renderer == kGfxRendererNone)
        return 0;
    if (programType == kShaderGpuProgramNone)
        return 1;
    if (programType >= kShaderGpuProgramGLSLFirst && programType <= kShaderGpuProgramGLSLLast)
        return ProgramIsGLESRenderer(renderer) && ProgramIsListedGLSLType(caps, programType) ? 0 : 1;
    if (programType >= 9 && programType <= 22)
        return 1;
    if (programType == kShaderGpuProgramMetalVS || programType == kShaderGpuProgramMetalFS)
        return renderer == kGfxRendererMetal ? 0 : 1;
    if (programType == kShaderGpuProgramLastKnown)
        return 1;
    // Creation is attempted so that it reports the unknown type.
    return 0;
}

int IsGpuProgramTypeUnsupported(int programType)
{
    const GfxDevice* device = GetGfxDevicePtr();
    // With no device the renderer is None, so the answer is 0.
    const int renderer = device != nullptr ? device->GetRenderer() : int(kGfxRendererNone);
    return IsGpuProgramTypeUnsupported(renderer, GetGraphicsCaps(), programType);
}

core::string ExtractShaderStageSource(const char* stageName, const core::string& source, core::string* remainder)
{
    static const char kEndif[] = "#endif";
    static const size_t kEndifLength = 6;
    // The remainder resumes behind "#endif" and the character after it.
    static const size_t kBehindEndif = 7;

    core::string result(source.get_memory_label());
    // Cleared first, so earlier contents never mix into the new remainder.
    if (remainder != nullptr)
        remainder->assign("", 0);

    core::string marker("#ifdef ");
    marker += stageName;
    const char* const begin = source.c_str();
    const char* const end = begin + source.size();

    bool foundBlock = false;
    const char* previousEndif = nullptr;
    const char* searchFrom = begin;
    for (;;)
    {
        const char* open = ProgramFindText(searchFrom, end, marker.c_str(), marker.size());
        if (open == nullptr)
            break;
        const char* body = open + marker.size();
        // The marker must be followed by whitespace, so "#ifdef VERTEXLIT" is not taken for stage
        // VERTEX. The search then moves on by one byte.
        if (body >= end || !ProgramIsWhitespace(*body))
        {
            searchFrom = open + 1;
            continue;
        }

        int depth = 1;
        const char* cursor = body;
        const char* closing = nullptr;
        // Each "#if" (which also matches "#ifdef" and "#ifndef") before the next "#endif" opens a
        // level. The "#endif" that brings the depth to 0 closes the block.
        while (depth > 0)
        {
            const char* nextEndif = ProgramFindText(cursor, end, kEndif, kEndifLength);
            if (nextEndif == nullptr)
                break;
            const char* nextIf = ProgramFindText(cursor, end, "#if", 3);
            if (nextIf != nullptr && nextIf < nextEndif)
            {
                ++depth;
                cursor = nextIf + 1;
            }
            else
            {
                --depth;
                closing = nextEndif;
                cursor = nextEndif + 1;
            }
        }
        // An unclosed block ends the scan. Blocks found before it are kept, and the rest goes to
        // the remainder as the tail.
        if (depth > 0)
            break;

        // The body starts at the whitespace after the marker and stops just before "#endif".
        result.append(body, size_t(closing - body));
        if (remainder != nullptr)
        {
            // Adds the text between the previous block's end (its "#endif" plus one more
            // character) and this block's "#ifdef".
            const char* from = previousEndif == nullptr ? begin : previousEndif + kBehindEndif;
            if (from < open)
                remainder->append(from, size_t(open - from));
        }
        foundBlock = true;
        previousEndif = closing;
        searchFrom = closing + 1;
    }

    if (remainder != nullptr)
    {
        // For example, "A#ifdef VERTEX\nx\n#endif\nB" gives "\nx\n" with remainder "AB".
        if (!foundBlock)
            remainder->assign(source.c_str(), source.size());
        else if (previousEndif + kBehindEndif <= end)
            remainder->append(previousEndif + kBehindEndif, size_t(end - (previousEndif + kBehindEndif)));
    }
    return result;
}
