/*
 * Keeps a shadow copy of the texture units' bindings, so SetTextureUnit can skip GL calls whose
 * state is already in place. It also owns a sampler-object cache, indexed by key, that is filled
 * on first use. ResetBindings and ForgetTexture clear the shadow when GL's state may no longer
 * match it, and ReleaseSamplers frees the cache. SetProgram applies the shader program, rebinding
 * through 0 when the caps call for it.
 */
#include "Runtime/GfxDevice/opengles/GLESRenderState.h"

#include <cstring>

#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kShaderCapsCompute = 0x4000;
const uint32_t kShaderCapsTessellation = 0x20000;
}

GLESRenderState::GLESRenderState(GLESDriver& driver) : m_Driver(driver)
{
    // The cache is zeroed first because an entry of 0 means no sampler has been made yet for that
    // key.
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
    ResetBindings();
}

void GLESRenderState::ResetBindings()
{
    for (Unit& unit : m_Units)
        unit = Unit{ 0, -1, GL_TEXTURE_2D };
    m_ActiveUnit = -1;
    m_UnitsInUse = 0;
}

void GLESRenderState::ForgetTexture(GLuint name)
{
    for (Unit& unit : m_Units)
    {
        // Only the name is cleared; the target and sampler key stay recorded.
        if (unit.name == name)
            unit.name = 0;
    }
}

void GLESRenderState::SetTextureUnit(int unit, GLuint name, GLenum target, int samplerKey)
{
    // A unit outside the table is ignored, and no GL call is made.
    if (unit < 0 || unit >= kGLESMaxTextureUnits)
        return;
    // The unit is switched first because BindTexture acts on whichever unit is active, while
    // BindSampler takes the unit explicitly.
    if (unit != m_ActiveUnit)
    {
        m_Driver.SetActiveTextureUnit(unit);
        m_ActiveUnit = unit;
    }
    Unit& record = m_Units[unit];
    // Sampler objects are used only when the compute caps bit is set; otherwise keys are neither
    // bound nor recorded.
    if (samplerKey != record.samplerKey && (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0)
    {
        GLuint sampler = 0;
        if (samplerKey >= 0 && samplerKey < kSamplerCacheSize)
        {
            if (m_Samplers[samplerKey] == 0)
                m_Samplers[samplerKey] = m_Driver.CreateSampler(samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3, (samplerKey >> 6) & 3, 0);
            sampler = m_Samplers[samplerKey];
        }
        // A key outside 0-511, such as 600, binds sampler 0 but is still recorded, so repeating
        // that key binds nothing.
        m_Driver.BindSampler(unit, sampler);
        record.samplerKey = samplerKey;
    }
    // The count only grows, up to the highest unit set plus one, until ResetBindings runs.
    if (m_UnitsInUse < unit + 1)
        m_UnitsInUse = unit + 1;
    if (record.name == name && record.target == target)
        return;
    m_Driver.BindTexture(name, target);
    record.name = name;
    record.target = target;
}

void GLESRenderState::SetProgram(GLuint program, bool tessellation, int patchVertices, uint32_t clipDistances)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (program != m_Driver.GetCurrentProgram())
        m_Driver.BindProgram(program, tessellation);
    else if (caps.gles.forceProgramRebind)
    {
        // Binding 0 first makes the driver issue a real bind, even though the program is already
        // current.
        m_Driver.BindProgram(0, false);
        m_Driver.BindProgram(program, tessellation);
    }
    // The patch size is sent only when the program uses tessellation and the device supports it;
    // clip distances are sent on every call.
    if (tessellation && (caps.shaderCaps & kShaderCapsTessellation) != 0)
        m_Driver.SetPatchVertices(patchVertices);
    m_Driver.SetClipDistances(clipDistances);
}

void GLESRenderState::ReleaseSamplers()
{
    for (GLuint& sampler : m_Samplers)
    {
        if (sampler != 0)
            m_Driver.DeleteSampler(sampler);
    }
}
