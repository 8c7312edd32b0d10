/*
 * Checks attribute binding on a real GLES device from the test shell by wrapping two GL entry
 * points. Each attribute pointer call is recorded with the array buffer bound at that moment, and
 * each disable call with its index; both then forward to the saved real functions. The tests cover
 * location order, channels on the default stream, the attribute limit warning, disabling after an
 * empty mask and the device's declaration cache.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/opengles/BindVertexAttributesGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"

namespace
{
struct AttributeCall
{
    GLuint location;
    GLint components;
    GLsizei stride;
    uintptr_t offset;
    GLuint buffer;
};
std::vector<AttributeCall> s_Pointers;
std::vector<GLuint> s_Disabled;
GLESEntryPointTable s_Gl;

void GL_APIENTRY RecordPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer)
{
    GLint buffer = 0;
    // Reads the array buffer binding at call time, because the attribute pointer is tied to
    // whichever buffer is bound then.
    s_Gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    s_Pointers.push_back(AttributeCall{ index, size, stride, uintptr_t(pointer), GLuint(buffer) });
    s_Gl.glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void GL_APIENTRY RecordDisable(GLuint index)
{
    s_Disabled.push_back(index);
    s_Gl.glDisableVertexAttribArray(index);
}

class BindVertexAttributesGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device);
        GLESDriver& driver = m_Device->GetDriver();
        // The real table is saved before the two entries are swapped, so the wrappers forward to
        // the real functions; TearDown puts the table back.
        s_Gl = driver.gl;
        driver.gl.glVertexAttribPointer = &RecordPointer;
        driver.gl.glDisableVertexAttribArray = &RecordDisable;
        GfxBufferDesc desc = {};
        desc.size = 1024;
        desc.target = kGfxBufferTargetVertex;
        m_Stream = m_Device->CreateBuffer(desc);
        ASSERT_NE(nullptr, m_Stream);
        // Cleared after the stream buffer is made, so each test starts with empty records.
        s_Pointers.clear();
        s_Disabled.clear();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        m_Device->GetDriver().gl = s_Gl;
        m_Device->DeleteBuffer(m_Stream);
    }

    void Bind(uint32_t mask, const VertexChannelLayout& layout, int firstVertex, int defaultCount)
    {
        GfxBuffer* streams[1] = { m_Stream };
        // One stream of stride 20; a stream count of 1 makes stream index 1 the default stream.
        const int strides[1] = { 20 };
        BindVertexAttributesGLES(*m_Device, m_Device->GetDriver(), mask, layout, streams, strides, firstVertex, 1, defaultCount);
    }

    GfxDeviceGLESTestShell m_Shell{ 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    GfxBuffer* m_Stream = nullptr;
};

TEST_F(BindVertexAttributesGLESTest, ChannelsTakeLocationsInOrderAndMissingOnesReadDefaults)
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, 0, 3 };
    layout.channels[kShaderChannelNormal] = ChannelInfo{ 1, 0, 0, 3 };     // the default stream
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{ 0, 12, 0, 2 };
    // Colour is read by the program but absent: it keeps location 2 unbound.
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    // First vertex 4 with stride 20 moves stream offsets by 80, and a default count of 10 lets the
    // normal read the default buffer.
    Bind(mask, layout, 4, 10);

    ASSERT_EQ(3u, s_Pointers.size());
    const GLuint stream = static_cast<BufferGLES*>(m_Stream)->GetStorage()->GetName();
    EXPECT_EQ(0u, s_Pointers[0].location);
    EXPECT_EQ(80u, s_Pointers[0].offset);
    EXPECT_EQ(stream, s_Pointers[0].buffer);
    EXPECT_EQ(1u, s_Pointers[1].location);
    EXPECT_EQ(28, s_Pointers[1].stride);   // the normal-and-tangent default buffer
    EXPECT_NE(stream, s_Pointers[1].buffer);
    // Location 3, because colour took location 2 without binding; the offset is 12 + 80.
    EXPECT_EQ(3u, s_Pointers[2].location);
    EXPECT_EQ(92u, s_Pointers[2].offset);
    EXPECT_EQ(2, s_Pointers[2].components);
    EXPECT_EQ(kDefaultVertexNormalTangent, GetDefaultVertexBufferKindForChannel(kShaderChannelTangent));
    EXPECT_EQ(kDefaultVertexColorWhite, GetDefaultVertexBufferKindForChannel(kShaderChannelColor));

    // A later draw reading positions only disables what it no longer uses, never 0.
    s_Disabled.clear();
    Bind(1u << kShaderChannelVertex, layout, 0, 0);
    // Location 2 was never enabled, so the driver issues no disable call for it.
    EXPECT_EQ((std::vector<GLuint>{ 1, 3 }), s_Disabled);

    // With the default stream's count 0 the normal is skipped.
    s_Pointers.clear();
    Bind(3u, layout, 1, 0);
    ASSERT_EQ(1u, s_Pointers.size());
}

TEST_F(BindVertexAttributesGLESTest, LocationsPastTheLimitWarnEachAndBindNothing)
{
    // With a limit of 2, locations 0 and 1 bind, while locations 2 and 3 each warn and bind
    // nothing.
    GetGraphicsCaps().gles.maxVertexAttributes = 2;
    VertexChannelLayout layout = {};
    for (int c = 0; c < kShaderChannelCount; ++c)
        layout.channels[c] = ChannelInfo{ 0, uint8_t(4 * c), 0, 1 };
    ConsoleCapture console;
    Bind(0x0Fu, layout, 0, 0);
    EXPECT_EQ(2u, s_Pointers.size());
    EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n"
              "OpenGL warning: Trying to bind too many vertex attributes (got 3 max is 2).\n",
        console.Text());
}

TEST_F(BindVertexAttributesGLESTest, AnEmptyMaskBindsNothingAndDisablesAllButZero)
{
    GetGraphicsCaps().gles.maxVertexAttributes = 4;
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{ 0, 0, 0, 3 };
    layout.channels[1] = ChannelInfo{ 0, 12, 0, 3 };
    // This first bind enables locations 0 and 1, so the empty mask afterwards has only location 1
    // to disable.
    Bind(3u, layout, 0, 0);
    s_Disabled.clear();
    s_Pointers.clear();
    Bind(0u, layout, 0, 0);
    EXPECT_TRUE(s_Pointers.empty());
    EXPECT_EQ((std::vector<GLuint>{ 1 }), s_Disabled);   // only 1 was enabled; the driver skips the rest
}

TEST_F(BindVertexAttributesGLESTest, TheDeviceCachesDeclarationsAndPublishesThemAtEndFrame)
{
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{ 0, 0, 0, 3 };
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(nullptr, declaration);
    // Byte comparison of the layout the declaration keeps with the layout it was made from.
    EXPECT_EQ(0, std::memcmp(&layout, &static_cast<VertexDeclarationGLES*>(declaration)->layout, sizeof(layout)));
    m_Device->BeginFrame();
    m_Device->EndFrame();
    // The same layout after a full frame returns the same cached declaration.
    EXPECT_EQ(declaration, m_Device->GetVertexDeclaration(layout));
}
}
