/*
 * Keeps the engine's tag, layer and sorting-layer names and serializes them. Tags are held in two
 * maps, one per direction. Layers use a fixed array of 32 names plus a name-to-index map. Sorting
 * layers are an ordered list, with the position of the identifier-0 entry cached as the default
 * index. Reset restores the defaults by calling the same registration methods that reading uses,
 * so stored data can only add tags and user layer names on top of them. Transfer writes tags,
 * layers and sorting layers in that order, and reading follows the same order after a Reset.
 */
#include "Runtime/GameManagers/TagManager.h"

#include <algorithm>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

Type TagManager::s_TypeRecord;

namespace
{
// Misses return a reference to this one shared empty string, so no map entry is created and the
// returned reference stays valid.
const core::string& TagManagerEmptyString()
{
    static const core::string empty;
    return empty;
}
}

// Only the name and identifier are transferred; `locked` is not.
template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    transfer.Transfer(uniqueID, "uniqueID", kAlignBytesFlag);
}

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_DefaultSortingLayerIndex(0)
{
    // The constructor leaves the manager already holding the defaults.
    Reset();
}

TagManager::~TagManager()
{
}

void TagManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<TagManager>("TagManager", "", 78, kTypeIsSealed));
}

void TagManager::Reset()
{
    // Layer names live in a fixed array, so they are emptied in place rather than removed.
    m_NameToTag.clear();
    m_TagToName.clear();
    m_LayerNameToIndex.clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    // The default layer gets identifier 0 from the member initializer, which makes index 0 the
    // default.
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    // "Player" after "GameController": the registration order is part of the data's history.
    static const struct { uint32_t tag; const char* name; } kDefaultTags[] = {
        {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
    };
    // The maps were just cleared, so these registrations log nothing. Numbers 4 and 8 and up, and
    // layers 3, 6 and 7, stay unnamed.
    for (const auto& entry : kDefaultTags)
        RegisterTag(entry.tag, entry.name);
    static const struct { uint32_t index; const char* name; } kDefaultLayers[] = {
        {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
    };
    for (const auto& entry : kDefaultLayers)
        RegisterLayer(entry.index, entry.name);
}

int32_t TagManager::StringToTag(const core::string& name) const
{
    NameToNumber::const_iterator found = m_NameToTag.find(name);
    return found != m_NameToTag.end() ? found->second : -1;
}

const core::string& TagManager::TagToString(uint32_t tag) const
{
    NumberToName::const_iterator found = m_TagToName.find(tag);
    return found != m_TagToName.end() ? found->second : TagManagerEmptyString();
}

int32_t TagManager::LayerFromName(const core::string& name) const
{
    NameToNumber::const_iterator found = m_LayerNameToIndex.find(name);
    return found != m_LayerNameToIndex.end() ? found->second : -1;
}

const core::string& TagManager::LayerToName(uint32_t index) const
{
    // Indexes 32 and up are reported as errors and answered with the shared empty string instead
    // of being used to read the array.
    if (index >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return TagManagerEmptyString();
    }
    return m_LayerNames[index];
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    // Values are relative to the default index; the sum is taken in 64 bits so extreme values
    // cannot overflow. With layers [Back, Default, Front] (default index 1), -1 gives Back's
    // identifier, and 2 gives position 3, which is out of range and returns 0.
    const int64_t position = int64_t(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= int64_t(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[size_t(position)].uniqueID;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    // An empty or unknown name both give 0, the default layer's identifier.
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.name == name)
            return entry.uniqueID;
    }
    return 0;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    // Identifier 0 is answered as value 0 without a search. An unknown identifier also falls back
    // to 0.
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int32_t(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    // Identifier 0 counts as valid without searching the list.
    if (uniqueID == 0)
        return true;
    return std::any_of(m_SortingLayers.begin(), m_SortingLayers.end(),
        [uniqueID](const SortingLayerEntry& entry) { return entry.uniqueID == uniqueID; });
}

void TagManager::RegisterTag(uint32_t tag, const core::string& name)
{
    // The two maps each keep their first entry independently. A name reused with a new number
    // still maps to the old number, while the new number still gets the name. Repeated empty names
    // are not logged on the name side.
    if (!m_NameToTag.insert(NameToNumber::value_type(name, int32_t(tag))).second && !name.empty())
    {
        core::string message("Default GameObject Tag: ");
        message += name;
        message += " already registered";
        MIRUX_LOG_AT(message.c_str(), kLogModeLog, GetInstanceID());
    }
    if (!m_TagToName.insert(NumberToName::value_type(tag, name)).second)
    {
        core::string message("Default GameObject Tag for name: ");
        message += name;
        message += " already registered";
        MIRUX_LOG_AT(message.c_str(), kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterLayer(uint32_t index, const core::string& name)
{
    if (index >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return;
    }
    // The name map is updated before the slot check below.
    if (!m_LayerNameToIndex.insert(NameToNumber::value_type(name, int32_t(index))).second && !name.empty())
    {
        core::string message("Default GameObject BitMask: ");
        message += name;
        message += " already registered";
        MIRUX_LOG_AT(message.c_str(), kLogModeLog, GetInstanceID());
    }
    // An occupied slot keeps its existing name, which is why stored data cannot rename a builtin
    // layer.
    if (!m_LayerNames[index].empty())
    {
        core::string message("Default GameObject BitMask for name: ");
        message += name;
        message += " already registered";
        MIRUX_LOG_AT(message.c_str(), kLogModeLog, GetInstanceID());
        return;
    }
    m_LayerNames[index] = name;
}

void TagManager::EnsureDefaultSortingLayer()
{
    // Stored data may lack the identifier-0 entry. In that case "Default" is put in front;
    // otherwise its position is kept. For [Back(5), Default(0), Front(9)] the index becomes 1, so
    // the values are -1, 0 and 1.
    std::vector<SortingLayerEntry>::iterator found = std::find_if(m_SortingLayers.begin(), m_SortingLayers.end(),
        [](const SortingLayerEntry& entry) { return entry.uniqueID == 0; });
    if (found == m_SortingLayers.end())
    {
        SortingLayerEntry defaultLayer;
        defaultLayer.name = "Default";
        found = m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    }
    m_DefaultSortingLayerIndex = int32_t(found - m_SortingLayers.begin());
}

template<class TransferFunction>
void TagManager::TransferWritingTags(TransferFunction& transfer)
{
    // Every tag from 20000 up is written, so a reader numbers them the same
    // way; files leave unnamed tags out.
    const bool writingFile = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
    std::vector<core::string> tags;
    // lower_bound starts at 20000, so the default tags below it are never written.
    for (NumberToName::const_iterator it = m_TagToName.lower_bound(kFirstUserTag); it != m_TagToName.end(); ++it)
    {
        if (writingFile && it->second.empty())
            continue;
        tags.push_back(it->second);
    }
    transfer.Transfer(tags, "tags");
}

template<class TransferFunction>
void TagManager::TransferReadingTags(TransferFunction& transfer)
{
    // Tags are numbered 20000, 20001 and so on in stored order.
    std::vector<core::string> tags;
    transfer.Transfer(tags, "tags");
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // When the checked reader finds no "tags" field, nothing is registered.
        if (!transfer.DidReadLastField())
            return;
    }
    for (size_t i = 0; i < tags.size(); ++i)
        RegisterTag(uint32_t(kFirstUserTag + i), tags[i]);
}

template<class TransferFunction>
void TagManager::TransferReadingLayers(TransferFunction& transfer)
{
    // The list is seeded with the current names, so a field missing from the data leaves them as
    // they are.
    std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // Version 1 and older store one field per layer. Builtin fields are read into the list but
        // never registered.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // The older form: one field per layer.
            for (int i = 0; i < kLayerCount; ++i)
            {
                const core::string fieldName = FormatString(i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
                transfer.Transfer(layers[i], fieldName.c_str());
                if (i >= kFirstUserLayer && transfer.DidReadLastField())
                    RegisterLayer(uint32_t(i), layers[i]);
            }
            return;
        }
        transfer.Transfer(layers, "layers");
        if (!transfer.DidReadLastField())
            return;
    }
    else
    {
        transfer.Transfer(layers, "layers");
    }
    // The list is clamped to 32 entries and starts at 8, so extra entries and builtin names in the
    // data are ignored.
    const size_t end = std::min<size_t>(layers.size(), kLayerCount);
    for (size_t i = kFirstUserLayer; i < end; ++i)
        RegisterLayer(uint32_t(i), layers[i]);
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 stores the layer names as one list; older data goes through the per-field path in
    // TransferReadingLayers.
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // No object references.
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // Reset first, so stored entries are registered on top of the defaults and nothing read
        // earlier survives. The read order must match the write order below.
        Reset();
        TransferReadingTags(transfer);
        TransferReadingLayers(transfer);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        // Runs after the list is replaced, so the default index matches the list just read.
        EnsureDefaultSortingLayer();
    }
    else
    {
        TransferWritingTags(transfer);
        // All 32 names are written, builtin ones included, although reading only applies names
        // from 8 upward.
        std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers");
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(TagManager)
// Other rooms transfer sorting layers inside their own data.
template void SortingLayerEntry::Transfer(StreamWriter&);
template void SortingLayerEntry::Transfer(StreamReader&);
template void SortingLayerEntry::Transfer(PPtrRemapper&);
template void SortingLayerEntry::Transfer(TypeTreeGenerator&);
template void SortingLayerEntry::Transfer(SafeTypeTreeReader&);

// Returns null when the slot is empty or holds an object of another type.
TagManager* GetTagManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kTagManager);
    return manager != nullptr && manager->Is<TagManager>() ? static_cast<TagManager*>(manager) : nullptr;
}
