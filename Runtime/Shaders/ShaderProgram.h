// One program stage of a pass (ShaderProgram) and its compiled variants
// (SubProgram), one per keyword set. Variants are made from the serialized
// sub-programs, from the shader's program blob when they name an entry;
// only the first gets its GPU program at once, the others when first chosen.
// A draw asks FindSubProgram for the variant of its enabled keywords: the
// best score (keywords shared, minus 16 per keyword the variant has and the
// draw lacks) among the variants the device can run; answers are cached.
// Variants the device rejects go to the unsupported list and are skipped
// from then on.
//
// Threading: render jobs choose variants while the main thread may too: the
// variant cache and the unsupported list each have their own lock. Creating
// stages and adding or removing variants is main-thread work.
//
//   ShaderProgram* stage = ShaderProgram::CreateForStage(serializedPass.m_Programs[1], 1, gpuProgramID, &usedNames, shader);
//   int status = 0;
//   SubProgram* variant = stage->FindSubProgram(keywords, nullptr, status);
//   stage->Release();
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywordMask.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class GpuProgram;
class GpuProgramParameters;
class Shader;
class ShaderPropertySheet;
struct SerializedProgram;
struct SerializedSubProgram;

class SubProgram
{
public:
    SubProgram(int programType, const ShaderKeywordMask& keywords, const core::string& shaderName, dynamic_array<int32_t>* usedNames);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GPU program once; later calls keep the first.
    void EnsureGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    const ShaderKeywordMask& GetKeywords() const { return m_Keywords; }
    int GetGpuProgramType() const { return m_GpuProgramType; }
    uint32_t GetSourceChannelMask() const { return m_SourceChannelMask; }
    const uint8_t* GetAttributeMap() const { return m_AttributeMap; }
    const dynamic_array<uint8_t>& GetProgramCode() const { return m_ProgramCode; }

private:
    friend SubProgram* CreateSubProgram(const SerializedSubProgram&, dynamic_array<int32_t>*, const Shader*);

    GpuProgramParameters* m_Parameters;
    uint32_t m_SourceChannelMask;
    GpuProgram* m_GpuProgram;
    // Vertex input channel to generic attribute slot; 0xFF unused.
    uint8_t m_AttributeMap[32];
    ShaderKeywordMask m_Keywords;
    int32_t m_GpuProgramType;
    dynamic_array<uint8_t> m_ProgramCode;
    core::string m_Name;
    dynamic_array<int32_t>* m_UsedNames;
};

// None for a variant this device cannot use (tier, requirements, program
// type, too many textures or random-write targets).
SubProgram* CreateSubProgram(const SerializedSubProgram& source, dynamic_array<int32_t>* usedNames, const Shader* shader);
bool CheckGpuProgramTypeSupported(int programType, const Shader* shader);

class ShaderProgram : public ThreadSharedObject<ShaderProgram>
{
public:
    enum Status { kStatusFound = 0, kStatusUnsupported = 2 };

    ShaderProgram(MemLabelIdentifier label, int slot, int gpuProgramID);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // The stage of slot `slot` with every variant the device can use.
    static ShaderProgram* CreateForStage(const SerializedProgram& program, int slot, int gpuProgramID, dynamic_array<int32_t>* usedNames, const Shader* shader);

    void AddSubProgram(SubProgram* variant);
    SubProgram* FindSubProgram(const ShaderKeywordMask& keywords, ShaderKeywordMask* failedKeywords, int& status);
    void AddUnsupportedKeywords(const ShaderKeywordMask& keywords);
    bool IsUnsupported(const ShaderKeywordMask& keywords) const;
    // Appends the listed sets that `into` lacks.
    void CopyUnsupportedKeywords(dynamic_array<ShaderKeywordMask>& into) const;
    void RemoveUnsupportedVariants(const dynamic_array<ShaderKeywordMask>& list);
    bool HasUnsupportedVariant(const dynamic_array<ShaderKeywordMask>& list) const;
    bool HasVariants() const { return m_Filled && !m_Variants.empty(); }
    void UpdateShadowVariantFlag();

    int GetVariantCount() const { return int(m_Variants.size()); }
    SubProgram* GetVariant(int index) const { return m_Variants[index]; }
    int GetSlot() const { return m_Slot; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    bool HasShadowVariants() const { return m_ShadowVariants; }

private:
    struct CacheKeyHash
    {
        size_t operator()(const ShaderKeywordMask& mask) const;
    };

    SubProgram* FindBestVariant(const ShaderKeywordMask& keywords) const;

    dynamic_array<SubProgram*> m_Variants;
    dynamic_array<ShaderKeywordMask> m_VariantKeywords;
    std::unordered_map<ShaderKeywordMask, SubProgram*, CacheKeyHash> m_Cache;
    mutable ReadWriteSpinLock m_CacheLock;
    dynamic_array<ShaderKeywordMask> m_Unsupported;
    mutable ReadWriteSpinLock m_UnsupportedLock;
    int32_t m_GpuProgramID;
    int32_t m_Slot;
    bool m_Filled;
    bool m_ShadowVariants;
};

// XXH32 of the 32 bytes of a keyword set, seed 0x8F37154B.
uint32_t HashShaderKeywordMask(const ShaderKeywordMask& keywords);
// The values each stage's variant for `keywords` reads from the two sheets,
// hashed (XXH32, seed 0x8F37154B) after an 8-byte pass identity and the keywords.
uint32_t ComputePassValuesHash(ShaderProgram* const stages[6], uint64_t passIdentity, const ShaderKeywordMask& keywords,
    const ShaderPropertySheet* material, const ShaderPropertySheet* global);
// The first 32 bits of each name's float value, hashed; 0 for no names.
uint32_t ComputePropertyValuesHash(const dynamic_array<int32_t>& names, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
