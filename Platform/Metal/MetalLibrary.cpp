#include "Platform/Metal/MetalLibrary.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Fragment buffer bindings are the index plus 31, so fragment buffers 0-30 land on 31-61 and never
// collide with vertex or kernel buffers 0-30; fragment buffer 2 becomes binding 33.
const uint8_t kFragmentBufferBase = 31;
// Vertex texture units are the index plus 32, so vertex textures 0-31 use units 32-63 while
// fragment and kernel textures use their index unchanged.
const uint8_t kVertexTextureUnitBase = 32;

// One function marker and the lines after it up to the next marker.
struct Section
{
    std::string name;
    MTLFunctionType type;
    std::string text;
    // Filled from the marker's three numbers, which only kernels are required to give; the
    // work-group header is emitted only for kernels.
    MTLSize threadgroupSize { 1, 1, 1 };
};

// The casts to unsigned char keep std::isspace defined for negative chars; an all-blank string
// trims to empty.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// "#define NAME {1, 2, 3}" cannot be parsed by GLSL: it becomes an int array constructor.
std::string RewriteBraceDefine(const std::string& line)
{
    // Only lines that start with #define after trimming are rewritten, and a rewritten line loses
    // its leading indentation because it is rebuilt from the trimmed text.
    const std::string trimmed = Trim(line);
    if (trimmed.compare(0, 7, "#define") != 0)
        return line;
    const size_t open = trimmed.find('{');
    const size_t close = trimmed.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return line;
    const std::string list = trimmed.substr(open + 1, close - open - 1);
    // The element count is the number of commas plus one, or 0 for empty braces. For "#define R
    // {0, 1, 2}" the count is 3 and the result is "#define R int[3](0, 1, 2)".
    size_t count = Trim(list).empty() ? 0 : 1;
    for (char c : list)
        count += c == ',';
    return trimmed.substr(0, open) + FormatString("int[%zu](", count).c_str() + list + ")" + trimmed.substr(close + 1);
}

// Reads the source one line at a time. Marker lines are dropped, and every other line is appended
// to the last section, or to the shared text before the first marker. Fails with a message on a
// marker without a name, a kernel without three sizes, or a name used twice.
bool ParseSections(const std::string& source, std::string* shared, std::vector<Section>* sections, std::string* message)
{
    size_t at = 0;
    while (at < source.size())
    {
        size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(at, end - at);
        // A last line without '\n' leaves end at size(), so at goes one past the end and the loop
        // stops; that line still gets a '\n' appended below.
        at = end + 1;
        const std::string trimmed = Trim(line);
        if (trimmed.compare(0, 7, "#pragma") == 0)
        {
            // Zero-filled so strcmp sees an empty string when sscanf fills nothing; the widths 15
            // and 127 leave room for the terminator.
            char kind[16] = {}, name[128] = {};
            unsigned x = 1, y = 1, z = 1;
            const int fields = std::sscanf(trimmed.c_str() + 7, " %15s %127s %u %u %u", kind, name, &x, &y, &z);
            MTLFunctionType type;
            bool marker = true;
            if (std::strcmp(kind, "vertex") == 0) type = MTLFunctionTypeVertex;
            else if (std::strcmp(kind, "fragment") == 0) type = MTLFunctionTypeFragment;
            else if (std::strcmp(kind, "kernel") == 0) type = MTLFunctionTypeKernel;
            else marker = false;
            if (marker)
            {
                if (fields < 2)
                {
                    *message = FormatString("function marker without a name: %s", trimmed.c_str()).c_str();
                    return false;
                }
                if (type == MTLFunctionTypeKernel && fields != 5)
                {
                    *message = FormatString("kernel %s must declare its thread-group size (#pragma kernel NAME X Y Z)", name).c_str();
                    return false;
                }
                // A linear scan over the sections already found, so names are unique within one
                // library.
                for (const Section& s : *sections)
                    if (s.name == name)
                    {
                        *message = FormatString("function %s is defined twice", name).c_str();
                        return false;
                    }
                Section section;
                section.name = name;
                section.type = type;
                section.threadgroupSize = { x, y, z };
                sections->push_back(section);
                continue;
            }
        }
        // Chosen anew for each line, so lines follow the most recent marker.
        std::string& target = sections->empty() ? *shared : sections->back().text;
        target += RewriteBraceDefine(line);
        target += '\n';
    }
    return true;
}

// Substring matches on the declaration text, checked in order: "2DMS" and "CubeArray" come before
// the shorter "2DArray" and "Cube" that they contain. Anything unmatched, such as sampler2D, is
// GL_TEXTURE_2D.
GLenum SamplerTarget(const std::string& declaration)
{
    if (declaration.find("2DMS") != std::string::npos) return GL_TEXTURE_2D_MULTISAMPLE;
    if (declaration.find("CubeArray") != std::string::npos) return GL_TEXTURE_CUBE_MAP_ARRAY;
    if (declaration.find("2DArray") != std::string::npos) return GL_TEXTURE_2D_ARRAY;
    if (declaration.find("Cube") != std::string::npos) return GL_TEXTURE_CUBE_MAP;
    if (declaration.find("3D") != std::string::npos) return GL_TEXTURE_3D;
    return GL_TEXTURE_2D;
}

// The position in names is the MetalBuiltinSampler value, so this array's order must match that
// enum's order; -1 means the name is not built in.
int BuiltinSampler(const std::string& name)
{
    static const char* const names[] = { "linear_clamp", "nearest_clamp", "linear_repeat", "nearest_repeat" };
    for (int i = 0; i < kMetalBuiltinSamplerCount; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Replaces the MTL_… declarations of one stage's text with GLSL layouts.
bool ResolveDeclarations(std::string& text, MTLFunctionType stage, bool fragmentStorageBlocks, std::vector<MetalBinding>* bindings, std::string* message)
{
    std::string out;
    size_t at = 0;
    // Copies the text up to each "MTL_", replaces the "KEYWORD(args)" with a layout qualifier, and
    // carries on after it.
    for (;;)
    {
        const size_t found = text.find("MTL_", at);
        if (found == std::string::npos)
            break;
        out.append(text, at, found - at);
        const size_t open = text.find('(', found);
        const size_t close = open == std::string::npos ? std::string::npos : text.find(')', open);
        if (open == std::string::npos || close == std::string::npos)
        {
            *message = "malformed MTL_ declaration";
            return false;
        }
        const std::string keyword = text.substr(found, open - found);
        const std::string args = text.substr(open + 1, close - open - 1);
        const size_t comma = args.find(',');
        const std::string first = Trim(args.substr(0, comma));
        const std::string second = comma == std::string::npos ? std::string() : Trim(args.substr(comma + 1));
        char* end = nullptr;
        // The first argument must parse fully as a non-negative decimal, so "x" and "-1" are
        // refused.
        const long index = std::strtol(first.c_str(), &end, 10);
        if (first.empty() || *end != '\0' || index < 0)
        {
            *message = FormatString("%s needs a number, not \"%s\"", keyword.c_str(), first.c_str()).c_str();
            return false;
        }
        const bool fragment = stage == MTLFunctionTypeFragment;
        if (keyword == "MTL_BUFFER" || keyword == "MTL_STORAGE")
        {
            if (index > 30)
            {
                *message = FormatString("buffer index %ld above 30", index).c_str();
                return false;
            }
            const bool storage = keyword == "MTL_STORAGE";
            // Only an MTL_BUFFER in a fragment stage becomes a storage block; the std140 layout
            // written below is kept so the block's memory layout does not change.
            const bool storageBlock = !storage && fragment && fragmentStorageBlocks;
            const uint8_t binding = uint8_t(index + (fragment ? kFragmentBufferBase : 0));
            // index keeps the platform index and glBinding the stage-offset binding; the size
            // starts at 0, meaning unknown.
            bindings->push_back({ storage ? MetalBinding::kStorageBuffer : MetalBinding::kUniformBuffer, uint8_t(index), 0, binding, 0, 0, storageBlock });
            out += FormatString("layout(%s, binding = %u)", storage ? "std430" : "std140", unsigned(binding)).c_str();
            // A block of one name in two stages is one GL block with one
            // binding: the block name gets the stage, members keep theirs.
            const size_t brace = text.find('{', close);
            // Walks back from the '{' over blanks and then over identifier characters to find the
            // block name. In "MTL_BUFFER(2) uniform Shared {" the qualifiers are " uniform " and
            // the name is "Shared".
            size_t nameEnd = brace;
            while (nameEnd > close && std::isspace(static_cast<unsigned char>(text[nameEnd - 1])))
                --nameEnd;
            size_t nameBegin = nameEnd;
            while (nameBegin > close && (std::isalnum(static_cast<unsigned char>(text[nameBegin - 1])) || text[nameBegin - 1] == '_'))
                --nameBegin;
            if (brace == std::string::npos || nameBegin == nameEnd)
            {
                *message = FormatString("%s(%ld) must declare a named block", keyword.c_str(), index).c_str();
                return false;
            }
            std::string qualifiers = text.substr(close + 1, nameBegin - close - 1);
            if (storageBlock)
            {
                // The first "uniform" becomes "readonly buffer"; a block declared as "buffer" has
                // none and is refused.
                const size_t word = qualifiers.find("uniform");
                if (word == std::string::npos)
                {
                    *message = FormatString("MTL_BUFFER(%ld) must declare a uniform block", index).c_str();
                    return false;
                }
                qualifiers.replace(word, 7, "readonly buffer");
            }
            out += qualifiers;
            out.append(text, nameBegin, nameEnd - nameBegin);
            out += stage == MTLFunctionTypeVertex ? "_mtl_vertex" : fragment ? "_mtl_fragment" : "_mtl_kernel";
            // Copying resumes right after the name, so the block body goes through unchanged, and
            // any MTL_ inside it is still resolved.
            at = nameEnd;
            continue;
        }
        else if (keyword == "MTL_TEXTURE")
        {
            if (index > 31 || second.empty())
            {
                *message = FormatString("MTL_TEXTURE(%s) needs a texture index 0-31 and a sampler", args.c_str()).c_str();
                return false;
            }
            // A built-in sampler i is stored as -1 - i (linear_clamp gives -1, nearest_repeat
            // gives -4); numeric samplers stay 0-15 and must start with a digit, so "16" and
            // "bilinear" both fail.
            int sampler = BuiltinSampler(second);
            if (sampler >= 0)
                sampler = -1 - sampler;
            else
            {
                sampler = std::atoi(second.c_str());
                if (sampler < 0 || sampler > 15 || !std::isdigit(static_cast<unsigned char>(second[0])))
                {
                    *message = FormatString("MTL_TEXTURE sampler \"%s\" is neither 0-15 nor a built-in sampler", second.c_str()).c_str();
                    return false;
                }
            }
            const size_t semicolon = text.find(';', close);
            // The target is read from the text between ')' and the next ';', for example " uniform
            // sampler2DArray t".
            const GLenum target = SamplerTarget(text.substr(close, semicolon - close));
            const uint8_t unit = uint8_t(index + (stage == MTLFunctionTypeVertex ? kVertexTextureUnitBase : 0));
            bindings->push_back({ MetalBinding::kTexture, uint8_t(index), int8_t(sampler), unit, target, 0, false });
            out += FormatString("layout(binding = %u)", unsigned(unit)).c_str();
        }
        else if (keyword == "MTL_ATTRIBUTE" || keyword == "MTL_COLOR")
            out += FormatString("layout(location = %ld)", index).c_str();
        else
        {
            *message = FormatString("unknown declaration %s", keyword.c_str()).c_str();
            return false;
        }
        at = close + 1;
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
    return true;
}
}

// The shared text is resolved again with each section, so a block declared before the first marker
// gets a separate stage suffix and binding in every function. Functions come out in marker order.
// A failure returns the message prefixed with the function's name, and functions translated before
// that failure stay in the output vector.
bool MetalTranslateLibrary(const std::string& source, bool framebufferFetch, std::vector<MetalTranslatedFunction>* functions, std::string* message,
    bool fragmentStorageBlocks)
{
    std::string shared;
    std::vector<Section> sections;
    if (!ParseSections(source, &shared, &sections, message))
        return false;
    for (const Section& section : sections)
    {
        MetalTranslatedFunction f;
        f.name = section.name;
        f.type = section.type;
        f.threadgroupSize = section.threadgroupSize;
        std::string body = shared + section.text;
        if (!ResolveDeclarations(body, section.type, fragmentStorageBlocks, &f.bindings, message))
        {
            *message = section.name + ": " + *message;
            return false;
        }
        f.glsl = "#version 310 es\n";
        if (section.type == MTLFunctionTypeFragment && framebufferFetch)
            f.glsl += "#extension GL_EXT_shader_framebuffer_fetch : enable\n";
        f.glsl += "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\nprecision highp sampler2DArray;\n"
                  "precision highp samplerCube;\nprecision highp sampler3D;\n";
        if (section.type == MTLFunctionTypeKernel)
            f.glsl += FormatString("layout(local_size_x = %zu, local_size_y = %zu, local_size_z = %zu) in;\n",
                section.threadgroupSize.width, section.threadgroupSize.height, section.threadgroupSize.depth).c_str();
        // Makes line numbers in the compiler log count from the first line of body, which starts
        // with the shared text.
        f.glsl += "#line 1\n";
        f.glsl += body;
        functions->push_back(f);
    }
    return true;
}

// The GL shader is deleted only when the scope can make the device's context current. The inner
// block ends the scope before the device reference taken in compile is released.
MTLFunction::~MTLFunction()
{
    {
        MetalCreationScope scope(m_Device);
        if (scope.ok())
            GetMetalGL().DeleteShader(m_Shader);
    }
    m_Device->release();
}

MTLLibrary::~MTLLibrary()
{
    // Drops the library's reference to each function; functions handed out by newFunction hold
    // their own references and outlive it.
    for (MTLFunction* f : m_Functions)
        f->release();
}

// Returns a retained function that the caller must release, as the tests do.
MTLFunction* MTLLibrary::newFunction(const std::string& name) const
{
    for (MTLFunction* f : m_Functions)
        if (f->name() == name)
            return static_cast<MTLFunction*>(f->retain());
    return nullptr;
}

std::vector<std::string> MTLLibrary::functionNames() const
{
    std::vector<std::string> names;
    for (MTLFunction* f : m_Functions)
        names.push_back(f->name());
    return names;
}

MTLLibrary* MTLLibrary::compile(MTLDevice* device, const std::string& source, const MTLCompileOptions*, MTLError* error)
{
    std::vector<MetalTranslatedFunction> translated;
    std::string message;
    // Framebuffer fetch and fragment storage blocks follow what the device reports; the compile
    // options are not read.
    if (!MetalTranslateLibrary(source, device->hasExtension("GL_EXT_shader_framebuffer_fetch"), &translated, &message, device->fragmentStorageBlocks()))
    {
        if (error != nullptr)
        {
            // Code 3 is used both for a source that breaks the dialect and, below, for a GL
            // compile failure; error may be null.
            error->code = 3;
            error->localizedDescription = message;
            error->localizedFailureReason = "The library source is not in the layer's dialect.";
        }
        return nullptr;
    }
    MetalCreationScope scope(device);
    // If no GL context can be made current, this returns null without filling error.
    if (!scope.ok())
        return nullptr;
    const MetalGL& gl = GetMetalGL();
    MTLLibrary* library = new MTLLibrary();
    for (const MetalTranslatedFunction& f : translated)
    {
        // Kernels compile as GL compute shaders.
        const GLenum stage = f.type == MTLFunctionTypeVertex ? GL_VERTEX_SHADER : f.type == MTLFunctionTypeFragment ? GL_FRAGMENT_SHADER : GL_COMPUTE_SHADER;
        GLuint shader = gl.CreateShader(stage);
        const char* text = f.glsl.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        GLint compiled = GL_FALSE;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE)
        {
            GLint length = 0;
            gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            // At least one byte, so &log[0] is valid when the driver reports no log; the resize
            // then cuts the string at the first NUL.
            std::string log(size_t(length > 1 ? length : 1), '\0');
            gl.GetShaderInfoLog(shader, GLsizei(log.size()), nullptr, &log[0]);
            log.resize(std::strlen(log.c_str()));
            gl.DeleteShader(shader);
            if (error != nullptr)
            {
                error->code = 3;
                error->localizedDescription = f.name + ": " + log;
                error->localizedFailureReason = "Compilation failed.";
            }
            // Releasing the library releases the functions already built, whose destructors delete
            // their shaders; this shader was deleted just above.
            library->release();
            return nullptr;
        }
        MTLFunction* function = new MTLFunction();
        function->m_Device = device;
        // Each function holds its own device reference, balanced by the release in ~MTLFunction.
        device->retain();
        function->m_Name = f.name;
        function->m_Type = f.type;
        function->m_Shader = shader;
        function->m_Bindings = f.bindings;
        function->m_ThreadgroupSize = f.threadgroupSize;
        library->m_Functions.push_back(function);
    }
    return library;
}
