// Shader keywords ("FOG_LINEAR", "SHADOWS_SCREEN") as small global indices.
// The process-wide map hands out indices densely in order of first use; the
// 32 built-in keywords are registered first and so keep indices 0 to 31.
// At most 256 keywords exist: a further one is refused with an error (logged
// once per keyword) and answered with 255, the last valid index, so every
// caller stays inside a ShaderKeywordMask.
//
// Also here: the conversions between masks and keyword text.
//
// Threading: any thread; lookups share the map's spin lock, a new keyword
// takes it exclusively. The global map exists between the runtime start's
// order -1 initializer and its clean-up.
//
//   const int fog = GetShaderKeywordMap().Create("FOG_LINEAR");   // 16
//   ShaderKeywordMask mask;
//   KeywordStringToMask("FOG_LINEAR _EMISSION", mask);
//   core::string text;
//   KeywordMaskToString(mask, text);                             // "FOG_LINEAR _EMISSION"
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Shaders/ShaderKeywordMask.h"

typedef std::vector<core::string, stl_allocator<core::string, kMemShader> > ShaderKeywordNames;

class ShaderKeywordMap
{
public:
    enum { kMaxKeywords = 256, kBuiltinKeywordCount = 32 };

    // An empty map; InitializeShaderKeywordMap fills the global one with the
    // built-in keywords.
    ShaderKeywordMap();
    ~ShaderKeywordMap();
    ShaderKeywordMap(const ShaderKeywordMap&) = delete;
    ShaderKeywordMap& operator=(const ShaderKeywordMap&) = delete;

    int Create(const char* name);
    // The name with that index, or "" when none has it.
    core::string GetKeywordName(int index) const;
    size_t GetCount() const;
    void RegisterBuiltinKeywords();

private:
    struct Impl;
    Impl* m_Impl;
};

// The global map; null outside the engine's lifetime.
ShaderKeywordMap* GetShaderKeywordMapPtr();
ShaderKeywordMap& GetShaderKeywordMap();
void InitializeShaderKeywordMap();
void CleanupShaderKeywordMap();

// Only ' ' separates; empty tokens are skipped and unknown keywords registered.
void KeywordStringToMask(const char* text, size_t length, ShaderKeywordMask& mask);
void KeywordStringToMask(const char* text, ShaderKeywordMask& mask);
// The names of the set bits, sorted byte-wise (not by index).
void KeywordMaskToNames(const ShaderKeywordMask& mask, ShaderKeywordNames& names);
void KeywordMaskToString(const ShaderKeywordMask& mask, core::string& text);
void JoinKeywordNames(const ShaderKeywordNames& names, core::string& text);
void SortAndJoinKeywordNames(const ShaderKeywordNames& names, core::string& text);
