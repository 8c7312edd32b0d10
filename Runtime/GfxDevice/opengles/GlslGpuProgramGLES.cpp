/*
 * Turns one GLSL text that holds several stage blocks into a linked GLES program, records its
 * uniforms, blocks, samplers, images and storage buffers in GpuProgramParameters, and later
 * uploads values from a packed parameter stream. The constructor runs Build, CompileAndLink,
 * PostLinkSetup (bind, then DiscoverParameters) and BuildUniformCache in that order, and clears
 * m_NotSupported only when every step succeeds. ApplyGpuProgramParameters walks the stream section
 * by section: loose uniforms, one section per constant buffer, textures, compute buffers and
 * samplers. Loose non-matrix uniforms go through m_CacheValues, a word-per-scalar copy of what was
 * last sent, located through m_CacheOffsets.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const uint32_t kGlslCacheUnset = 0x7FC00000u;
const int kGlslMaxCachedScalars = 64;
const int kGlslMaxStorageBindings = 24;

// Each channel appears under two spellings, and both share one mask bit. CompileAndLink assigns
// attribute locations in this table's order, not in channel order.
const struct
{
    const char* name;
    int channel;
} kGlslAttributes[] = {
    { "_glesVertex", 0 }, { "in_POSITION0", 0 }, { "_glesInternalTessPos", 0 }, { "in_INTERNALTESSPOS0", 0 },
    { "_glesNormal", 1 }, { "in_NORMAL0", 1 }, { "_glesColor", 2 }, { "in_COLOR0", 2 },
    { "_glesMultiTexCoord0", 3 }, { "in_TEXCOORD0", 3 }, { "_glesMultiTexCoord1", 4 }, { "in_TEXCOORD1", 4 },
    { "_glesMultiTexCoord2", 5 }, { "in_TEXCOORD2", 5 }, { "_glesMultiTexCoord3", 6 }, { "in_TEXCOORD3", 6 },
    { "_glesTANGENT", 7 }, { "in_TANGENT0", 7 },
};

// A plain substring test, so a name inside a longer identifier or inside a comment also counts.
bool GlslContains(const core::string& text, const char* what)
{
    return std::strstr(text.c_str(), what) != nullptr;
}

bool GlslEndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Puts text after the leading directives and comments, for example after the version line, where a
// directive or a precision statement is allowed.
core::string GlslInsertAfterHeader(const core::string& source, const char* text)
{
    const size_t at = GlslGpuProgramGLES::FindHeaderEnd(source);
    core::string result(source.get_memory_label());
    result.append(source.c_str(), at);
    result.append(text);
    result.append(source.c_str() + at, source.size() - at);
    return result;
}

bool GlslHasGeometryShaders() { return (GetGraphicsCaps().shaderCaps & 0x1000u) != 0; }
bool GlslHasTessellationShaders() { return (GetGraphicsCaps().shaderCaps & 0x20000u) != 0; }
bool GlslHasComputeShaders() { return (GetGraphicsCaps().shaderCaps & 0x4000u) != 0; }

// GL matrix type of C columns and R rows, 0 for other shapes.
GLenum GlslMatrixType(int columns, int rows)
{
    // Indexed as [columns-2][rows-2], matching GL's matCxR naming; for example (3, 4) gives
    // GL_FLOAT_MAT3x4.
    static const GLenum kTypes[3][3] = {
        { GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4 },
        { GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4 },
        { GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4 },
    };
    if (columns < 2 || columns > 4 || rows < 2 || rows > 4)
        return 0;
    return kTypes[columns - 2][rows - 2];
}

// A reverse lookup that tries all nine shapes. Any GL type that is not a float matrix returns
// false and leaves columns and rows untouched.
bool GlslMatrixShape(GLenum type, int& columns, int& rows)
{
    for (int c = 2; c <= 4; ++c)
        for (int r = 2; r <= 4; ++r)
            if (GlslMatrixType(c, r) == type)
            {
                columns = c;
                rows = r;
                return true;
            }
    return false;
}

bool GlslVectorShape(GLenum type, int& valueType, int& dimension)
{
    // Value type 0 is float, 1 int, 2 bool and 5 unsigned. Since UploadLoose treats only 0 and 5
    // specially, bools are uploaded through the int calls.
    static const struct { GLenum type; int valueType; int dimension; } kVectors[] = {
        { GL_FLOAT, 0, 1 }, { GL_FLOAT_VEC2, 0, 2 }, { GL_FLOAT_VEC3, 0, 3 }, { GL_FLOAT_VEC4, 0, 4 },
        { GL_INT, 1, 1 }, { GL_INT_VEC2, 1, 2 }, { GL_INT_VEC3, 1, 3 }, { GL_INT_VEC4, 1, 4 },
        { GL_BOOL, 2, 1 }, { GL_BOOL_VEC2, 2, 2 }, { GL_BOOL_VEC3, 2, 3 }, { GL_BOOL_VEC4, 2, 4 },
        { GL_UNSIGNED_INT, 5, 1 }, { GL_UNSIGNED_INT_VEC2, 5, 2 }, { GL_UNSIGNED_INT_VEC3, 5, 3 }, { GL_UNSIGNED_INT_VEC4, 5, 4 },
    };
    for (const auto& v : kVectors)
        if (v.type == type)
        {
            valueType = v.valueType;
            dimension = v.dimension;
            return true;
        }
    return false;
}

// 0 not an image, 1 an image, 2 a buffer image.
int GlslImageKind(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return 1;
    case GL_IMAGE_BUFFER: case GL_INT_IMAGE_BUFFER: case GL_UNSIGNED_INT_IMAGE_BUFFER:
        return 2;
    default:
        return 0;
    }
}

// Values converted for upload: on the stack up to 499 words, else TempAlloc.
class GlslScratchWords
{
public:
    explicit GlslScratchWords(size_t count)
        : m_Words(count <= kStackWords ? m_Stack : static_cast<uint32_t*>(MIRUX_MALLOC(kMemTempAlloc, count * 4))) {}
    ~GlslScratchWords()
    {
        if (m_Words != m_Stack)
            MIRUX_FREE(kMemTempAlloc, m_Words);
    }
    // Copying is disabled because m_Words may point into the object's own m_Stack; a copy would
    // point at the original's array, or free the same heap block twice.
    GlslScratchWords(const GlslScratchWords&) = delete;
    GlslScratchWords& operator=(const GlslScratchWords&) = delete;
    uint32_t* data() { return m_Words; }

private:
    static const size_t kStackWords = 499;
    uint32_t m_Stack[kStackWords];
    // Points either at m_Stack or at a kMemTempAlloc block of count words; the destructor frees
    // only the second kind.
    uint32_t* m_Words;
};

// A sheet value (a float) as the uniform's type wants it.
uint32_t GlslConvertWord(const uint8_t* source, int type)
{
    float value;
    std::memcpy(&value, source, 4);
    uint32_t word;
    // Type 0 keeps the float's bits. Type 5 truncates the float to unsigned, and every other type
    // truncates it to a signed int, so 2.7f gives 2 and -1.5f gives -1.
    if (type == 0)
        std::memcpy(&word, source, 4);
    else if (type == 5)
        word = uint32_t(value);
    else
    {
        const int32_t signedValue = int32_t(value);
        std::memcpy(&word, &signedValue, 4);
    }
    return word;
}

// The upper-left 3x3 of column-major 4x4 matrices, each column padded to
// pad floats.
void GlslPackMatrices3x3(const uint8_t* source, int count, int pad, float* out)
{
    // Each source matrix is 64 bytes. Output column c gets matrix[c*4 + r] for r < 3 and zeros for
    // the padding, so pad 3 gives 9 floats a matrix and pad 4 gives 12.
    for (int m = 0; m < count; ++m)
    {
        float matrix[16];
        std::memcpy(matrix, source + size_t(m) * 64, 64);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < pad; ++r)
                *out++ = r < 3 ? matrix[c * 4 + r] : 0.0f;
    }
}

// Reads through memcpy so the stream cursor need not be 4-byte aligned.
uint32_t GlslReadWord(const uint8_t* cursor)
{
    uint32_t word;
    std::memcpy(&word, cursor, 4);
    return word;
}
}

GlslGpuProgramGLES::GlslGpuProgramGLES(int, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output)
    : m_CacheOffsets(kMemGfxDevice)
    , m_CacheValues(kMemGfxDevice)
    , m_Shaders()
    , m_Ready()
    , m_HasGeometry(0)
    , m_HasHull(0)
    , m_HasDomain(0)
    , m_Program(0)
    , m_GeometryInput(0)
    , m_TessOutputVertices(0)
    , m_ClipDistanceMask(0)
    , m_VertexInputMask(0)
{
    m_Kind = kGpuProgramKindGLSL;
    if (source.empty())
        return;
    // Set before anything can fail, so every early return below leaves the program marked
    // unsupported. The mask output defaults to -1 for the same reason.
    m_NotSupported = 1;
    output.vertexInputMask = -1;
    const core::string text(reinterpret_cast<const char*>(source.data()), source.size(), kMemShader);
    int32_t vertexInputMask = -1;
    if (GetActiveGLESDriver() == nullptr || !Build(text, output, vertexInputMask))
    {
        ConsolePrint("Note: Creation of internal variant of shader '%s' failed.\n", output.GetShaderName());
        return;
    }
    output.vertexInputMask = vertexInputMask;
    // A -1 mask, meaning the attributes could not all be bound, is stored as 0.
    m_VertexInputMask = vertexInputMask < 0 ? 0 : vertexInputMask;
    GpuProgramParameters* params = MIRUX_NEW(GpuProgramParameters, kMemGfxDevice)();
    output.parameters = params;
    // Parameters must be discovered before the cache is sized from them and before the texture
    // count is checked against the texture-unit limit.
    PostLinkSetup(*params, output.propertyNames);
    BuildUniformCache(*params);
    if (int(params->GetTextureParams().size()) > GetGraphicsCaps().maxTexUnits)
    {
        ConsolePrint("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", output.GetShaderName());
        return;
    }
    m_NotSupported = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    GLESDriver* driver = GetActiveGLESDriver();
    if (driver == nullptr)
        return;
    // Handles of 0 or GLuint(-1) are skipped. Without an active driver nothing is deleted.
    for (GLuint& shader : m_Shaders)
        if (shader != 0 && shader != GLuint(-1))
            driver->DeleteShader(shader);
    if (m_Program != 0 && m_Program != GLuint(-1))
        driver->DeleteProgram(m_Program);
}

// Strips spaces, newlines and tabs from both ends but leaves carriage returns; " \tabc\n" becomes
// "abc", and an all-blank text becomes empty.
core::string GlslGpuProgramGLES::TrimSource(const core::string& text)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    return core::string(begin, size_t(end - begin), text.get_memory_label());
}

// Returns the offset of the first character that is not whitespace, a directive line or a comment.
// For "#version 300 es\n// c\nvoid main" it returns 21, the 'v' of void. Text that is all header
// returns its full size.
size_t GlslGpuProgramGLES::FindHeaderEnd(const core::string& text)
{
    const char* const s = text.c_str();
    const size_t n = text.size();
    size_t i = 0;
    for (;;)
    {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
            ++i;
        if (i >= n)
            return n;
        if (s[i] == '#')
        {
            // A directive to its line's end; a block comment inside it
            // resumes the scan as at a line start.
            while (i < n && s[i] != '\n' && !(s[i] == '/' && i + 1 < n && s[i + 1] == '*'))
                ++i;
            if (i < n && s[i] == '/')
            {
                // An unterminated block comment runs to the end of the text.
                const char* close = std::strstr(s + i + 2, "*/");
                i = close == nullptr ? n : size_t(close - s) + 2;
            }
            continue;
        }
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '/')
        {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '*')
        {
            const char* close = std::strstr(s + i + 2, "*/");
            i = close == nullptr ? n : size_t(close - s) + 2;
            continue;
        }
        return i;
    }
}

bool GlslGpuProgramGLES::Build(const core::string& text, CreateGpuProgramOutput&, int32_t& vertexInputMask)
{
    core::string rest[5];
    // Each extraction's leftover text feeds the next one. Whatever is left after all five stages
    // becomes the common code placed in front of the stage blocks.
    const core::string vertex = ExtractShaderStageSource("VERTEX", text, &rest[0]);
    const core::string fragment = ExtractShaderStageSource("FRAGMENT", rest[0], &rest[1]);
    const core::string geometry = ExtractShaderStageSource("GEOMETRY", rest[1], &rest[2]);
    const core::string domain = ExtractShaderStageSource("DOMAIN", rest[2], &rest[3]);
    const core::string hull = ExtractShaderStageSource("HULL", rest[3], &rest[4]);
    const core::string& common = rest[4];

    // Vertex and fragment get the common code whenever their block is non-empty. The other stages
    // get it only when their block is longer than two characters; otherwise the block is kept as
    // it is, so an empty stage stays empty.
    auto withCommon = [&common](const core::string& block, bool always) {
        if (!always && block.size() <= 2)
            return block;
        core::string joined(common);
        joined += block;
        return joined;
    };
    m_Sources[kGlslSlotVertex] = TrimSource(withCommon(vertex, !vertex.empty()));
    m_Sources[kGlslSlotFragment] = TrimSource(withCommon(fragment, !fragment.empty()));
    m_Sources[kGlslSlotGeometry] = TrimSource(withCommon(geometry, false));
    m_Sources[kGlslSlotHull] = TrimSource(withCommon(hull, false));
    m_Sources[kGlslSlotDomain] = TrimSource(withCommon(domain, false));

    if (GetGraphicsCaps().gles.hasClipDistance)
    {
        static const char kClipMarker[] = "HLSLcc_ClipDistances_";
        // Every marker found ORs the decimal number that follows it into the mask; for example,
        // markers ending in 1 and 4 give a mask of 5.
        for (const char* p = std::strstr(m_Sources[kGlslSlotVertex].c_str(), kClipMarker); p != nullptr; p = std::strstr(p + 1, kClipMarker))
            m_ClipDistanceMask |= uint32_t(std::strtoul(p + sizeof(kClipMarker) - 1, nullptr, 10));
    }
    return CompileAndLink(vertexInputMask);
}

bool GlslGpuProgramGLES::CompileAndLink(int32_t& vertexInputMask)
{
    GLESDriver& driver = *GetActiveGLESDriver();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A geometry or tessellation stage the device cannot run fails the whole program before
    // anything is compiled.
    if ((!m_Sources[kGlslSlotGeometry].empty() && !GlslHasGeometryShaders())
        || ((!m_Sources[kGlslSlotHull].empty() || !m_Sources[kGlslSlotDomain].empty()) && !GlslHasTessellationShaders()))
        return false;

    core::string& vertex = m_Sources[kGlslSlotVertex];
    bool compiledVertex = false;
    if (!vertex.empty())
    {
        if (!caps.gles.hasVertexTextures && (GlslContains(vertex, "texture2D") || GlslContains(vertex, "tex2D")))
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
        else
        {
            if (caps.gles.isAdreno)
                vertex = GlslInsertAfterHeader(vertex, "#define MIRUX_ADRENO_ES3 1\n");
            if (caps.gles.isNVIDIA && !caps.gles.hasVertexTextures)
            {
                // Only the last #extension line at or before the first mention of the
                // external-image extension is cut, up to but not including its newline. If that
                // line has no newline, everything from the directive on is dropped.
                const char* external = std::strstr(vertex.c_str(), "GL_OES_EGL_image_external");
                if (external != nullptr)
                {
                    const char* begin = vertex.c_str();
                    const char* directive = nullptr;
                    for (const char* p = std::strstr(begin, "#extension"); p != nullptr && p <= external; p = std::strstr(p + 1, "#extension"))
                        directive = p;
                    if (directive != nullptr)
                    {
                        const char* lineEnd = std::strchr(directive, '\n');
                        core::string cut(vertex.get_memory_label());
                        cut.append(begin, size_t(directive - begin));
                        if (lineEnd != nullptr)
                            cut.append(lineEnd);
                        vertex = cut;
                    }
                }
            }
            m_Shaders[kGlslSlotVertex] = driver.CreateShader(kGLESShaderStageVertex, vertex.c_str());
            compiledVertex = true;
        }
    }

    core::string& fragment = m_Sources[kGlslSlotFragment];
    bool compiledFragment = false;
    if (!fragment.empty())
    {
        const int level = GetCurrentGLESContextLevel();
        // Context levels 1 to 4 get a default float precision when the fragment source declares
        // neither highp nor mediump; highp is used only when the caps report support for it in
        // fragment shaders.
        if (level >= 1 && level <= 4 && !GlslContains(fragment, "precision highp float") && !GlslContains(fragment, "precision mediump float"))
            fragment = GlslInsertAfterHeader(fragment, caps.gles.hasHighpFragment ? "precision highp float;\n" : "precision mediump float;\n");
        if (caps.gles.isAdreno)
            fragment = GlslInsertAfterHeader(fragment, "#define MIRUX_ADRENO_ES3 1\n");
        m_Shaders[kGlslSlotFragment] = driver.CreateShader(kGLESShaderStageFragment, fragment.c_str());
        compiledFragment = true;
    }
    const struct { int slot; int stage; } kOthers[] = {
        { kGlslSlotGeometry, kGLESShaderStageGeometry }, { kGlslSlotHull, kGLESShaderStageTessControl }, { kGlslSlotDomain, kGLESShaderStageTessEvaluation },
    };
    // The initializer puts the vertex and fragment flags at positions 1 and 2, and the check loop
    // starts at 1, so those two slots must be 1 and 2.
    bool compiled[kGlslSlotCount] = { false, compiledVertex, compiledFragment, false, false, false };
    for (const auto& other : kOthers)
        if (!m_Sources[other.slot].empty())
        {
            m_Shaders[other.slot] = driver.CreateShader(other.stage, m_Sources[other.slot].c_str());
            compiled[other.slot] = true;
        }

    bool ok = true;
    // Every compiled stage is checked before returning, and each stage that fails has its handle
    // zeroed.
    for (int slot = 1; slot < kGlslSlotCount; ++slot)
        if (compiled[slot] && !driver.CheckShader(m_Shaders[slot]))
        {
            m_Shaders[slot] = 0;
            ok = false;
        }
    if (!ok)
        return false;

    m_Program = driver.CreateProgram(m_Shaders[kGlslSlotVertex], m_Shaders[kGlslSlotHull], m_Shaders[kGlslSlotDomain], m_Shaders[kGlslSlotGeometry], m_Shaders[kGlslSlotFragment]);

    int32_t mask = 0;
    int location = 0;
    bool bound = true;
    // Locations count up from 0 in table order for each name found in the vertex source. For
    // example, in_POSITION0 and in_TEXCOORD0 get locations 0 and 1 and a mask of 1 | 8 = 9. The
    // bindings must be made before LinkProgram, because GL applies them at link time.
    for (const auto& attribute : kGlslAttributes)
    {
        if (!GlslContains(vertex, attribute.name))
            continue;
        if (location >= caps.gles.maxVertexAttributes)
        {
            ErrorString(FormatString("Shader uses too many vertex attributes for this platform (max is %i)", caps.gles.maxVertexAttributes).c_str());
            bound = false;
            break;
        }
        driver.gl.glBindAttribLocation(m_Program, GLuint(location++), attribute.name);
        mask |= 1 << attribute.channel;
    }
    // If the attribute limit was hit, the caller's mask keeps the -1 it passed in.
    if (bound)
        vertexInputMask = mask;

    driver.LinkProgram(m_Program);
    if (!driver.CheckProgram(m_Program))
    {
        m_Program = 0;
        return false;
    }
    m_Ready[0] = m_Ready[1] = 1;
    m_HasGeometry = m_Shaders[kGlslSlotGeometry] != 0;
    m_HasHull = m_Shaders[kGlslSlotHull] != 0;
    m_HasDomain = m_Shaders[kGlslSlotDomain] != 0;
    if (m_HasHull)
        driver.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_TessOutputVertices);
    if (m_HasGeometry)
    {
        GLint input = 0;
        driver.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
        // Maps the geometry shader's GL input primitive to the engine's own input code. Any other
        // primitive deletes the program and fails.
        switch (input)
        {
        case GL_POINTS: m_GeometryInput = 5; break;
        case GL_LINES: m_GeometryInput = 3; break;
        case GL_LINE_STRIP: m_GeometryInput = 4; break;
        case GL_TRIANGLES: m_GeometryInput = 0; break;
        case GL_TRIANGLE_STRIP: m_GeometryInput = 1; break;
        default:
            LogEntry("GLSL shader program has a geometry shader with unsupported primitive input type", 0, __FILE__, __LINE__, kLogModeError | kLogModeNoStackTrace);
            driver.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

void GlslGpuProgramGLES::PostLinkSetup(GpuProgramParameters& params, dynamic_array<int32_t>* names)
{
    GfxDeviceGLES* device = GetActiveGfxDeviceGLES();
    if (device != nullptr)
        device->GetRenderState().SetProgram(m_Program, HasTessellation(), m_TessOutputVertices, 0);
    else
        GetActiveGLESDriver()->BindProgram(m_Program, HasTessellation());
    DiscoverParameters(params, names);
    if (device != nullptr)
        for (int c = 0; c < params.GetConstantBufferCount(); ++c)
        {
            const ConstantBuffer& cb = params.GetConstantBuffer(c);
            device->UpdateConstantBuffer(cb.name, cb.size, nullptr);
        }
}

void GlslGpuProgramGLES::DiscoverParameters(GpuProgramParameters& params, dynamic_array<int32_t>* names)
{
    GLESDriver& driver = *GetActiveGLESDriver();
    const GLESEntryPointTable& gl = driver.gl;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool compute = GlslHasComputeShaders();
    char name[1024];

    if (caps.gles.hasUniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            GLint size = 0;
            gl.glGetActiveUniformBlockName(m_Program, GLuint(i), sizeof(name), &length, name);
            gl.glGetActiveUniformBlockiv(m_Program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            // Block i always gets binding point i. Blocks whose names start with MiruxInstancing
            // are marked as instancing buffers.
            const int kind = std::strncmp(name, "MiruxInstancing", 15) == 0 ? kConstantBufferInstancing : kConstantBufferOrdinary;
            params.AddConstantBuffer(name, size, i, kind);
            gl.glUniformBlockBinding(m_Program, GLuint(i), GLuint(i));
        }
    }

    dynamic_array<int32_t>& counterBindings = params.GetAtomicCounterBindings();
    if (compute)
    {
        GLint counters = 0;
        gl.glGetProgramInterfaceiv(m_Program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counters);
        for (GLint i = 0; i < counters; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gl.glGetProgramResourceiv(m_Program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr, &binding);
            // Bindings are stored in atomic-counter-buffer index order, so a counter's buffer
            // index can be used as an index into this list.
            counterBindings.push_back(binding);
        }
    }

    struct Counter
    {
        std::string name;
        int binding;
        int offset;
    };
    std::vector<Counter> counterList;
    GLint uniforms = 0;
    gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &uniforms);
    int textureUnit = 0;
    for (GLint i = 0; i < uniforms; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(m_Program, GLuint(i), sizeof(name), &length, &arraySize, &type, name);
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        GLint location = gl.glGetUniformLocation(m_Program, name);
        GLint blockIndex = -1;
        // A uniform with no location is expected to live in a block. Its byte offset takes the
        // place of the location, and its block index is read. If it is in no uniform block,
        // compute-capable devices look up its shader-storage block instead.
        if (location == -1 && caps.gles.hasUniformBuffers)
        {
            const GLuint index = GLuint(i);
            gl.glGetActiveUniformsiv(m_Program, 1, &index, GL_UNIFORM_OFFSET, &location);
            gl.glGetActiveUniformsiv(m_Program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            if (blockIndex < 0 && compute)
            {
                const GLenum property = GL_BLOCK_INDEX;
                gl.glGetProgramResourceiv(m_Program, GL_BUFFER_VARIABLE, index, 1, &property, 1, nullptr, &blockIndex);
            }
        }

        std::string paramName(name);
        int flags = 1;
        // A name such as hlslcc_mtx4x4Model[0] with GL array size 4 takes rows from character 10
        // and columns from character 12, becomes a mat4 with array size 4/4 = 1, and is renamed
        // "Model[0]" and then "Model". Flags become 3.
        if (paramName.compare(0, 10, "hlslcc_mtx") == 0 && paramName.size() > 13 && paramName[11] == 'x'
            && paramName[10] >= '0' && paramName[10] <= '9' && paramName[12] >= '0' && paramName[12] <= '9')
        {
            const int rows = paramName[10] - '0';
            const int columns = paramName[12] - '0';
            const GLenum matrix = GlslMatrixType(columns, rows);
            if (matrix != 0)
                type = matrix;
            if (columns > 0)
                arraySize /= columns;
            paramName.erase(0, 13);
            if (paramName.size() > 3 && arraySize == 1 && paramName[paramName.size() - 3] == '[')
                paramName.erase(paramName.size() - 3);
            flags = 3;
        }
        // A trailing [0] marks an array and is stripped. An array size above 1 without it is
        // rejected. Non-arrays get array size 0, and only they lose an hlslcc_zcmp prefix.
        const bool endsInZero = paramName.size() >= 4 && GlslEndsWith(paramName, "[0]");
        if (endsInZero || arraySize > 1)
        {
            if (!endsInZero)
            {
                ErrorString(FormatString("GLSL: unsupported array parameter '%s'", paramName.c_str()).c_str());
                continue;
            }
            paramName.erase(paramName.size() - 3);
        }
        else
        {
            arraySize = 0;
            if (paramName.compare(0, 11, "hlslcc_zcmp") == 0)
                paramName.erase(0, 11);
        }

        int valueType, dimension, columns, rows;
        if (GlslVectorShape(type, valueType, dimension))
        {
            params.AddVectorParam(paramName.c_str(), location, arraySize, valueType, dimension, blockIndex, names);
            continue;
        }
        if (GlslMatrixShape(type, columns, rows))
        {
            params.AddMatrixParam(paramName.c_str(), location, arraySize, 0, rows, columns, blockIndex, flags, names);
            continue;
        }
        // Counters count only on compute-capable devices and only when the name ends in _counter
        // (for example "Data_counter" becomes "Data"). The offset recorded is the location, which
        // for a uniform with no location holds the GL_UNIFORM_OFFSET read above.
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            if (!compute || paramName.size() < 9 || !GlslEndsWith(paramName, "_counter"))
                continue;
            paramName.erase(paramName.size() - 8);
            // A counter's buffer is named by its atomic-counter buffer index,
            // not by a block or buffer-variable index.
            const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
            gl.glGetProgramResourceiv(m_Program, GL_UNIFORM, GLuint(i), 1, &property, 1, nullptr, &blockIndex);
            if (blockIndex < 0 || size_t(blockIndex) >= counterBindings.size())
            {
                ErrorString(FormatString("GLSL: atomic counter '%s' names buffer %d of the %d the program has", paramName.c_str(), int(blockIndex), int(counterBindings.size())).c_str());
                continue;
            }
            counterList.push_back(Counter{ paramName, counterBindings[blockIndex], location });
            continue;
        }
        const int samplerDimension = GLESTranslation::DimensionFromSamplerType(type);
        if (samplerDimension >= 0)
        {
            // Sampler units are handed out in uniform order starting at 0. A dimension code of 7
            // is recorded as a buffer parameter with bit 31 set on the unit.
            const int unit = textureUnit++;
            gl.glUniform1i(location, unit);
            if (samplerDimension == 7)
                params.AddBufferParam(paramName.c_str(), int(uint32_t(unit) | 0x80000000u), names, -1, -1);
            else
                params.AddTextureParam(paramName.c_str(), unit, -1, samplerDimension, names);
            continue;
        }
        const int image = GlslImageKind(type);
        if (image != 0)
        {
            GLint unit = 0;
            // An image keeps the unit already set in the program. Buffer images are marked by
            // setting bit 30.
            gl.glGetUniformiv(m_Program, location, &unit);
            params.AddImageParam(paramName.c_str(), image == 2 ? int(uint32_t(unit) | 0x40000000u) : unit);
        }
    }

    if (compute)
    {
        struct Storage
        {
            bool used = false;
            std::string name;
            int counterBinding = -1;
            int counterOffset = 0;
        };
        Storage storage[kGlslMaxStorageBindings];
        GLint blocks = 0;
        gl.glGetProgramInterfaceiv(m_Program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            gl.glGetProgramResourceName(m_Program, GL_SHADER_STORAGE_BLOCK, GLuint(i), sizeof(name), &length, name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gl.glGetProgramResourceiv(m_Program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
            if (binding < 0 || binding >= kGlslMaxStorageBindings)
            {
                ErrorString(FormatString("GLSL: storage block '%s' uses binding %d; bindings 0 to %d exist", name, int(binding), kGlslMaxStorageBindings - 1).c_str());
                continue;
            }
            // Blocks are kept by binding, so buffer parameters are added in ascending binding
            // order whatever order GL reports them in. A counter named like its block is attached
            // to that block and removed from the leftover list.
            Storage& entry = storage[binding];
            entry.used = true;
            entry.name = name;
            for (size_t c = 0; c < counterList.size(); ++c)
                if (counterList[c].name == entry.name)
                {
                    entry.counterBinding = counterList[c].binding;
                    entry.counterOffset = counterList[c].offset;
                    counterList.erase(counterList.begin() + c);
                    break;
                }
        }
        for (int b = 0; b < kGlslMaxStorageBindings; ++b)
            if (storage[b].used)
                params.AddBufferParam(storage[b].name.c_str(), b, names, storage[b].counterBinding, storage[b].counterOffset);
        // Counters with no matching storage block are added with buffer binding -1.
        for (const Counter& counter : counterList)
            params.AddBufferParam(counter.name.c_str(), -1, names, counter.binding, counter.offset);
    }
    params.Finalize();
}

void GlslGpuProgramGLES::BuildUniformCache(const GpuProgramParameters& params)
{
    int32_t slots = 0;
    // Offsets are given in order, loose parameters first and then each constant buffer's
    // parameters. Each parameter takes rows * columns * max(1, arraySize) words, so a non-array
    // 4x4 matrix takes 16.
    auto add = [this, &slots](const dynamic_array<ValueParameter>& list) {
        for (const ValueParameter& param : list)
        {
            m_CacheOffsets.push_back(slots);
            slots += int32_t(param.rowCount) * int32_t(param.columnCount) * std::max(1, int(param.arraySize));
        }
    };
    add(params.GetValueParams());
    for (int c = 0; c < params.GetConstantBufferCount(); ++c)
        add(params.GetConstantBuffer(c).valueParams);
    // Every slot starts as kGlslCacheUnset, so the first upload is skipped only if the converted
    // words happen to equal that value.
    m_CacheValues.resize_initialized(size_t(slots), kGlslCacheUnset);
}

void GlslGpuProgramGLES::ApplyGpuProgramParameters(const GpuProgramParameters& params, const uint8_t* buffer)
{
    if (m_Program == 0 || buffer == nullptr)
        return;
    GfxDeviceGLES* device = GetActiveGfxDeviceGLES();
    if (device != nullptr)
    {
        device->GetRenderState().SetProgram(m_Program, HasTessellation(), m_TessOutputVertices, m_ClipDistanceMask);
        // Binding points are reset on every apply, before ApplyBufferBlock sets this program's
        // buffers again.
        device->GetUniformBuffers().ResetBindingPoints();
    }
    else
        GetActiveGLESDriver()->BindProgram(m_Program, HasTessellation());

    const uint8_t* cursor = ApplyLooseBlock(params, buffer);
    for (int c = 0; c < params.GetConstantBufferCount(); ++c)
        cursor = ApplyBufferBlock(device, params, c, cursor);
    // Without a device only the uniform values are applied; the texture, buffer and sampler
    // sections are not read.
    if (device == nullptr)
        return;
    cursor = ApplyTextureSection(cursor, *device, 1);
    const dynamic_array<BufferBinding>& buffers = params.GetBufferParams();
    // Each entry is a pair of words, a buffer-parameter number and a handle, ending at 0xFFFFFFFF.
    // A zero handle or an out-of-range number is skipped but still consumed, and the terminator
    // word is stepped over afterwards.
    for (uint32_t number = GlslReadWord(cursor); number != 0xFFFFFFFFu; number = GlslReadWord(cursor))
    {
        const int32_t handle = int32_t(GlslReadWord(cursor + 4));
        cursor += 8;
        if (handle != 0 && number < buffers.size())
            device->BindComputeBufferForProgram(buffers[number], handle);
    }
    cursor += 4;
    ApplySamplerSection(cursor, *device, 1);
}

const uint8_t* GlslGpuProgramGLES::ApplyLooseBlock(const GpuProgramParameters& params, const uint8_t* cursor)
{
    const dynamic_array<ValueParameter>& list = params.GetValueParams();
    // Each header holds the parameter number in its low 16 bits and the element count in its high
    // 16 bits. For example, 0x00030002 is parameter 2 with 3 elements; for a vector that advances
    // the cursor 3*16 = 48 bytes. A number past the list stops the scan.
    for (uint32_t header = GlslReadWord(cursor); header != kGpuParamBlockEnd; header = GlslReadWord(cursor))
    {
        cursor += 4;
        const uint32_t number = header & 0xFFFFu;
        const int count = int(header >> 16);
        if (number >= list.size())
            break;
        const ValueParameter& param = list[number];
        // In the stream every matrix takes 64 bytes, every scalar 4 bytes, and every vector 16
        // bytes regardless of its width.
        const int elementBytes = (param.flags & kValueParamFlagMatrix) ? 64 : (param.columnCount == 1 ? 4 : 16);
        UploadLoose(param, int(number), count, cursor);
        cursor += size_t(count) * size_t(elementBytes);
    }
    return cursor + 4;
}

void GlslGpuProgramGLES::UploadLoose(const ValueParameter& param, int cacheIndex, int count, const uint8_t* data)
{
    const GLESEntryPointTable& gl = GetActiveGLESDriver()->gl;
    if (param.flags & kValueParamFlagMatrix)
    {
        // Parameters with the built-in binding flag are sent as arrays of row vectors, count*3
        // vec3 or count*4 vec4, instead of as matrices. Matrices skip the value cache, and shapes
        // other than 3x3 and 4x4 send nothing.
        const bool asVectors = (param.flags & kValueParamFlagBuiltinBinding) != 0;
        if (param.rowCount == 3 && param.columnCount == 3)
        {
            GlslScratchWords scratch(size_t(count) * 9);
            float* packed = reinterpret_cast<float*>(scratch.data());
            GlslPackMatrices3x3(data, count, 3, packed);
            if (asVectors)
                gl.glUniform3fv(param.index, count * 3, packed);
            else
                gl.glUniformMatrix3fv(param.index, count, GL_FALSE, packed);
        }
        else if (param.rowCount == 4 && param.columnCount == 4)
        {
            const float* values = reinterpret_cast<const float*>(data);
            if (asVectors)
                gl.glUniform4fv(param.index, count * 4, values);
            else
                gl.glUniformMatrix4fv(param.index, count, GL_FALSE, values);
        }
        return;
    }

    const int components = param.columnCount;
    const int scalars = count * components;
    GlslScratchWords scratch{ size_t(scalars) };
    uint32_t* words = scratch.data();
    // Elements are gathered from their 4- or 16-byte stream stride into tightly packed words,
    // which is the layout the glUniform*v calls take.
    const int stride = components == 1 ? 4 : 16;
    for (int e = 0; e < count; ++e)
        for (int c = 0; c < components; ++c)
            words[e * components + c] = GlslConvertWord(data + size_t(e) * stride + size_t(c) * 4, param.type);

    uint32_t* cache = m_CacheValues.data() + m_CacheOffsets[cacheIndex];
    // The GL call is skipped only for at most 64 scalars that are unchanged. The cache is
    // overwritten in every other case, so a float4[20] array (80 scalars) is always sent.
    if (scalars <= kGlslMaxCachedScalars && std::memcmp(cache, words, size_t(scalars) * 4) == 0)
        return;
    std::memcpy(cache, words, size_t(scalars) * 4);

    const GLint location = param.index;
    if (param.type == 0)
    {
        const float* v = reinterpret_cast<const float*>(words);
        switch (components)
        {
        case 1: gl.glUniform1fv(location, count, v); break;
        case 2: gl.glUniform2fv(location, count, v); break;
        case 3: gl.glUniform3fv(location, count, v); break;
        default: gl.glUniform4fv(location, count, v); break;
        }
    }
    else if (param.type == 5)
    {
        switch (components)
        {
        case 1: gl.glUniform1uiv(location, count, words); break;
        case 2: gl.glUniform2uiv(location, count, words); break;
        case 3: gl.glUniform3uiv(location, count, words); break;
        default: gl.glUniform4uiv(location, count, words); break;
        }
    }
    else
    {
        const GLint* v = reinterpret_cast<const GLint*>(words);
        switch (components)
        {
        case 1: gl.glUniform1iv(location, count, v); break;
        case 2: gl.glUniform2iv(location, count, v); break;
        case 3: gl.glUniform3iv(location, count, v); break;
        default: gl.glUniform4iv(location, count, v); break;
        }
    }
}

const uint8_t* GlslGpuProgramGLES::ApplyBufferBlock(GfxDeviceGLES* device, const GpuProgramParameters& params, int bufferIndex, const uint8_t* cursor)
{
    const ConstantBuffer& cb = params.GetConstantBuffer(bufferIndex);
    int target = -1;
    // With no device the target stays -1; the values are then not written, but the cursor still
    // moves past them so the stream stays aligned.
    if (device != nullptr)
        target = device->GetUniformBuffers().SetBindingPoint(cb.name, cb.bindPoint, cb.size);
    for (uint32_t header = GlslReadWord(cursor); header != kGpuParamBlockEnd; header = GlslReadWord(cursor))
    {
        cursor += 4;
        const uint32_t number = header & 0xFFFFu;
        const int count = int(header >> 16);
        if (number >= cb.valueParams.size())
            break;
        const ValueParameter& param = cb.valueParams[number];
        const bool matrix = (param.flags & kValueParamFlagMatrix) != 0;
        const int elementBytes = matrix ? 64 : (param.columnCount == 1 ? 4 : 16);
        if (target >= 0)
        {
            UniformBufferSetGLES& buffers = device->GetUniformBuffers();
            if (matrix)
            {
                if (param.rowCount == 3 && param.columnCount == 3)
                {
                    // Block layout pads each matrix column to four floats.
                    GlslScratchWords scratch(size_t(count) * 12);
                    GlslPackMatrices3x3(cursor, count, 4, reinterpret_cast<float*>(scratch.data()));
                    buffers.SetData(target, param.index, scratch.data(), count * 48);
                }
                else if (param.rowCount == 4 && param.columnCount == 4)
                    buffers.SetData(target, param.index, cursor, count * 64);
            }
            else if (param.type == 0 && param.columnCount > 1)
                buffers.SetData(target, param.index, cursor, count == 1 ? 4 * param.columnCount : count * 16);
            else
            {
                // Scalars of any type and non-float vectors are converted into zero-filled 4-word
                // slots. For example, an int2[3] writes 48 bytes, with words 2 and 3 of each slot
                // left at 0.
                const int components = param.columnCount;
                const int stride = components == 1 ? 4 : 16;
                GlslScratchWords scratch(size_t(count) * 4);
                uint32_t* words = scratch.data();
                std::memset(words, 0, size_t(count) * 16);
                for (int e = 0; e < count; ++e)
                    for (int c = 0; c < components; ++c)
                        words[e * 4 + c] = GlslConvertWord(cursor + size_t(e) * stride + size_t(c) * 4, param.type);
                const int bytes = count == 1 ? 4 * components : count * 16;
                buffers.SetData(target, param.index, words, bytes);
            }
        }
        // The cursor advances by the stream size, not by the bytes written, so matrix shapes that
        // are skipped still keep later headers aligned.
        cursor += size_t(count) * size_t(elementBytes);
    }
    return cursor + 4;
}
