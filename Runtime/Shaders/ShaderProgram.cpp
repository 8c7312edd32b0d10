/*
 * Builds the per-stage variant lists of shader passes from serialized data and chooses the variant
 * for a keyword set at draw time. CreateSubProgram filters a serialized variant by tier, required
 * caps and device limits, following a blob entry when one is given, then fills its parameter
 * table. CreateForStage collects these variants into a ShaderProgram and creates only the first
 * one's device program at once. FindSubProgram scores the variants against the keywords, creates
 * the chosen one's device program lazily and caches the answer; a variant the device rejects is
 * recorded by keywords in the unsupported list instead. RemoveUnsupportedVariants later deletes
 * listed variants and empties the cache, and two hash functions digest keywords and property
 * values.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include <climits>
#include <cstring>
#include <xxhash.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlobEntry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogEntryOnce.h"

namespace
{
const uint32_t kProgramHashSeed = 0x8F37154Bu;
const int kProgramRendererNone = 4;
const int kProgramRendererMetal = 16;

const char* ProgramShaderName(const Shader* shader)
{
    // Used only to make log text readable, so a null shader still gives a name.
    return shader != nullptr ? shader->GetName() : "<unknown shader>";
}

int ProgramRenderer()
{
    const GfxDevice* device = GetGfxDevicePtr();
    // Without a device this reports kProgramRendererNone. Several checks below treat that as no
    // device to test programs on.
    return device != nullptr ? device->GetRenderer() : kProgramRendererNone;
}

// The per-draw buffers the Metal device fills itself, at the sizes it fills.
int ProgramConstantBufferKind(const core::string& name, int size, const Shader* shader)
{
    // Any name starting with the 15 characters of MiruxInstancing is kind 1 on every renderer. The
    // fixed table below applies only on Metal.
    if (std::strncmp(name.c_str(), "MiruxInstancing", 15) == 0)
        return 1;
    if (ProgramRenderer() != kProgramRendererMetal)
        return 0;
    static const struct
    {
        const char* name;
        int size;
    } kFixed[] = { { "MiruxStereoGlobals", 1088 }, { "MiruxStereoEyeIndex", 16 }, { "MiruxStereoEyeIndices", 32 }, { "MiruxDrawCallInfo", 16 } };
    for (const auto& fixed : kFixed)
    {
        // Matching is by exact name. For example, MiruxDrawCallInfo at 16 bytes gives kind 2,
        // while at 32 bytes it warns and gives 0, so the buffer is treated like an ordinary one.
        if (name != fixed.name)
            continue;
        if (size == fixed.size)
            return 2;
        WarningString(FormatString("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.",
            fixed.name, fixed.size, size, ProgramShaderName(shader)).c_str());
        return 0;
    }
    return 0;
}

int ProgramBindPoint(const SerializedSubProgram& source, const core::string& name)
{
    // -1 when no binding has this name. Callers pass it on unchanged as the bind point.
    int bindPoint = -1;
    for (const SerializedBufferBinding& binding : source.m_ConstantBufferBindings)
        if (binding.m_NameString == name)
            bindPoint = binding.m_Index;   // the last of that name
    return bindPoint;
}

// constantBuffer is the index the values belong to, or -1 for values outside any constant buffer.
// names, when given, collects the property ids the values refer to.
void ProgramAddValues(GpuProgramParameters& params, const ShaderRecordList<SerializedVectorParameter>& vectors,
    const ShaderRecordList<SerializedMatrixParameter>& matrices, int constantBuffer, dynamic_array<int32_t>* names)
{
    for (const SerializedVectorParameter& p : vectors)
        params.AddVectorParam(p.m_NameString.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, constantBuffer, names);
    for (const SerializedMatrixParameter& p : matrices)
        params.AddMatrixParam(p.m_NameString.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, constantBuffer, 0, names);
}

bool ProgramTableHasEntries(const GpuProgramParameters& params)
{
    // True when any kind of entry is present. EnsureGpuProgram uses it to decide whether a
    // device-supplied table replaces the variant's serialized one.
    return !params.GetValueParams().empty() || !params.GetTextureParams().empty() || !params.GetBufferParams().empty()
        || !params.GetUAVParams().empty() || !params.GetSamplerParams().empty() || params.GetConstantBufferCount() > 0;
}
}

SubProgram::SubProgram(int programType, const ShaderKeywordMask& keywords, const core::string& shaderName, dynamic_array<int32_t>* usedNames)
    : m_Parameters(new GpuProgramParameters())
    , m_SourceChannelMask(1)
    , m_GpuProgram(nullptr)
    , m_Keywords(keywords)
    , m_GpuProgramType(programType)
    , m_ProgramCode(kMemShader)
    , m_Name(shaderName)
    , m_UsedNames(usedNames)
{
    // Every byte 0xFF marks each source slot as unmapped. CreateSubProgram then overwrites only
    // the slots its channels name.
    std::memset(m_AttributeMap, 0xFF, sizeof(m_AttributeMap));
}

SubProgram::~SubProgram()
{
    // The device program is released only through a live device. The parameter table is deleted in
    // every case.
    GfxDevice* device = GetGfxDevicePtr();
    if (m_GpuProgram != nullptr && device != nullptr)
        device->DestroyGpuProgram(m_GpuProgram);
    delete m_Parameters;
}

void SubProgram::EnsureGpuProgram()
{
    // Creation happens at most once successfully. Later calls return here.
    if (m_GpuProgram != nullptr)
        return;
    GfxDevice* device = GetGfxDevicePtr();
    // With no device nothing is attempted and the code is kept, so a later call can still create
    // the program.
    if (device == nullptr)
        return;
    CreateGpuProgramOutput output;
    output.propertyNames = m_UsedNames;
    output.shaderName = &m_Name;
    // The device may hand back a parameter table and an input mask through output, besides the
    // program.
    GpuProgram* program = device->CreateGpuProgram(m_GpuProgramType, m_ProgramCode, output);
    if (program != nullptr && program->IsSupported())
        device->SetGpuProgramName(program, m_Name.c_str());
    if (m_GpuProgram != nullptr)
    {
        // Another caller got there first; keep its program.
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        delete output.parameters;
        return;
    }
    m_GpuProgram = program;
    // A device that reflects its program hands back the table it found; one
    // that returns an empty table keeps the variant's own.
    if (output.parameters != nullptr && ProgramTableHasEntries(*output.parameters))
    {
        delete m_Parameters;
        m_Parameters = output.parameters;
    }
    else
        delete output.parameters;
    // -1 means the device reported no vertex inputs, so the serialized channel mask stays.
    if (output.vertexInputMask != -1)
        m_SourceChannelMask = uint32_t(output.vertexInputMask);
    // Code and name are freed only after a successful creation. A failed creation keeps them so
    // the next call retries, but a created variant can never be rebuilt from source.
    if (m_GpuProgram != nullptr)
    {
        m_ProgramCode.clear_dealloc();
        m_Name = core::string();
    }
}

bool CheckGpuProgramTypeSupported(int programType, const Shader* shader)
{
    // Types outside the known range are rejected with a warning. Known types are then checked
    // against the device's list.
    if (programType <= kShaderGpuProgramUnknown || programType > kShaderGpuProgramLastKnown)
    {
        WarningString(FormatString("Failed to create a shader variant in '%s'. You probably have precompiled shader asset from an old Mirux version.",
            ProgramShaderName(shader)).c_str());
        return false;
    }
    return IsGpuProgramTypeUnsupported(programType) == 0;
}

SubProgram* CreateSubProgram(const SerializedSubProgram& source, dynamic_array<int32_t>* usedNames, const Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Tier values 0 to 2 must equal the active tier. A value above 2 is kept on every tier.
    if (source.m_ShaderHardwareTier <= 2 && source.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    // Every required bit must be present in the device caps. For example, requirements 0b101
    // against caps 0b100 leave bit 0 missing, so the variant is skipped.
    if ((uint32_t(source.m_ShaderRequirements) & ~caps.shaderCaps) != 0)
        return nullptr;

    if (source.m_BlobIndex != SerializedSubProgram::kNoBlobEntry)
    {
        // A type of 0 skips the check here, leaving it to the blob entry's own type or the final
        // check below.
        if (source.m_GpuProgramType != 0 && !CheckGpuProgramTypeSupported(source.m_GpuProgramType, shader))
            return nullptr;
        const uint8_t* entry = nullptr;
        size_t size = 0;
        if (shader != nullptr && GetProgramBlobEntry(shader->GetProgramBlob(), source.m_BlobIndex, entry, size))
        {
            const int entryType = GetBlobEntryProgramType(entry, size);
            if (entryType != 0 && !CheckGpuProgramTypeSupported(entryType, shader))
                return nullptr;
            SerializedSubProgram parsed;
            // The parsed entry is built again through this function, so it passes the same tier,
            // caps and limit checks.
            if (ParseBlobEntry(entry, size, parsed))
                return CreateSubProgram(parsed, usedNames, shader);
            // A blob that fails to parse falls through to the serialized fields of source itself,
            // after warning.
            WarningString(FormatString("Failed to load GpuProgram from binary shader data in '%s'.", ProgramShaderName(shader)).c_str());
        }
        else if (ProgramRenderer() != kProgramRendererNone)
        {
            WarningString(FormatString("Failed to find expected binary shader data in '%s'.", ProgramShaderName(shader)).c_str());
        }
    }

    if (!CheckGpuProgramTypeSupported(source.m_GpuProgramType, shader))
        return nullptr;

    SubProgram* variant = new SubProgram(source.m_GpuProgramType, source.m_KeywordMask, core::string(ProgramShaderName(shader)), usedNames);
    variant->m_ProgramCode.assign(source.m_ProgramCode.begin(), source.m_ProgramCode.end());
    for (const ShaderBindChannel& channel : source.m_Channels.m_Channels)
    {
        // Sources index a 32-slot map; anything else names no channel.
        if (channel.source >= 0 && channel.source < 32 && channel.target >= 12 && channel.target <= 27)
            variant->m_AttributeMap[channel.source] = uint8_t(channel.target - 12);
    }
    // A zero source map is replaced by 1, the same default the constructor sets.
    variant->m_SourceChannelMask = source.m_Channels.m_SourceMap != 0 ? uint32_t(source.m_Channels.m_SourceMap) : 1u;

    GpuProgramParameters& params = *variant->m_Parameters;
    ProgramAddValues(params, source.m_VectorParams, source.m_MatrixParams, -1, usedNames);
    GfxDevice* device = GetGfxDevicePtr();
    for (const SerializedConstantBuffer& buffer : source.m_ConstantBuffers)
    {
        FastPropertyName name;
        name.Init(buffer.m_NameString.c_str());
        // Sizes are rounded up to a multiple of 16. For example, 20 becomes 32 and 1088 stays
        // 1088.
        const int size = (buffer.m_Size + 15) & ~15;
        // The kind is checked against the serialized size, not the rounded one.
        const int kind = ProgramConstantBufferKind(buffer.m_NameString, buffer.m_Size, shader);
        const int index = params.AddConstantBuffer(buffer.m_NameString.c_str(), size, ProgramBindPoint(source, buffer.m_NameString), kind);
        // Tells the device the buffer's rounded size with no data, keyed by the property name's
        // index.
        if (device != nullptr)
            device->UpdateConstantBuffer(name.index, size, nullptr);
        ProgramAddValues(params, buffer.m_VectorParams, buffer.m_MatrixParams, index, usedNames);
    }
    for (const SerializedTextureParameter& t : source.m_TextureParams)
        params.AddTextureParam(t.m_NameString.c_str(), t.m_Index, t.m_SamplerIndex, t.m_Dim, usedNames);
    // Too many textures reject the whole variant. The warning is logged once per distinct message,
    // and the partly built variant is deleted.
    if (int(params.GetTextureParams().size()) > caps.maxTexUnits)
    {
        LogEntryOnce(FormatString("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
                         ProgramShaderName(shader), int(params.GetTextureParams().size()), caps.maxTexUnits).c_str(), kLogModeWarningWithLocation, 0);
        delete variant;
        return nullptr;
    }
    for (const SerializedUAVParameter& u : source.m_UAVParams)
        params.AddUAVParam(u.m_NameString.c_str(), u.m_Index, u.m_OriginalIndex, usedNames);
    if (int(params.GetUAVParams().size()) > caps.maxRandomWriteTargets)
    {
        LogEntryOnce(FormatString("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
                         ProgramShaderName(shader), int(params.GetUAVParams().size()), caps.maxRandomWriteTargets).c_str(), kLogModeWarningWithLocation, 0);
        delete variant;
        return nullptr;
    }
    for (const SerializedSamplerParameter& s : source.m_Samplers)
        params.AddSamplerParam(s.sampler, s.bindPoint);
    for (const SerializedBufferBinding& b : source.m_BufferParams)
        params.AddBufferParam(b.m_NameString.c_str(), b.m_Index, usedNames, -1, -1);
    // Finalize runs only after every parameter kind has been added, so it sees the complete table.
    params.Finalize();
    return variant;
}

size_t ShaderProgram::CacheKeyHash::operator()(const ShaderKeywordMask& mask) const
{
    // Cache keys hash the same way as HashShaderKeywordMask.
    return HashShaderKeywordMask(mask);
}

ShaderProgram::ShaderProgram(MemLabelIdentifier label, int slot, int gpuProgramID)
    : ThreadSharedObject<ShaderProgram>(label)
    , m_Variants(kMemShader)
    , m_VariantKeywords(kMemShader)
    , m_Unsupported(kMemShader)
    , m_GpuProgramID(gpuProgramID)
    , m_Slot(slot)
    , m_Filled(false)
    , m_ShadowVariants(false)
{
}

ShaderProgram::~ShaderProgram()
{
    for (SubProgram* variant : m_Variants)
        delete variant;
}

ShaderProgram* ShaderProgram::CreateForStage(const SerializedProgram& program, int slot, int gpuProgramID, dynamic_array<int32_t>* usedNames, const Shader* shader)
{
    // The stage is allocated with the shader label. Failed variants are skipped, so it may end up
    // with no variants at all.
    ShaderProgram* stage = MIRUX_NEW(ShaderProgram, kMemShader)(kMemShader, slot, gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& source : program.m_SubPrograms)
    {
        SubProgram* variant = CreateSubProgram(source, usedNames, shader);
        if (variant == nullptr)
            continue;
        // Only the first variant that survives CreateSubProgram gets its device program now. The
        // others are created when FindSubProgram first picks them, so their failures show up only
        // at draw time.
        if (first)
            variant->EnsureGpuProgram();
        first = false;
        stage->AddSubProgram(variant);
    }
    stage->UpdateShadowVariantFlag();
    return stage;
}

void ShaderProgram::AddSubProgram(SubProgram* variant)
{
    // Set even when the variant is dropped below, so it records that a variant was offered, not
    // that one was kept.
    m_Filled = true;
    // A variant is kept if it has no program yet, if its program is supported, or if no renderer
    // exists to judge it. Otherwise its keywords go to the unsupported list and it is deleted.
    if (variant->GetGpuProgram() == nullptr || variant->GetGpuProgram()->IsSupported() || ProgramRenderer() == kProgramRendererNone)
    {
        m_Variants.push_back(variant);
        // Kept index-aligned with m_Variants. Removal below moves entries in both arrays together.
        m_VariantKeywords.push_back(variant->GetKeywords());
        return;
    }
    AddUnsupportedKeywords(variant->GetKeywords());
    delete variant;
}

bool ShaderProgram::IsUnsupported(const ShaderKeywordMask& keywords) const
{
    ReadWriteSpinLock::AutoReadLock shared(m_UnsupportedLock);
    for (const ShaderKeywordMask& listed : m_Unsupported)
        if (listed == keywords)
            return true;
    return false;
}

void ShaderProgram::CopyUnsupportedKeywords(dynamic_array<ShaderKeywordMask>& into) const
{
    // Merges without duplicates: a mask already in into, or listed twice here, is added once.
    ReadWriteSpinLock::AutoReadLock shared(m_UnsupportedLock);
    for (const ShaderKeywordMask& listed : m_Unsupported)
    {
        bool present = false;
        for (const ShaderKeywordMask& have : into)
            present = present || have == listed;
        if (!present)
            into.push_back(listed);
    }
}

void ShaderProgram::AddUnsupportedKeywords(const ShaderKeywordMask& keywords)
{
    ReadWriteSpinLock::AutoWriteLock exclusive(m_UnsupportedLock);
    // Each keyword set appears at most once in the list.
    for (const ShaderKeywordMask& listed : m_Unsupported)
        if (listed == keywords)
            return;
    m_Unsupported.push_back(keywords);
}

SubProgram* ShaderProgram::FindBestVariant(const ShaderKeywordMask& keywords) const
{
    // Held for the whole scan, so the list cannot change between the skip test and the choice.
    ReadWriteSpinLock::AutoReadLock shared(m_UnsupportedLock);
    int bestScore = INT_MIN;
    SubProgram* best = nullptr;
    for (size_t i = 0; i < m_Variants.size(); ++i)
    {
        const ShaderKeywordMask& own = m_VariantKeywords[i];
        bool skipped = false;
        for (const ShaderKeywordMask& listed : m_Unsupported)
            skipped = skipped || listed == own;
        if (skipped)
            continue;
        int matched = 0, extra = 0;
        for (int w = 0; w < ShaderKeywordMask::kWordCount; ++w)
        {
            matched += __builtin_popcountll(own.words[w] & keywords.words[w]);
            extra += __builtin_popcountll(own.words[w] & ~keywords.words[w]);
        }
        // Each variant keyword the request lacks costs 16, and each shared keyword gains 1. For
        // {FOG_LINEAR} requested, variant {} scores 0, {FOG_LINEAR} scores 1, and {FOG_LINEAR, X}
        // scores -15.
        const int score = matched - 16 * extra;
        // The strict comparison keeps the earliest variant on a tie. The first variant is taken
        // whatever its score.
        if (best == nullptr || score > bestScore)
        {
            best = m_Variants[i];
            bestScore = score;
        }
    }
    return best;
}

SubProgram* ShaderProgram::FindSubProgram(const ShaderKeywordMask& keywords, ShaderKeywordMask* failedKeywords, int& status)
{
    status = kStatusFound;
    // A stage with no program id and no variants returns null with status still found.
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;
    {
        ReadWriteSpinLock::AutoReadLock shared(m_CacheLock);
        auto cached = m_Cache.find(keywords);
        // A cached null is returned as well, so a keyword set with no variant is not scored again.
        if (cached != m_Cache.end())
            return cached->second;
    }
    SubProgram* variant = FindBestVariant(keywords);
    if (variant != nullptr)
    {
        // The device program is created lazily, on the first lookup that picks this variant.
        variant->EnsureGpuProgram();
        const GpuProgram* program = variant->GetGpuProgram();
        // A rejected program counts only while a renderer exists. Without one, every chosen
        // variant is cached as found.
        if (program != nullptr && !program->IsSupported() && ProgramRenderer() != kProgramRendererNone)
        {
            // The requested keywords are listed so later callers can see the request failed.
            AddUnsupportedKeywords(keywords);
            if (failedKeywords != nullptr)
            {
                // The variant's own keywords are listed only when the caller asks for them. That
                // is what makes FindBestVariant skip the variant on the next lookup.
                AddUnsupportedKeywords(variant->GetKeywords());
                *failedKeywords = variant->GetKeywords();
            }
            status = kStatusUnsupported;
            // Returned without caching, so the next lookup scores again under the updated list.
            return variant;
        }
    }
    ReadWriteSpinLock::AutoWriteLock exclusive(m_CacheLock);
    // Null results are cached too. If another thread cached the same keys between the two locks,
    // emplace leaves its entry in place.
    m_Cache.emplace(keywords, variant);
    return variant;
}

void ShaderProgram::RemoveUnsupportedVariants(const dynamic_array<ShaderKeywordMask>& list)
{
    {
        // Cleared first because cache entries point at variants that the loop below may delete.
        ReadWriteSpinLock::AutoWriteLock exclusive(m_CacheLock);
        m_Cache.clear();
    }
    for (size_t i = 0; i < m_Variants.size();)
    {
        bool listed = false;
        for (const ShaderKeywordMask& keywords : list)
            listed = listed || keywords == m_VariantKeywords[i];
        if (!listed)
        {
            ++i;
            continue;
        }
        delete m_Variants[i];
        // Removal swaps in the last variant. This changes the order, and with it which variant
        // wins a tied score in FindBestVariant.
        m_Variants[i] = m_Variants.back();
        m_VariantKeywords[i] = m_VariantKeywords.back();
        m_Variants.pop_back();
        m_VariantKeywords.pop_back();
    }
    // Recomputed because a removed variant may have been the only one with a shadow keyword.
    UpdateShadowVariantFlag();
}

bool ShaderProgram::HasUnsupportedVariant(const dynamic_array<ShaderKeywordMask>& list) const
{
    for (const ShaderKeywordMask& own : m_VariantKeywords)
        for (const ShaderKeywordMask& keywords : list)
            if (own == keywords)
                return true;
    return false;
}

void ShaderProgram::UpdateShadowVariantFlag()
{
    m_ShadowVariants = false;
    for (const ShaderKeywordMask& keywords : m_VariantKeywords)
        m_ShadowVariants = m_ShadowVariants || keywords.IsEnabled(5) || keywords.IsEnabled(6) || keywords.IsEnabled(7);
}

uint32_t HashShaderKeywordMask(const ShaderKeywordMask& keywords)
{
    // Hashes the raw words with a fixed seed, so equal masks always give equal hashes.
    return XXH32(keywords.words, sizeof(keywords.words), kProgramHashSeed);
}

uint32_t ComputePassValuesHash(ShaderProgram* const stages[6], uint64_t passIdentity, const ShaderKeywordMask& keywords,
    const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // A 40-byte header: 8 bytes of pass identity followed by the 32 bytes of keyword words.
    buffer.resize_uninitialized(40);
    std::memcpy(buffer.data(), &passIdentity, 8);
    std::memcpy(buffer.data() + 8, keywords.words, 32);
    for (int slot = 0; slot < 6; ++slot)
    {
        // Missing stages add nothing, so passes that differ only in unused slots hash alike.
        if (stages[slot] == nullptr)
            continue;
        int status = 0;
        // The lookup may create device programs and record unsupported keywords as a side effect,
        // the same as at draw time.
        SubProgram* variant = stages[slot]->FindSubProgram(keywords, nullptr, status);
        // The status is not checked, so a variant reported unsupported still contributes its
        // values. The buffer's current size is passed along with it.
        if (variant != nullptr)
            PrepareGpuProgramParameters(variant->GetParameters(), material, global, buffer, uint64_t(buffer.size()), nullptr, nullptr);
    }
    return XXH32(buffer.data(), buffer.size(), kProgramHashSeed);
}

uint32_t ComputePropertyValuesHash(const dynamic_array<int32_t>& names, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // No names gives 0 without hashing.
    if (names.empty())
        return 0;
    dynamic_array<uint32_t> values(kMemTempAlloc);
    for (int32_t id : names)
    {
        uint32_t bits = 0;
        const ShaderPropertySheet* sheets[2] = { material, global };
        for (const ShaderPropertySheet* sheet : sheets)
        {
            // The material sheet is searched before the global one, and the first float property
            // found wins.
            const int index = sheet != nullptr ? sheet->FindProperty(FastPropertyName(id), kShaderPropFloat) : -1;
            if (index < 0)
                continue;
            // Copies the value's 4 raw bytes. An id found in neither sheet stays 0, so for ids {a,
            // b} with only a set to 1.0, the hash covers the bits of 1.0 followed by 0.
            std::memcpy(&bits, sheet->GetValueData() + sheet->GetValueOffsetAt(index), 4);
            break;
        }
        values.push_back(bits);
    }
    return XXH32(values.data(), 4 * values.size(), kProgramHashSeed);
}
