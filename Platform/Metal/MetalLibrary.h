// Libraries of the layer's shading dialect (described in Metal.h) and the
// functions in them. Each function is compiled to a GL shader when the
// library is made, so compile errors come back from newLibrary.
#pragma once

#include <string>
#include <vector>

#include "Platform/Metal/MetalGL.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTypes.h"

class MTLDevice;

struct MTLCompileOptions
{
    bool fastMathEnabled = true;
    void setFastMathEnabled(bool value) { fastMathEnabled = value; }
};

enum MTLFunctionType : uint32_t { MTLFunctionTypeVertex = 1, MTLFunctionTypeFragment = 2, MTLFunctionTypeKernel = 3 };

// A resource a function declares, with the GL binding it was given.
struct MetalBinding
{
    enum Kind : uint8_t { kUniformBuffer, kStorageBuffer, kTexture };
    Kind kind;
    uint8_t index;        // the platform's index: buffer 0-30 or texture 0-31
    int8_t sampler;       // texture: sampler index 0-15, or -1 - built-in sampler
    uint8_t glBinding;    // uniform-block / storage-block binding or texture unit
    GLenum textureTarget; // texture: GL_TEXTURE_2D and so on
    uint32_t size;        // uniform buffer: the block's bytes in the linked program (0 unknown)
    // A fragment function's uniform block, declared to GL as a read-only
    // storage block (see MetalTranslateLibrary).
    bool storageBlock;
};

// Built-in samplers a function may name instead of a sampler index.
enum MetalBuiltinSampler { kMetalSamplerLinearClamp, kMetalSamplerNearestClamp, kMetalSamplerLinearRepeat, kMetalSamplerNearestRepeat, kMetalBuiltinSamplerCount };

class MTLFunction : public MTLObject
{
public:
    const std::string& name() const { return m_Name; }
    MTLFunctionType functionType() const { return m_Type; }
    MTLDevice* device() const { return m_Device; }

    // Layer internals.
    GLuint glShader() const { return m_Shader; }
    const std::vector<MetalBinding>& bindings() const { return m_Bindings; }
    MTLSize threadgroupSize() const { return m_ThreadgroupSize; }

private:
    friend class MTLLibrary;
    MTLFunction() = default;
    ~MTLFunction() override;

    MTLDevice* m_Device = nullptr;
    std::string m_Name;
    MTLFunctionType m_Type = MTLFunctionTypeVertex;
    GLuint m_Shader = 0;
    std::vector<MetalBinding> m_Bindings;
    MTLSize m_ThreadgroupSize { 1, 1, 1 };
};

class MTLLibrary : public MTLObject
{
public:
    // Null when the library has no function of that name.
    MTLFunction* newFunction(const std::string& name) const;
    std::vector<std::string> functionNames() const;

    // Compiles every function of the source; null with the compiler's log in
    // the error when one fails.
    static MTLLibrary* compile(MTLDevice* device, const std::string& source, const MTLCompileOptions* options, MTLError* error);

private:
    MTLLibrary() = default;
    ~MTLLibrary() override;

    std::vector<MTLFunction*> m_Functions;
};

// The text a function section becomes (exposed for tests): the GLSL ES 3.10
// source with its bindings resolved. False with a message on a malformed
// declaration. With `fragmentStorageBlocks` a fragment function's MTL_BUFFER
// blocks become read-only std140 storage blocks: GL drivers rebind every
// stage's uniform blocks when any uniform-block binding changes, so the
// vertex stage's per-draw blocks would otherwise re-send the fragment
// stage's state at every draw. The device asks for it when the driver offers
// the fragment stage as many storage blocks as uniform blocks.
struct MetalTranslatedFunction
{
    std::string name;
    MTLFunctionType type = MTLFunctionTypeVertex;
    std::string glsl;
    std::vector<MetalBinding> bindings;
    MTLSize threadgroupSize { 1, 1, 1 };
};
bool MetalTranslateLibrary(const std::string& source, bool framebufferFetch, std::vector<MetalTranslatedFunction>* functions, std::string* message,
    bool fragmentStorageBlocks = true);
