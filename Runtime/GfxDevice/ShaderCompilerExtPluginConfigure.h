// What shader-compiler extension plug-ins tell the engine about shader
// variants: the configuration object through which they reserve keywords
// and store two flag words, and the list of keyword masks that says which
// of the first 32 keywords an extension handles. Shader-variant selection
// asks both; with no extension both answer "none".
//
// Keyword names become indices through the shader keyword map, which its
// owner installs with SetKeywordIndexLookup; until then ReserveKeyword
// reserves nothing and says so.
//
// Threading: main thread. Limits: keyword indices 0 to 255; the masks cover
// indices 0 to 31.
//
//   MiruxShaderCompilerExtPluginConfigure& configure = GetShaderCompilerExtPluginConfigure();
//   if (configure.HasReservedKeyword(variantKeywords)) ...
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/PluginInterfaces/IMiruxShaderCompilerExtPluginConfigure.h"

class MiruxShaderCompilerExtPluginConfigure : public IMiruxShaderCompilerExtPluginConfigure
{
public:
    enum { kKeywordCount = 256, kKeywordWords = kKeywordCount / 64 };
    // The index of a keyword name, or -1.
    typedef int (*KeywordIndexLookup)(const char* keywordName);

    MiruxShaderCompilerExtPluginConfigure();

    void ReserveKeyword(const char* keywordName) override;
    void AddFirstWordFlags(uint32_t flags) override { m_Flags[0] |= flags; }
    void AddSecondWordFlags(uint32_t flags) override { m_Flags[1] |= flags; }

    // True when the 256-bit set shares a keyword with the reserved set.
    bool HasReservedKeyword(const uint64_t (&keywordSet)[kKeywordWords]) const;
    bool IsKeywordReserved(int keywordIndex) const;
    uint32_t GetFirstWordFlags() const { return m_Flags[0]; }
    uint32_t GetSecondWordFlags() const { return m_Flags[1]; }

    static void SetKeywordIndexLookup(KeywordIndexLookup lookup);
    static KeywordIndexLookup GetKeywordIndexLookup();

private:
    uint64_t m_ReservedKeywords[kKeywordWords];
    uint32_t m_Flags[2];
};

// Made on first use; lives for the process.
MiruxShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure();

struct ShaderKeywordPluginMasks
{
    uint32_t firstMask;
    uint32_t secondMask;
};

void AddShaderKeywordPluginMasks(const ShaderKeywordPluginMasks& masks);
// Whether keyword index k is set in the first (second) mask of some entry;
// false for an index outside 0 to 31.
bool IsKeywordInFirstPluginMask(int keywordIndex);
bool IsKeywordInSecondPluginMask(int keywordIndex);
