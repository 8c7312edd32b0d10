/*
 * Implements the three ways of handing skinning matrices, 12 floats per bone, to the program. The
 * caller writes through the pointer from Map, then calls Unmap, Bind before the draw and AfterDraw
 * after it. Uniform arrays keep the floats on the CPU and send them at Bind. The uniform block
 * maps a buffer taken from the pool. The texture method uploads one bone per row of a float
 * texture and rotates through three textures.
 */
#include "Runtime/GfxDevice/opengles/TFMethodGLES.h"

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kGraphicsFormatRGBA32Float = 52;

GLESDriver& Driver()
{
    // Dereferences the active driver without a check, so a driver must be active.
    return *GetActiveGLESDriver();
}

// Texture binds go through the device's record of the units, so draws
// after skinning see what is really bound.
void BindUnitZero(GLuint name)
{
    if (GfxDeviceGLES* device = GetActiveGfxDeviceGLES())
        device->GetRenderState().SetTextureUnit(0, name, GL_TEXTURE_2D, -1);
    else
        Driver().BindTextureUnit(0, name, GL_TEXTURE_2D);
}
}

// ---- Uniform arrays

bool UniformTFMethod::CanHandleBones(int boneCount)
{
    // One vec4 takes four components; 10 vectors are held back and each bone needs 3. For example,
    // 1024 components give 256 vectors, less 10 leaves 246, and 246 / 3 = 82, so up to 81 bones
    // fit.
    return boneCount < (GetGraphicsCaps().gles.maxVertexUniformComponents / 4 - 10) / 3;
}

float* UniformTFMethod::Map(int floatCount)
{
    // A new size takes effect on each call, and Bind sends exactly this many floats.
    m_Values.resize(size_t(floatCount), 0.0f);
    return m_Values.data();
}

void UniformTFMethod::Bind(GLint location)
{
    // The count is in vec4s, so 36 floats (three bones) are sent as 9.
    Driver().gl.glUniform4fv(location, GLsizei(m_Values.size() / 4), m_Values.data());
}

// ---- Uniform block

bool UniformBufferTFMethod::CanHandleBones(int boneCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Each bone takes 48 bytes (12 four-byte floats); for example, a 16384-byte block limit allows
    // 341 bones.
    return caps.gles.hasUniformBuffers && caps.gles.maxUniformBlockSize / 48 >= boneCount;
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    // A buffer still mapped is unmapped before it goes back to the pool.
    if (m_Mapped)
        m_Buffer->Unmap();
    GetDataBufferPool().Release(m_Buffer);
}

float* UniformBufferTFMethod::Map(int floatCount)
{
    DataBufferPool& pool = GetDataBufferPool();
    // The previous frame's buffer goes back to the pool before a new one of the right size is
    // taken.
    pool.Release(m_Buffer);
    const uint64_t size = uint64_t(floatCount) * 4u;
    m_Buffer = pool.Acquire(size, kDataBufferUsageUniform, false);
    // Invalidating the buffer means none of its old contents need to be kept. A failed map leaves
    // m_Mapped false, so Unmap does nothing.
    float* mapped = static_cast<float*>(m_Buffer->Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    m_Mapped = mapped != nullptr;
    return mapped;
}

void UniformBufferTFMethod::Unmap()
{
    if (!m_Mapped)
        return;
    m_Buffer->Unmap();
    m_Mapped = false;
}

void UniformBufferTFMethod::Bind(GLint)
{
    if (m_Buffer != nullptr)
        Driver().BindUniformBuffer(0, m_Buffer->GetName());
}

void UniformBufferTFMethod::AfterDraw()
{
    if (m_Buffer != nullptr)
        m_Buffer->MarkUsed();
}

// ---- Float texture

TextureTFMethod::TextureTFMethod()
    : TFMethod(kTFMethodTexture), m_Textures(), m_Heights(), m_NeedsParameters(), m_Current(0), m_BoneCount(0)
{
    Driver().gl.glGenTextures(3, m_Textures);
}

TextureTFMethod::~TextureTFMethod()
{
    GLESDriver* driver = GetActiveGLESDriver();
    if (driver == nullptr)
        return;
    GfxDeviceGLES* device = GetActiveGfxDeviceGLES();
    for (GLuint& texture : m_Textures)
    {
        if (device != nullptr)
            device->GetRenderState().ForgetTexture(texture);
        driver->DeleteTexture(texture);
    }
}

bool TextureTFMethod::CanHandle(int boneCount) const
{
    return boneCount <= GetGraphicsCaps().maxTextureSize;
}

float* TextureTFMethod::Map(int floatCount)
{
    // Three texels of RGBA32F per bone row hold the 12 floats, 48 bytes. The value store only
    // grows.
    m_BoneCount = floatCount / 12;
    if (m_Values.size() < size_t(floatCount))
        m_Values.resize(size_t(floatCount), 0.0f);
    return m_Values.data();
}

void TextureTFMethod::Unmap()
{
    if (m_BoneCount <= 0)
        return;
    GLESDriver& driver = Driver();
    GLuint& texture = m_Textures[m_Current];
    // A texture is recreated only when it is too short for this many bones; a shorter upload
    // reuses the taller texture.
    if (m_Heights[m_Current] < m_BoneCount)
    {
        // The render state forgets the old name first, so its cache of bound units keeps no
        // deleted texture.
        if (GfxDeviceGLES* device = GetActiveGfxDeviceGLES())
            device->GetRenderState().ForgetTexture(texture);
        driver.DeleteTexture(texture);
        texture = driver.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA32Float, 1, 3, m_BoneCount, 1);
        m_Heights[m_Current] = m_BoneCount;
        // A new texture has default sampling, so Bind must set nearest filtering on it once.
        m_NeedsParameters[m_Current] = true;
    }
    driver.UploadSubTexture(texture, GL_TEXTURE_2D, kGraphicsFormatRGBA32Float, 0, 0, 0, 0, 3, m_BoneCount, 1, size_t(m_BoneCount) * 48u, m_Values.data());
}

void TextureTFMethod::Bind(GLint)
{
    BindUnitZero(m_Textures[m_Current]);
    if (m_NeedsParameters[m_Current])
    {
        // Float textures cannot be filtered: without nearest sampling the
        // texture is incomplete and reads zeros.
        const GLESEntryPointTable& gl = Driver().gl;
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_NeedsParameters[m_Current] = false;
    }
}

void TextureTFMethod::AfterDraw()
{
    BindUnitZero(0);
    // Uploads cycle through the three textures, so each Unmap writes a different texture from the
    // ones the previous two draws sampled.
    m_Current = (m_Current + 1) % 3;
}
