// What a pass is applied with besides the material: the enabled keywords and
// property values, plus two switches for pass application. One shared
// context holds the global keyword state and global values (scripts' global
// setters); render jobs work on copies of it.
//
// Threading: the shared context is changed on the main thread only; a job
// takes a CopyFrom before it starts. It exists between graphics start-up
// (InitializeSharedPassContext) and shut-down.
//
//   ShaderPassContext& globals = GetSharedPassContext();
//   globals.keywords.Enable(GetShaderKeywordMap().Create("FOG_LINEAR"));
#pragma once

#include <cstdint>

#include "Runtime/Shaders/ShaderKeywordMask.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct ShaderPassContext
{
    explicit ShaderPassContext(MemLabelIdentifier label = kMemShader) : properties(label) {}

    void CopyFrom(const ShaderPassContext& other)
    {
        value = other.value;
        keywords = other.keywords;
        properties.CopyFrom(other.properties);
        setStencilState = other.setStencilState;
        renderingOnJobs = other.renderingOnJobs;
    }

    int32_t value = 0;
    ShaderKeywordMask keywords;
    ShaderPropertySheet properties;
    uint8_t setStencilState = 1;
    uint8_t renderingOnJobs = 0;
};

ShaderPassContext& GetSharedPassContext();
ShaderPassContext* GetSharedPassContextPtr();
void InitializeSharedPassContext();
void CleanupSharedPassContext();
