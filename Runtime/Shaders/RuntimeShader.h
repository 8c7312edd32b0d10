// The runtime form of a shader, what rendering works with: ordered
// subshaders of shared passes, the default property values, the render
// queue, the subshader serving each render path and the active one. Built
// from the parsed form (SerializedShader); fall-backs append copies of
// another shader's subshaders, and what the device cannot run is taken out
// before the form is used.
//
// Threading: built, selected and stripped on the main thread; rendering
// reads a finished form from any thread.
//
//   RuntimeShader* form = RuntimeShader::Create(parsed, shader.GetDependencyShaders(), shader.IsBaked(), &shader);
//   if (form != nullptr) RuntimeShader::UpdateSelection(*form, &shader);
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderPass.h"

class Shader;
class ShaderPropertySheet;
struct SerializedShader;
struct SerializedSubShader;

typedef dynamic_array<PPtr<Shader> > ShaderDependencyList;

enum { kShaderRenderPathCount = 6, kShaderDefaultQueue = 2000 };

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // None when a use pass resolves nothing (the whole subshader is dropped).
    static SubShader* Create(const SerializedSubShader& source, ShaderDependencyList& dependencies, bool baked, const Shader* shader);
    // Shares the passes; the derived flags start cleared.
    SubShader* Clone() const;
    // The pass takes over the caller's reference.
    void AddPass(ShaderPass* pass);
    // The owning shader (may be null) names an undefined queue's error.
    void UpdateFlags(const Shader* shader);
    // False when the subshader cannot stay (its passes are then not all released).
    bool RemoveUnsupportedPasses(const char* shaderName);

    int GetPassCount() const { return int(passes.size()); }
    ShaderPass* GetPass(int index) const { return passes[index]; }
    ShaderTag GetTag(ShaderTag key) const;

    dynamic_array<ShaderPass*> passes;
    ShaderTagList tags;
    int lod = 0;
    int renderPathMask = 0;
    bool hasForwardAddPass = false;
    bool forwardBaseOnlyDirectional = false;
    bool forwardAddShadows = false;
    bool hasLitPathPass = false;
    bool castsShadows = true;
    int shadowCasterPass = -1;
    int queue = -1;

private:
    void RemovePassAt(int index);
    int FindShadowCasterPass() const;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // None, with the console message unless the shader turns it off, when
    // no subshader is left.
    static RuntimeShader* Create(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked, const Shader* shader);
    static RuntimeShader* Build(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked, const Shader* shader);
    static void UpdateSelection(RuntimeShader& form, const Shader* shader);
    static void AppendFallback(RuntimeShader& form, const SerializedShader& source, const Shader* shader, ShaderDependencyList& dependencies, bool baked);
    static void ResolveDependencies(RuntimeShader& form, const SerializedShader& source, ShaderDependencyList& dependencies, bool baked);
    static void MoveUnsupportedSubShaders(RuntimeShader& form);
    static void RemoveUnsupportedSubShaders(RuntimeShader& form);

    int GetSubShaderCount() const { return int(subShaders.size()); }
    SubShader& GetSubShader(int index) const { return *subShaders[index]; }
    SubShader& GetActiveSubShader() const { return *subShaders[activeSubShader]; }
    int GetSubShaderQueue(int index) const;
    ShaderTag GetTag(ShaderTag key, bool activeOnly) const;
    ShaderPropertySheet* CopyProperties(MemLabelIdentifier label) const;
    // The shader name of the first dependency called exactly `name`.
    const core::string* FindDependency(const char* name) const;
    void UpdatePassStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    dynamic_array<SubShader*> subShaders;
    dynamic_array<SubShader*> removedSubShaders;
    int pathSubShaders[kShaderRenderPathCount];
    int activeSubShader = 0;
    int queue = kShaderDefaultQueue;
    int maximumLOD = -1;
    bool ignoreProjector = false;
    int disableBatching = 0;
    bool hasLitPathPass = false;
    dynamic_array<int32_t> statePropertyIds;
    ShaderPropertySheet* properties = nullptr;
    core::string name;
    core::string customEditorName;
    core::string fallbackName;
    std::vector<std::pair<core::string, core::string> > dependencies;
};

// Queue names (any case) with an optional signed offset: "Transparent+1".
// A sum outside the 32-bit range fails like an unknown name.
bool ParseQueueName(const core::string& text, int& queue);
