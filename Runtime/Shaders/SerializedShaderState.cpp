/*
 * Transfer bodies for a pass's stored render state, instantiated for the writer, stream reader,
 * pointer remapper, type-tree generator and checked reader. Property bindings travel as name text
 * and are re-registered when read. Tag maps travel as name pairs sorted by SerializedNameLess and
 * are rebuilt into registry ids. With the checked reader, a stored name or tag field that is
 * absent leaves the in-memory value unchanged. SerializedShaderState also accepts the version-1
 * layout, but only through the checked reader.
 */
#include "Runtime/Shaders/SerializedShaderState.h"

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// A property name travels as its text; "<noninit>" stands for a constant.
template<class TransferFunction>
void TransferPropertyName(FastPropertyName& name, const char* fieldName, TransferFunction& transfer)
{
    core::string text;
    // On write the id is turned into its text. On read, text starts empty and is filled by the
    // transfer.
    if (!TransferFunction::IsReading())
        text = name.GetName();
    transfer.Transfer(text, fieldName);
    if constexpr (TransferFunction::IsReading())
    {
        // The checked reader may find no "name" field in an older tree. Returning here keeps the
        // name the value already had.
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
        {
            if (!transfer.DidReadLastField())
                return;
        }
        // Init registers the read text, so the in-memory index is the one this process assigns to
        // that name.
        name.Init(text.c_str());
    }
}
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    // The value comes before its name, so a constant and a bound value have the same layout.
    TRANSFER(val);
    TransferPropertyName(name, "name", transfer);
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    TransferPropertyName(name, "name", transfer);
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // Both directions go through the same pair list, so written and read data share one "map"
    // layout: a count, then string pairs.
    SerializedMapEntries<core::string, core::string> stored;
    if constexpr (!TransferFunction::IsReading())
    {
        // By key name; a later key of the same name replaces the earlier.
        std::map<core::string, core::string, SerializedNameLess> byName;
        // Without a registry every key and value is written as "<unknown tag>", so all tags
        // collapse into one entry. For example, two tags give the single pair ("<unknown tag>",
        // "<unknown tag>").
        ShaderTagMap* registry = GetShaderTagMapPtr();
        for (const auto& tag : tags)
        {
            core::string key = registry != nullptr ? registry->GetTagName(tag.first) : core::string("<unknown tag>");
            byName[key] = registry != nullptr ? registry->GetTagName(tag.second) : core::string("<unknown tag>");
        }
        // Entries leave in SerializedNameLess order, which is unsigned bytes. So "LIGHTMODE" <
        // "QUEUE" < "RenderType" < "lowercasekey", since every capital letter sorts before a
        // lowercase one.
        for (const auto& entry : byName)
            stored.entries.push_back(entry);
    }
    transfer.Transfer(stored, "tags");
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
        {
            // A missing "tags" field in an older tree leaves the current map as it was.
            if (!transfer.DidReadLastField())
                return;
        }
        std::map<core::string, core::string, SerializedNameLess> byName;
        for (const auto& entry : stored.entries)
            byName.insert(entry);   // a repeated key keeps its first value
        // Cleared only once the field is known to be present, so a read replaces the map instead
        // of merging into it.
        tags.clear();
        ShaderTagMap& registry = GetShaderTagMap();
        for (const auto& entry : byName)
            tags[registry.Create(entry.first.c_str())] = registry.Create(entry.second.c_str());
    }
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TRANSFER(m_Name);
    // Field names run from "rtBlend0" to "rtBlend7". The 16-byte buffer leaves room for the
    // longest of them.
    for (int i = 0; i < kRenderTargetCount; ++i)
    {
        char fieldName[16];
        snprintf(fieldName, sizeof(fieldName), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], fieldName);
    }
    TRANSFER(rtSeparateBlend);
    transfer.Align();
    // Only the checked reader knows the stored version. The plain stream reader always assumes the
    // current layout.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // Version 1 kept one blend state in the state itself.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            SerializedShaderRTBlendState& blend = rtBlend[0];
            transfer.Transfer(blend.srcBlend, "srcBlend");
            transfer.Transfer(blend.destBlend, "destBlend");
            transfer.Transfer(blend.srcBlendAlpha, "srcBlendAlpha");
            transfer.Transfer(blend.destBlendAlpha, "destBlendAlpha");
            transfer.Transfer(blend.blendOp, "blendOp");
            transfer.Transfer(blend.blendOpAlpha, "blendOpAlpha");
            transfer.Transfer(blend.colMask, "colMask");
            // A version-1 record had one blend state for every target. It runs after
            // rtSeparateBlend was read, so any stored value of that flag is overridden.
            rtSeparateBlend = false;
        }
    }
    TRANSFER(zClip);
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER(lighting);
    transfer.Align();
}

// Transfer is defined here, not in the header, so only these five transfer functions are available
// for these records.
#define MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(Type)       \
    template void Type::Transfer(StreamWriter&);            \
    template void Type::Transfer(StreamReader&);            \
    template void Type::Transfer(PPtrRemapper&);            \
    template void Type::Transfer(TypeTreeGenerator&);       \
    template void Type::Transfer(SafeTypeTreeReader&);

MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(SerializedShaderFloatValue)
MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(SerializedShaderVectorValue)
MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(SerializedShaderRTBlendState)
MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(SerializedStencilOp)
MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(SerializedTagMap)
MIRUX_INSTANTIATE_SHADER_STATE_TRANSFER(SerializedShaderState)
