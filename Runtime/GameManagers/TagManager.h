// Tags, layers and sorting layers: the global manager (table slot 2) that
// names things for the rest of the engine. A game object carries one tag
// number and sits on one of 32 layers; renderers and canvases order drawing
// by sorting layers, an ordered list of named layers with unique
// identifiers. A sorting layer's value is its position relative to the
// default layer (identifier 0), so layers listed before it are negative.
//
// A fresh manager holds the default tags ("Untagged" 0 ... "Player" 6),
// the builtin layers 0-7 ("Default", "TransparentFX", "Ignore Raycast",
// "Water", "UI") and the one sorting layer "Default". Data adds tags numbered
// from 20000 in stored order and names user layers 8-31; it never renames
// the builtin layers. Nothing is removed once registered; a duplicate
// registration is logged and the earlier entry stays.
//
// Threading: main thread only.
//
//   TagManager* tags = GetTagManager();
//   const int32_t player = tags->StringToTag("Player");      // 6
//   const int32_t water = tags->LayerFromName("Water");       // 4
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"

struct SortingLayerEntry
{
    MIRUX_DECLARE_SERIALIZE(SortingLayerEntry)

    core::string name;
    // 0 is the default layer's identifier.
    uint32_t uniqueID = 0;
    // Never set in the player and never stored.
    bool locked = false;
};

class TagManager final : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kLayerCount = 32,
        // Layers below this are the builtin ones that data never renames.
        kFirstUserLayer = 8,
        kFirstUserTag = 20000,
    };

    // Holds the defaults once constructed.
    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override;
    bool ClassFlagQuery() const override { return true; }

    // -1 for a name no tag has.
    int32_t StringToTag(const core::string& name) const;
    // Empty for an unknown number.
    const core::string& TagToString(uint32_t tag) const;
    // -1 for an unknown name.
    int32_t LayerFromName(const core::string& name) const;
    // Empty for an unnamed layer; an index of 32 or more is logged.
    const core::string& LayerToName(uint32_t index) const;

    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    uint32_t GetSortingLayerUniqueIDFromName(const core::string& name) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    void RegisterTag(uint32_t tag, const core::string& name);
    // Index below 32.
    void RegisterLayer(uint32_t index, const core::string& name);

private:
    template<class TransferFunction> void TransferReadingTags(TransferFunction& transfer);
    template<class TransferFunction> void TransferReadingLayers(TransferFunction& transfer);
    template<class TransferFunction> void TransferWritingTags(TransferFunction& transfer);
    void EnsureDefaultSortingLayer();

    typedef std::map<core::string, int32_t, std::less<core::string>, stl_allocator<std::pair<const core::string, int32_t>, kMemResource> > NameToNumber;
    typedef std::map<uint32_t, core::string, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, core::string>, kMemResource> > NumberToName;

    NameToNumber m_NameToTag;
    NumberToName m_TagToName;
    NameToNumber m_LayerNameToIndex;
    core::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

// The manager in table slot 2; null before the global managers are loaded.
TagManager* GetTagManager();
