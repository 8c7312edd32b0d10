/*
 * Serializes a material's saved values and merges them with shader defaults. Transfer writes each
 * of the three maps sorted by name text and reads them back by turning each text into a property
 * id; when reading through a type tree from version 2 or older, it reads record-shaped keys
 * instead. The PPtr remapping pass only visits the texture references. AddNewShaderProperties
 * fills gaps from a shader's defaults, AssignDefinedPropertiesTo pushes saved values into a built
 * sheet for the names it declares, and AddMissingPropertiesFrom merges another saved sheet without
 * overwriting anything.
 */
#include "Runtime/Materials/MiruxPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Two floats that carry a MiruxTexEnv's scale or offset through transfer, because the slot keeps
// them as plain float arrays.
struct SavedVector2
{
    MIRUX_DECLARE_SERIALIZE(Vector2f)
    float x = 0.0f;
    float y = 0.0f;
};

template<class TransferFunction>
void SavedVector2::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
}

// Keys of version 2 and older: a record holding the name text.
struct SavedLegacyName
{
    MIRUX_DECLARE_SERIALIZE(FastPropertyName)
    core::string name;
    // Defaults to true so that readers without per-field tracking keep every entry; only the safe
    // type-tree reader sets it from DidReadLastField.
    bool read = true;
};

template<class TransferFunction>
void SavedLegacyName::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
        read = transfer.DidReadLastField();
}

// strcmp compares bytes, so the order depends only on the text: "_SavedAlpha" sorts before
// "_SavedZeta" whatever order they were registered in.
bool SavedNameTextLess(const std::pair<core::string, int>& a, const std::pair<core::string, int>& b)
{
    return std::strcmp(a.first.c_str(), b.first.c_str()) < 0;
}

// On reading, the map is replaced as a whole, but only after the field was actually read; on
// writing, entries go out sorted by name text.
template<class Value, class TransferFunction>
void SavedTransferMap(std::map<FastPropertyName, Value>& map, const char* fieldName, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
        {
            // Old files store each key as a record. Entries whose name field was not read are
            // dropped rather than entered under the id of an empty text.
            if (transfer.IsStoredVersionAtMost(2))
            {
                SerializedMapEntries<SavedLegacyName, Value> stored;
                transfer.Transfer(stored, fieldName);
                // A field absent from the stored data leaves the existing map untouched instead of
                // clearing it.
                if (!transfer.DidReadLastField())
                    return;
                map.clear();
                for (const auto& entry : stored.entries)
                    if (entry.first.read)
                        map.insert(std::make_pair(FastPropertyName(PropertyNameToId(entry.first.name.c_str())), entry.second));
                return;
            }
        }
        SerializedMapEntries<core::string, Value> stored;
        transfer.Transfer(stored, fieldName);
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
            if (!transfer.DidReadLastField())
                return;
        map.clear();
        // insert keeps the first of a repeated name.
        for (const auto& entry : stored.entries)
            map.insert(std::make_pair(FastPropertyName(PropertyNameToId(entry.first.c_str())), entry.second));
    }
    else
    {
        // Written by name text so the file does not depend on the order in
        // which names were registered.
        std::vector<std::pair<core::string, int> > order;
        // Pointers into the map stay valid because the map is not changed while it is being
        // written.
        std::vector<const Value*> values;
        for (const auto& entry : map)
        {
            // The int is the entry's index into values, so the values can be looked up again after
            // the names are sorted.
            order.emplace_back(core::string(entry.first.GetName()), int(values.size()));
            values.push_back(&entry.second);
        }
        // A stable sort keeps the map's own order among equal texts, so the same sheet always
        // writes the same bytes.
        std::stable_sort(order.begin(), order.end(), &SavedNameTextLess);
        SerializedMapEntries<core::string, Value> stored;
        for (const auto& name : order)
            stored.entries.push_back(std::make_pair(name.first, *values[size_t(name.second)]));
        transfer.Transfer(stored, fieldName);
    }
}

// Returns null both for a reference that resolves to nothing and for an object that is not a
// Texture.
const Texture* SavedResolveTexture(const PPtr<Object>& reference)
{
    Object* object = reference;
    return object != nullptr ? dynamic_cast<const Texture*>(object) : nullptr;
}
}

// Scale and offset are copied into SavedVector2 before the transfer and copied back only when
// reading; when writing, the copies are only read.
template<class TransferFunction>
void MiruxTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>");
    SavedVector2 scale;
    SavedVector2 offset;
    scale.x = m_Scale[0];
    scale.y = m_Scale[1];
    offset.x = m_Offset[0];
    offset.y = m_Offset[1];
    transfer.Transfer(scale, "m_Scale");
    transfer.Transfer(offset, "m_Offset");
    if constexpr (TransferFunction::IsReading())
    {
        m_Scale[0] = scale.x;
        m_Scale[1] = scale.y;
        m_Offset[0] = offset.x;
        m_Offset[1] = offset.y;
    }
}

template<class TransferFunction>
void MiruxPropertySheet::Transfer(TransferFunction& transfer)
{
    // Remapping only needs object references, and the texture slots hold the only ones here.
    // Returning early means floats, colours and the version are never touched by this pass.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        for (auto& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
        return;
    }
    else
    {
        // The version goes out before the maps so that a reader can test IsStoredVersionAtMost
        // while reading them.
        transfer.SetVersion(kVersion);
        SavedTransferMap(m_TexEnvs, "m_TexEnvs", transfer);
        SavedTransferMap(m_Floats, "m_Floats", transfer);
        SavedTransferMap(m_Colors, "m_Colors", transfer);
    }
}

// The template body lives only in this file, so each transfer kind used elsewhere needs its
// instantiation listed here.
template void MiruxPropertySheet::Transfer(StreamReader&);
template void MiruxPropertySheet::Transfer(StreamWriter&);
template void MiruxPropertySheet::Transfer(PPtrRemapper&);
template void MiruxPropertySheet::Transfer(TypeTreeGenerator&);
template void MiruxPropertySheet::Transfer(SafeTypeTreeReader&);

// insert never overwrites and its second member is true only for a new name. For example, a saved
// gloss of 0.9 stays, while a cutoff missing from the sheet is added with the default 0.5.
bool MiruxPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& defaults)
{
    bool added = false;
    for (int i = defaults.GetRangeBegin(kShaderPropFloat); i < defaults.GetRangeEnd(kShaderPropFloat); ++i)
        added |= m_Floats.insert(std::make_pair(defaults.GetName(i), defaults.GetFloatAt(i))).second;
    for (int i = defaults.GetRangeBegin(kShaderPropVector); i < defaults.GetRangeEnd(kShaderPropVector); ++i)
    {
        // Companion vectors are skipped so they do not become colour entries; the texture slots
        // below read their values.
        if ((defaults.GetDescriptor(i) & kShaderPropCompanionFlag) != 0)
            continue;
        float value[4];
        defaults.GetVectorValue(i, value);
        added |= m_Colors.insert(std::make_pair(defaults.GetName(i), ColorRGBAf(value[0], value[1], value[2], value[3]))).second;
    }
    for (int i = defaults.GetRangeBegin(kShaderPropTexture); i < defaults.GetRangeEnd(kShaderPropTexture); ++i)
    {
        // An existing slot keeps its texture, scale and offset untouched.
        if (m_TexEnvs.find(defaults.GetName(i)) != m_TexEnvs.end())
            continue;
        MiruxTexEnv slot;
        // A negative offset means there is no scale-offset companion, so the slot keeps scale
        // (1,1) and offset (0,0). Otherwise the four floats are read as scale x, scale y, offset x
        // and offset y.
        const int companion = defaults.GetCompanionVectorOffset(i, kShaderCompanionScaleOffset);
        if (companion >= 0)
        {
            float scaleOffset[4];
            std::memcpy(scaleOffset, defaults.GetValueData() + companion, sizeof(scaleOffset));
            slot.m_Scale[0] = scaleOffset[0];
            slot.m_Scale[1] = scaleOffset[1];
            slot.m_Offset[0] = scaleOffset[2];
            slot.m_Offset[1] = scaleOffset[3];
        }
        m_TexEnvs.insert(std::make_pair(defaults.GetName(i), slot));
        added = true;
    }
    return added;
}

// Only names the sheet declares are written. Values for the other names stay in the saved sheet
// for a later shader that declares them.
void MiruxPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
        if (sheet.FindProperty(entry.first, kShaderPropFloat) >= 0)
            sheet.SetFloat(entry.first, 0, entry.second);
    for (const auto& entry : m_Colors)
        if (sheet.FindProperty(entry.first, kShaderPropVector) >= 0)
        {
            const float value[4] = { entry.second.r, entry.second.g, entry.second.b, entry.second.a };
            sheet.SetVector(entry.first, value, 0);
        }
    for (const auto& entry : m_TexEnvs)
        if (sheet.FindProperty(entry.first, kShaderPropTexture) >= 0)
            sheet.SetTextureWithScaleOffset(TexturePropertyName(entry.first), SavedResolveTexture(entry.second.m_Texture), entry.second.m_Scale,
                entry.second.m_Offset);
}

// insert keeps this sheet's value whenever a name exists in both: a saved cutoff of 0.7 stays even
// when the other sheet holds 0.1.
void MiruxPropertySheet::AddMissingPropertiesFrom(const MiruxPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        m_Floats.insert(entry);
    for (const auto& entry : other.m_Colors)
        m_Colors.insert(entry);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.insert(entry);
}
