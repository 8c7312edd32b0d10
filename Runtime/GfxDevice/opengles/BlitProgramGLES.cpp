/*
 * Generates GLSL for a one-triangle texture copy at each GL context level and wraps the program
 * built from it. Prepare compiles and links the program once and creates its vertex and index
 * buffers. Draw binds everything and sets fixed states for a single draw, and Blit turns pixel
 * rectangles into texture coordinates and a viewport around Draw. Release deletes the GL objects
 * and resets the object so Prepare can build again. Every call goes through the active GLES driver
 * and does nothing without one.
 */
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const char* BlitVersionLine(int level)
{
    if (IsDesktopGLESLevel(level))
        return "#version 150";
    // ES 2.0 gets no version line, which GLSL ES reads as version 1.00, so its source opens with a
    // blank line.
    return level >= kGLESContextLevelES30 ? "#version 300 es" : "";
}

const char* BlitMacros(int level)
{
    // Only ES 2.0 uses the attribute, varying and gl_FragColor spellings; ES 3 and desktop levels
    // share the in/out set.
    if (level == kGLESContextLevelES20)
        return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
    return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
}

// Three vertices of x, y, u, v forming one triangle that covers the clip square. Here u = (x + 1)
// / 2 and v = (y + 1) / 2, so corner (1, 1) samples uv (1, 1) before offset and scale.
const float kBlitVertices[12] = { -1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0 };
const uint16_t kBlitIndices[3] = { 0, 1, 2 };
}

core::string GetBlitVertexSource(int level)
{
    // texCoord = uv * scale + offset; the full rectangle {0, 0, 1, 1} maps the clip square onto
    // the whole texture.
    return FormatString("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\n"
                        "void main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
        BlitVersionLine(level), BlitMacros(level));
}

core::string GetBlitFragmentSource(int level, int alphaMode, bool convertToSRGB)
{
    // The standard sRGB encoding curve: linear below 0.00313, a 1/2.4 power above it.
    const char* conversion = convertToSRGB
        ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n"
        : "";
    const char* output;
    if (convertToSRGB)
        output = alphaMode == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)";
    else
        output = alphaMode == 0 ? "vec4(c.rgb, 1.0)" : "c";
    return FormatString("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
                        "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
        BlitVersionLine(level), BlitMacros(level), conversion, output);
}

bool BlitProgramGLES::Prepare(int alphaMode, bool convertToSRGB)
{
    GLESDriver* driver = GetActiveGLESDriver();
    // Once the program is built the arguments are ignored, so each alpha mode or conversion needs
    // its own object.
    if (m_Program != 0 || driver == nullptr)
        return m_Program != 0;
    const int level = driver->GetLevel();
    GLuint vertex = driver->CreateShader(kGLESShaderStageVertex, GetBlitVertexSource(level).c_str());
    GLuint fragment = driver->CreateShader(kGLESShaderStageFragment, GetBlitFragmentSource(level, alphaMode, convertToSRGB).c_str());
    GLuint program = driver->CreateProgram(vertex, fragment);
    // Must come before linking, because Draw feeds the vertex data at location 0.
    driver->gl.glBindAttribLocation(program, 0, "vertex");
    driver->LinkProgram(program);
    // The linked program keeps its compiled stages, so the shader objects can be deleted here.
    driver->DeleteShader(vertex);
    driver->DeleteShader(fragment);
    // A program that did not link would draw nothing; callers then skip the blit.
    if (!driver->CheckProgram(program))
        return false;
    m_Program = program;
    m_TexLocation = driver->gl.glGetUniformLocation(program, "tex");
    m_UVLocation = driver->gl.glGetUniformLocation(program, "uvOffsetAndScale");
    m_VertexBuffer = driver->CreateBuffer(kGLESBufferArray, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
    m_IndexBuffer = driver->CreateBuffer(kGLESBufferElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
    return true;
}

void BlitProgramGLES::Draw(GLuint texture, const float uvOffsetAndScale[4])
{
    GLESDriver* driver = GetActiveGLESDriver();
    if (m_Program == 0 || driver == nullptr)
        return;
    driver->BindProgram(m_Program, false);
    driver->SetVertexAttribute(0, m_VertexBuffer, 0, 4, 0, 0);
    driver->BindIndexBuffer(m_IndexBuffer);
    driver->BindTextureUnit(0, texture, GL_TEXTURE_2D);
    // Sampler 0 unbinds any sampler object, so the texture's own filtering applies.
    driver->BindSampler(0, 0);
    driver->gl.glUniform1i(m_TexLocation, 0);
    driver->gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    // Fixed states: no depth, stencil or blending, no culling, all channels.
    driver->Disable(kGLESCapBlend);
    driver->Disable(kGLESCapDepthTest);
    driver->Disable(kGLESCapStencilTest);
    driver->Disable(kGLESCapPolygonOffsetFill);
    driver->SetCullMode(0);
    driver->gl.glDepthMask(GL_FALSE);
    driver->gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    driver->DrawElements(kPrimitiveTriangles, 0, 3, 0, 0);
    driver->BindIndexBuffer(0);
}

void BlitProgramGLES::DrawFull(GLuint texture)
{
    const float full[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    Draw(texture, full);
}

void BlitProgramGLES::Blit(int textureWidth, int textureHeight, GLuint texture, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
    int destinationX, int destinationY, int destinationWidth, int destinationHeight)
{
    GLESDriver* driver = GetActiveGLESDriver();
    // A zero size would divide by zero below.
    if (m_Program == 0 || driver == nullptr || textureWidth <= 0 || textureHeight <= 0)
        return;
    const float width = float(textureWidth), height = float(textureHeight);
    // Example: a 2 x 1 texture with source (1, 0, 1, 1) gives {0.5, 0, 0.5, 1}, which is the
    // right-hand texel.
    const float uv[4] = { sourceX / width, sourceY / height, sourceWidth / width, sourceHeight / height };
    GLint viewport[4] = {};
    GLint scissor[4] = {};
    driver->gl.glGetIntegerv(GL_VIEWPORT, viewport);
    const bool scissoring = driver->IsEnabled(kGLESCapScissorTest);
    driver->gl.glGetIntegerv(GL_SCISSOR_BOX, scissor);
    driver->gl.glViewport(destinationX, destinationY, destinationWidth, destinationHeight);
    // Scissoring is off during the draw, so the whole destination is written. It is switched back
    // on with its box only when it was on before.
    driver->Disable(kGLESCapScissorTest);
    Draw(texture, uv);
    driver->gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissoring)
    {
        driver->Enable(kGLESCapScissorTest);
        driver->gl.glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    }
}

void BlitProgramGLES::Release()
{
    GLESDriver* driver = GetActiveGLESDriver();
    if (driver != nullptr)
    {
        if (m_Program != 0)
            driver->DeleteProgram(m_Program);
        driver->DeleteBuffer(m_VertexBuffer);
        driver->DeleteBuffer(m_IndexBuffer);
    }
    *this = BlitProgramGLES();
}
