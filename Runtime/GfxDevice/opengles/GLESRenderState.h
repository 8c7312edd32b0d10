// The binding part of the OpenGL ES device's render state: per texture unit
// the texture, its sampler key and GL target, the active unit, the units in
// use and the cache of sampler objects by key. Textures are re-bound only
// when a unit's name changes and samplers only when its key changes; a
// sampler object is made once per key.
//
// Threading: the GL context's thread.
//
// Limits: keys 0-511 are cached (filter in bits 0-1, wrap U, V, W in bits
// 2-7); a larger key binds sampler 0.
#pragma once

#include "Runtime/GfxDevice/opengles/GLESDriver.h"

class GLESRenderState
{
public:
    enum { kSamplerCacheSize = 512 };

    explicit GLESRenderState(GLESDriver& driver);
    ~GLESRenderState() {}   // the device calls ReleaseSamplers with its context current

    void SetTextureUnit(int unit, GLuint name, GLenum target, int samplerKey);
    // Binds the program (again through 0 where the driver needs it), the
    // patch size for tessellation and the clip distances.
    void SetProgram(GLuint program, bool tessellation, int patchVertices, uint32_t clipDistances);
    void ReleaseSamplers();
    // Forgets the recorded bindings (a context switch or a state reset).
    void ResetBindings();
    // A deleted texture's units are recorded empty, so a new texture that
    // GL gives the same name is bound again.
    void ForgetTexture(GLuint name);
    GLuint GetUnitTexture(int unit) const { return unit >= 0 && unit < kGLESMaxTextureUnits ? m_Units[unit].name : 0; }

    int GetUnitsInUse() const { return m_UnitsInUse; }
    GLuint GetCachedSampler(int key) const { return key >= 0 && key < kSamplerCacheSize ? m_Samplers[key] : 0; }

private:
    struct Unit
    {
        GLuint name;
        int32_t samplerKey;
        GLenum target;
    };

    GLESDriver& m_Driver;
    Unit m_Units[kGLESMaxTextureUnits];
    int m_ActiveUnit;
    int m_UnitsInUse;
    GLuint m_Samplers[kSamplerCacheSize];
};
