// How transform-feedback skinning hands bone matrices to its program: plain
// uniform arrays, a uniform block, or a float texture, chosen by the bone
// count and the device's limits. Each writes 12 floats per bone (three
// rows of the bone's matrix) where Map points and makes them the
// program's at Bind.
//
// Threading: the thread that owns the device's GL context.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class DataBufferGLES;

enum TFMethodKind
{
    kTFMethodUniform = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

class TFMethod
{
public:
    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() {}
    // Where the caller writes floatCount floats.
    virtual float* Map(int floatCount) = 0;
    // Makes the written floats the GPU's.
    virtual void Unmap() = 0;
    // Binds the matrices for a draw of the program whose bone binding is
    // location (a uniform location or a uniform-block index).
    virtual void Bind(GLint location) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHandle(int boneCount) const = 0;

    int GetKind() const { return m_Kind; }

protected:
    int32_t m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kTFMethodUniform) {}
    float* Map(int floatCount) override;
    void Unmap() override {}
    void Bind(GLint location) override;
    void AfterDraw() override {}
    bool CanHandle(int boneCount) const override { return CanHandleBones(boneCount); }
    static bool CanHandleBones(int boneCount);

private:
    std::vector<float> m_Values;
};

class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kTFMethodUniformBuffer), m_Buffer(nullptr) {}
    ~UniformBufferTFMethod() override;
    float* Map(int floatCount) override;
    void Unmap() override;
    void Bind(GLint location) override;
    void AfterDraw() override;
    bool CanHandle(int boneCount) const override { return CanHandleBones(boneCount); }
    static bool CanHandleBones(int boneCount);

private:
    DataBufferGLES* m_Buffer;
    bool m_Mapped = false;
};

class TextureTFMethod : public TFMethod
{
public:
    TextureTFMethod();
    ~TextureTFMethod() override;
    float* Map(int floatCount) override;
    void Unmap() override;
    void Bind(GLint location) override;
    void AfterDraw() override;
    bool CanHandle(int boneCount) const override;

    GLuint GetTexture(int index) const { return m_Textures[index]; }
    int GetCurrent() const { return m_Current; }

private:
    GLuint m_Textures[3];
    int m_Heights[3];
    bool m_NeedsParameters[3];
    int m_Current;
    int m_BoneCount;
    std::vector<float> m_Values;
};
