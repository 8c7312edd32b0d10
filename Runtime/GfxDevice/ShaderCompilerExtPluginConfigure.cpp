/*
 * The keyword lookup sits in a file-scope static; the mask entries and the one configuration
 * object each sit in a function-local static, and all live for the process. ReserveKeyword turns a
 * name into an index through the installed lookup, then sets that bit in a 256-bit set of four
 * 64-bit words, which HasReservedKeyword and IsKeywordReserved read. The two mask queries share
 * one helper that takes a pointer to the mask field it tests.
 */
#include "Runtime/GfxDevice/ShaderCompilerExtPluginConfigure.h"

#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Null until SetKeywordIndexLookup; while it is null, every ReserveKeyword logs an error and
// reserves nothing.
MiruxShaderCompilerExtPluginConfigure::KeywordIndexLookup s_KeywordIndexLookup = nullptr;

typedef std::vector<ShaderKeywordPluginMasks, stl_allocator<ShaderKeywordPluginMasks, kMemShader> > ShaderKeywordPluginMaskList;

ShaderKeywordPluginMaskList& GetShaderKeywordPluginMaskList()
{
    static ShaderKeywordPluginMaskList s_List;
    return s_List;
}

bool IsKeywordInPluginMask(int keywordIndex, uint32_t ShaderKeywordPluginMasks::*mask)
{
    // Checked before the shift below, which would be undefined for 32 or more.
    if (keywordIndex < 0 || keywordIndex >= 32)
        return false;
    // Any one entry suffices; index 5, for example, tests bit 0x20 of the chosen mask in each
    // entry.
    for (const ShaderKeywordPluginMasks& masks : GetShaderKeywordPluginMaskList())
        if ((masks.*mask & (1u << keywordIndex)) != 0)
            return true;
    return false;
}
}

// The empty initialisers zero both arrays, so nothing is reserved and both flag words are 0 at
// start.
MiruxShaderCompilerExtPluginConfigure::MiruxShaderCompilerExtPluginConfigure()
    : m_ReservedKeywords()
    , m_Flags()
{
}

void MiruxShaderCompilerExtPluginConfigure::ReserveKeyword(const char* keywordName)
{
    if (keywordName == nullptr)
        return;
    // A missing lookup counts as index -1 and takes the same error path as an unknown name.
    const int index = s_KeywordIndexLookup != nullptr ? s_KeywordIndexLookup(keywordName) : -1;
    if (index < 0 || index >= kKeywordCount)
    {
        ErrorString(FormatString("Shader keyword '%s' could not be reserved: it has no keyword index.", keywordName).c_str());
        return;
    }
    // Index 130 goes to word 2, bit 2. Reserving the same keyword again changes nothing.
    m_ReservedKeywords[index / 64] |= uint64_t(1) << (index % 64);
}

bool MiruxShaderCompilerExtPluginConfigure::HasReservedKeyword(const uint64_t (&keywordSet)[kKeywordWords]) const
{
    // Any overlap in any word is enough; an all-zero set gives false.
    for (int i = 0; i < kKeywordWords; ++i)
        if ((keywordSet[i] & m_ReservedKeywords[i]) != 0)
            return true;
    return false;
}

bool MiruxShaderCompilerExtPluginConfigure::IsKeywordReserved(int keywordIndex) const
{
    if (keywordIndex < 0 || keywordIndex >= kKeywordCount)
        return false;
    // Uses the same word and bit mapping as ReserveKeyword.
    return (m_ReservedKeywords[keywordIndex / 64] >> (keywordIndex % 64) & 1) != 0;
}

void MiruxShaderCompilerExtPluginConfigure::SetKeywordIndexLookup(KeywordIndexLookup lookup)
{
    s_KeywordIndexLookup = lookup;
}

MiruxShaderCompilerExtPluginConfigure::KeywordIndexLookup MiruxShaderCompilerExtPluginConfigure::GetKeywordIndexLookup()
{
    return s_KeywordIndexLookup;
}

MiruxShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure()
{
    static MiruxShaderCompilerExtPluginConfigure s_Configure;
    return s_Configure;
}

void AddShaderKeywordPluginMasks(const ShaderKeywordPluginMasks& masks)
{
    GetShaderKeywordPluginMaskList().push_back(masks);
}

bool IsKeywordInFirstPluginMask(int keywordIndex)
{
    return IsKeywordInPluginMask(keywordIndex, &ShaderKeywordPluginMasks::firstMask);
}

bool IsKeywordInSecondPluginMask(int keywordIndex)
{
    return IsKeywordInPluginMask(keywordIndex, &ShaderKeywordPluginMasks::secondMask);
}
