// The CPU decoders of the ETC family against the software rasteriser's own
// decoding at upload: random blocks of every mode are uploaded as compressed
// textures, read back texel by texel into an RGBA8 target and compared byte
// for byte with what the decoders write.
#include <random>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Draws one triangle from gl_VertexID alone, with no attributes. Ids 0, 1 and 2 give p = (0,0),
// (2,0), (0,2), which become clip positions (-1,-1), (3,-1), (-1,3); that triangle covers the
// whole viewport.
const char* const kEtcReferenceVertex =
    "#version 300 es\n"
    "void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
// texelFetch at the fragment's integer coordinates copies texel (x, y) to pixel (x, y) with no
// filtering or coordinate rounding.
const char* const kEtcReferenceFragment =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform highp sampler2D u_Texture;\n"
    "out vec4 o_Color;\n"
    "void main() { o_Color = texelFetch(u_Texture, ivec2(gl_FragCoord.xy), 0); }\n";

class SoftwareDecodeReferenceGLESTest : public GLESContextTest
{
protected:
    // Builds the copy program once per test; each shader is deleted right after it is attached,
    // and the program keeps it until linking.
    void SetUp() override
    {
        GLESContextTest::SetUp();
        // If the base class could not make a context, nothing is built and m_Program stays 0.
        if (HasFatalFailure())
            return;
        m_Driver.LoadEntryPoints(kGLESContextLevelES30);
        auto& gl = m_Driver.gl;
        m_Program = gl.glCreateProgram();
        for (int stage = 0; stage < 2; ++stage)
        {
            const GLuint shader = gl.glCreateShader(stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* source = stage == 0 ? kEtcReferenceVertex : kEtcReferenceFragment;
            gl.glShaderSource(shader, 1, &source, nullptr);
            gl.glCompileShader(shader);
            gl.glAttachShader(m_Program, shader);
            gl.glDeleteShader(shader);
        }
        gl.glLinkProgram(m_Program);
        GLint linked = 0;
        gl.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        ASSERT_EQ(GL_TRUE, linked);
        // An empty vertex array is bound for the draw, because the vertex shader reads no
        // attributes.
        gl.glGenVertexArrays(1, &m_VertexArray);
    }

    void TearDown() override
    {
        // m_Program is 0 when SetUp stopped early, and then neither object exists.
        if (m_Program != 0)
        {
            m_Driver.gl.glDeleteProgram(m_Program);
            m_Driver.gl.glDeleteVertexArrays(1, &m_VertexArray);
        }
        GLESContextTest::TearDown();
    }

    // What the rasteriser samples from `blocks` uploaded as `internalFormat`.
    std::vector<uint8_t> SampleOnDevice(GLenum internalFormat, const std::vector<uint8_t>& blocks, int size)
    {
        auto& gl = m_Driver.gl;
        GLuint texture = 0, target = 0, framebuffer = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size, size, 0, static_cast<GLsizei>(blocks.size()), blocks.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());
        // Nearest filtering keeps the texture complete with its single level.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        gl.glGenTextures(1, &target);
        gl.glBindTexture(GL_TEXTURE_2D, target);
        // The RGBA8 target has the same size as the source, so the one draw fills it texel for
        // texel.
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));

        gl.glViewport(0, 0, size, size);
        gl.glUseProgram(m_Program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glUniform1i(gl.glGetUniformLocation(m_Program, "u_Texture"), 0);
        gl.glBindVertexArray(m_VertexArray);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
        // Alignment 1 packs rows tightly at size * 4 bytes, matching the vector's size. Row 0 of
        // the read is y = 0, which came from texel row 0, so the bytes are in texel row order.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());

        // Unbinds and deletes the objects so each call leaves nothing behind for the next format.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteTextures(1, &target);
        gl.glDeleteTextures(1, &texture);
        return pixels;
    }

    GLuint m_Program = 0;
    GLuint m_VertexArray = 0;
};

TEST_F(SoftwareDecodeReferenceGLESTest, EtcFamilyDecodesAsTheRasteriserDoes)
{
    const struct
    {
        int textureFormat;
        GLenum internalFormat;
        size_t blockBytes;
    } formats[] = {
        { 34, GL_COMPRESSED_RGB8_ETC2, 8 },   // ETC1 blocks are ETC2 RGB blocks
        { 45, GL_COMPRESSED_RGB8_ETC2, 8 },
        { 46, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8 },
        { 47, GL_COMPRESSED_RGBA8_ETC2_EAC, 16 },
    };
    // 256 / 4 = 64 blocks a side, so 4096 blocks: 32768 bytes for 8-byte blocks and 65536 for
    // 16-byte ones.
    const int size = 256;   // 4096 random blocks per format
    // A fixed seed makes every run upload the same blocks, so a mismatch can be reproduced.
    std::mt19937 random(20261217);
    for (const auto& f : formats)
    {
        std::vector<uint8_t> blocks(static_cast<size_t>(size / 4) * (size / 4) * f.blockBytes);
        for (uint8_t& b : blocks)
            b = static_cast<uint8_t>(random());
        const std::vector<uint8_t> device = SampleOnDevice(f.internalFormat, blocks, size);
        // The 0xAB fill makes any pixel the decoder leaves unwritten show up as a mismatch.
        std::vector<uint8_t> ours(device.size(), 0xAB);
        ASSERT_TRUE(DecompressNativeTextureFormat(f.textureFormat, 4, size, size, blocks.data(), size, size, ours.data()));
        int mismatches = 0;
        // At most eight mismatching pixels are reported per format, to keep the output short.
        for (size_t i = 0; i < ours.size() && mismatches < 8; i += 4)
            if (memcmp(&ours[i], &device[i], 4) != 0)
            {
                ++mismatches;
                // Each pixel takes 4 bytes; its x is pixel % size and its y is pixel / size.
                const size_t pixel = i / 4;
                ADD_FAILURE() << "format " << f.textureFormat << " pixel (" << pixel % size << ", " << pixel / size << "): ours "
                              << int(ours[i]) << "," << int(ours[i + 1]) << "," << int(ours[i + 2]) << "," << int(ours[i + 3]) << " device "
                              << int(device[i]) << "," << int(device[i + 1]) << "," << int(device[i + 2]) << "," << int(device[i + 3]);
            }
    }
}
}
