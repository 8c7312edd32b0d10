// The tag manager: its defaults, look-ups, duplicate registrations, and its
// serialized form read by the stream and checked readers (including the
// older one-field-per-layer form) and written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Format.h"

namespace
{
::testing::Environment* const s_TagManagerTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, TagManager>);

// The stored form of a tag manager, as another build would have written it.
struct TagManagerTestStored
{
    // The type tree generated from this struct names "TagManager", the same type the manager
    // reads, so the checked reader accepts it.
    static const char* GetTypeString() { return "TagManager"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 2 stores the layer names as one list. The version-one struct below sets 1, and
        // the checked-read test expects the manager to read both layouts.
        transfer.SetVersion(2);
        TRANSFER(tags);
        TRANSFER(layers);
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    std::vector<core::string> tags;
    // The layers start as 32 empty names, and sortingLayers starts as one default-constructed
    // entry. Tests overwrite only the slots they care about.
    std::vector<core::string> layers = std::vector<core::string>(32);
    std::vector<SortingLayerEntry> sortingLayers = std::vector<SortingLayerEntry>(1);
};

// The version 1 form: one string field per layer.
struct TagManagerTestStoredVersionOne
{
    static const char* GetTypeString() { return "TagManager"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(tags);
        for (int i = 0; i < 32; ++i)
        {
            // Indices 0 to 7 are written as "Builtin Layer 0" to "Builtin Layer 7", and 8 to 31 as
            // "User Layer 8" to "User Layer 31". For example, i = 12 gives "User Layer 12".
            const core::string name = FormatString(i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name.c_str());
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    std::vector<core::string> tags;
    core::string layers[32];
    std::vector<SortingLayerEntry> sortingLayers = std::vector<SortingLayerEntry>(1);
};

SortingLayerEntry TagTestSortingLayer(const char* name, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = uniqueID;
    return entry;
}

template<class T>
dynamic_array<uint8_t> TagTestStreamBytes(T& stored)
{
    // The struct is serialized into bytes with no type tree. Finish closes the cached writer
    // before bytes is returned.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(stored, "Base");
    writer.GetCachedWriter().Finish();
    return bytes;
}

// What the manager writes, read back in the stored form.
TagManagerTestStored TagTestWrittenForm(TagManager& manager, uint32_t options)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // The options decide what the manager writes. The tags test shows that
    // kReadWriteFromSerializedFile drops the unnamed tag while kNoTransferInstructionFlags keeps
    // it.
    WriteObjectToMemory(manager, bytes, options);
    TagManagerTestStored written;
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    reader.Transfer(written, "Base");
    // Close must report that every written byte was consumed, so the manager's output and the
    // stored struct's layout agree field for field.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
    return written;
}

// Reads the stored form through its generated type tree, as a file with type trees is read.
template<class T>
void TagTestCheckedRead(T& stored, TagManager& manager)
{
    // The type tree is generated from the stored struct itself, so it describes the fields the
    // bytes actually hold.
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    generator.SetObjectRange(&stored, sizeof(stored));
    generator.Transfer(stored, "Base");
    dynamic_array<uint8_t> bytes = TagTestStreamBytes(stored);
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    // The manager reads the bytes through that tree with the serialized-file flag, as a file load
    // would.
    reader.BeginReadObject(kReadWriteFromSerializedFile, manager.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    manager.VirtualTransfer(reader);
    reader.EndReadObject();
}

// Only the message text is kept, so a test can compare the whole log as one ordered list.
std::vector<std::string> TagTestMessages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}

// Each test gets its own manager from SetUp, and TearDown destroys it.
class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Manager = NewObject<TagManager>(); }
    void TearDown() override { DestroySingleObject(m_Manager); }

    void StreamRead(TagManagerTestStored& stored)
    {
        dynamic_array<uint8_t> bytes = TagTestStreamBytes(stored);
        // Every stream read uses kReadWriteFromSerializedFile.
        ReadObjectFromMemory(*m_Manager, bytes, kReadWriteFromSerializedFile);
    }

    TagManager* m_Manager = nullptr;
};
}

TEST_F(TagManagerTest, FreshManagerHoldsTheDefaults)
{
    // The capture is already running while the manager is created, so construction itself must log
    // nothing.
    LogCapture log;
    TagManager* fresh = NewObject<TagManager>();
    EXPECT_TRUE(log.Entries().empty());

    // Tag 4 has no name, and look-ups are case-sensitive: "player" and "" both give -1.
    const struct { const char* name; int32_t tag; } tags[] = {
        {"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6}, {"GameController", 7}, {"player", -1}, {"", -1},
    };
    for (const auto& entry : tags)
        EXPECT_EQ(entry.tag, fresh->StringToTag(entry.name)) << entry.name;
    EXPECT_EQ("Player", std::string(fresh->TagToString(6).c_str()));
    EXPECT_TRUE(fresh->TagToString(4).empty());
    EXPECT_TRUE(fresh->TagToString(20000).empty());

    // Layers 3, 6 and 7 are unnamed by default.
    const char* const layers[8] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(layers[i], std::string(fresh->LayerToName(i).c_str())) << i;
    EXPECT_EQ(4, fresh->LayerFromName("Water"));
    EXPECT_EQ(-1, fresh->LayerFromName("water"));
    EXPECT_TRUE(fresh->LayerToName(31).empty());

    ASSERT_EQ(1u, fresh->GetSortingLayers().size());
    EXPECT_EQ("Default", std::string(fresh->GetSortingLayers()[0].name.c_str()));
    EXPECT_EQ(0u, fresh->GetSortingLayers()[0].uniqueID);
    EXPECT_EQ(0, fresh->GetDefaultSortingLayerIndex());
    EXPECT_TRUE(fresh->ClassFlagQuery());
    EXPECT_STREQ("TagManager", fresh->GetName());
    DestroySingleObject(fresh);
}

TEST_F(TagManagerTest, LayerIndexOutOfBoundsIsLoggedAndAnsweredEmpty)
{
    // Index 32 is the first one past the 32 layers, and 0xFFFFFFFF is the largest index. Each must
    // log exactly one error with instance ID 0 and return an empty name.
    for (uint32_t index : {32u, 0xFFFFFFFFu})
    {
        LogCapture log;
        EXPECT_TRUE(m_Manager->LayerToName(index).empty());
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("Layer index out of bounds", entries[0].message);
        EXPECT_EQ(kLogModeError, entries[0].mode);
        EXPECT_EQ(0, entries[0].instanceID);
    }
}

TEST_F(TagManagerTest, DuplicateRegistrationsAreLoggedAndKeepTheFirstEntry)
{
    LogCapture log;
    // The four conflicts are: slot 9 already taken ("for name: Friends"), name Enemies already
    // used ("BitMask: Enemies"), tag name Player already used, and tag slot 7 already taken ("for
    // name: Other"). The expected messages follow this order.
    m_Manager->RegisterLayer(9, "Enemies");
    m_Manager->RegisterLayer(9, "Friends");
    m_Manager->RegisterLayer(10, "Enemies");
    m_Manager->RegisterTag(40, "Player");
    m_Manager->RegisterTag(7, "Other");
    EXPECT_EQ(std::vector<std::string>({
                  "Default GameObject BitMask for name: Friends already registered",
                  "Default GameObject BitMask: Enemies already registered",
                  "Default GameObject Tag: Player already registered",
                  "Default GameObject Tag for name: Other already registered",
              }),
        TagTestMessages(log));
    for (const LogCapture::Entry& entry : log.Entries())
    {
        // These duplicate messages are plain log entries tied to the manager's instance ID, unlike
        // the out-of-bounds error, which has ID 0.
        EXPECT_EQ(kLogModeLog, entry.mode);
        EXPECT_EQ(m_Manager->GetInstanceID(), entry.instanceID);
    }
    EXPECT_EQ("Enemies", std::string(m_Manager->LayerToName(9).c_str()));
    EXPECT_EQ(9, m_Manager->LayerFromName("Enemies"));
    EXPECT_EQ(9, m_Manager->LayerFromName("Friends"));
    // The name map kept 9; the empty slot 10 still took the name.
    EXPECT_EQ("Enemies", std::string(m_Manager->LayerToName(10).c_str()));
    // "Player" still resolves to the built-in 6, yet slot 40 was filled anyway. Name look-up and
    // slot contents can therefore disagree after a duplicate registration.
    EXPECT_EQ(6, m_Manager->StringToTag("Player"));
    EXPECT_EQ("Player", std::string(m_Manager->TagToString(40).c_str()));
    EXPECT_EQ("GameController", std::string(m_Manager->TagToString(7).c_str()));
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFrom20000AndWrittenBack)
{
    TagManagerTestStored stored;
    stored.tags = {core::string("Alpha"), core::string("Player"), core::string("")};
    LogCapture log;
    // Stored tags take the numbers 20000, 20001 and 20002 in list order. "Player" at 20001 logs a
    // duplicate, and the empty name at 20002 reads back as empty.
    StreamRead(stored);
    EXPECT_EQ(std::vector<std::string>({"Default GameObject Tag: Player already registered"}), TagTestMessages(log));
    EXPECT_EQ(20000, m_Manager->StringToTag("Alpha"));
    EXPECT_EQ(6, m_Manager->StringToTag("Player"));
    EXPECT_EQ("Player", std::string(m_Manager->TagToString(20001).c_str()));
    EXPECT_TRUE(m_Manager->TagToString(20002).empty());

    // Files leave the unnamed tag out; other writes keep it.
    const TagManagerTestStored toFile = TagTestWrittenForm(*m_Manager, kReadWriteFromSerializedFile);
    ASSERT_EQ(2u, toFile.tags.size());
    EXPECT_EQ("Alpha", std::string(toFile.tags[0].c_str()));
    EXPECT_EQ("Player", std::string(toFile.tags[1].c_str()));
    // Three tags are written without the file flag, because the unnamed tag 20002 is kept.
    EXPECT_EQ(3u, TagTestWrittenForm(*m_Manager, kNoTransferInstructionFlags).tags.size());
}

TEST_F(TagManagerTest, TagsAbove30000SurviveAWrite)
{
    // The written list holds 20000, 30000 and 30001 in order but not 19999. User tags therefore
    // start at 20000, and 30000 is no upper limit.
    m_Manager->RegisterTag(20000, "First");
    m_Manager->RegisterTag(30000, "Last");
    m_Manager->RegisterTag(30001, "Later");
    m_Manager->RegisterTag(19999, "NotUser");
    const TagManagerTestStored written = TagTestWrittenForm(*m_Manager, kReadWriteFromSerializedFile);
    std::vector<std::string> names;
    for (const core::string& tag : written.tags)
        names.push_back(tag.c_str());
    EXPECT_EQ(std::vector<std::string>({"First", "Last", "Later"}), names);
}

TEST_F(TagManagerTest, StoredLayersNameOnlyTheUserLayers)
{
    TagManagerTestStored stored;
    // Slots 0 and 3 are built-in. The read must ignore them and keep "Default" and the empty slot
    // 3.
    stored.layers[0] = "Renamed";
    stored.layers[3] = "Sneaky";
    stored.layers[8] = "Enemies";
    stored.layers[31] = "Top";
    StreamRead(stored);
    EXPECT_EQ("Default", std::string(m_Manager->LayerToName(0).c_str()));
    EXPECT_TRUE(m_Manager->LayerToName(3).empty());
    EXPECT_EQ(-1, m_Manager->LayerFromName("Sneaky"));
    EXPECT_EQ(8, m_Manager->LayerFromName("Enemies"));
    EXPECT_EQ(31, m_Manager->LayerFromName("Top"));

    // A shorter or a longer stored list: only indices 8-31 that are stored count.
    for (size_t count : {size_t(11), size_t(40)})
    {
        TagManagerTestStored sized;
        // With 11 names, the last one sits at index 10 and is read. With 40 names, the last sits
        // at index 39, past 31, and is dropped, so "Last" gives -1.
        sized.layers.assign(count, core::string());
        sized.layers[9] = "Nine";
        sized.layers.back() = "Last";
        StreamRead(sized);
        EXPECT_EQ(9, m_Manager->LayerFromName("Nine")) << count;
        EXPECT_EQ(count == 11 ? 10 : -1, m_Manager->LayerFromName("Last")) << count;
        EXPECT_EQ(-1, m_Manager->LayerFromName("Enemies")) << "reading starts from the defaults";
    }

    // The written form carries all 32 names.
    const TagManagerTestStored written = TagTestWrittenForm(*m_Manager, kReadWriteFromSerializedFile);
    ASSERT_EQ(32u, written.layers.size());
    EXPECT_EQ("Water", std::string(written.layers[4].c_str()));
    EXPECT_EQ("Nine", std::string(written.layers[9].c_str()));
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToTheDefault)
{
    struct Case
    {
        const char* title;
        std::vector<SortingLayerEntry> stored;
        std::vector<uint32_t> expectedOrder;
        int32_t defaultIndex;
    };
    const Case cases[] = {
        {"no default stored", {TagTestSortingLayer("Back", 17), TagTestSortingLayer("Front", 18)}, {0, 17, 18}, 0},
        {"default second", {TagTestSortingLayer("Back", 17), TagTestSortingLayer("Default", 0), TagTestSortingLayer("Front", 18)}, {17, 0, 18}, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.title);
        TagManagerTestStored stored;
        stored.sortingLayers = test.stored;
        StreamRead(stored);
        std::vector<uint32_t> order;
        for (const SortingLayerEntry& entry : m_Manager->GetSortingLayers())
            order.push_back(entry.uniqueID);
        EXPECT_EQ(test.expectedOrder, order);
        EXPECT_EQ(test.defaultIndex, m_Manager->GetDefaultSortingLayerIndex());
        EXPECT_EQ("Default", std::string(m_Manager->GetSortingLayers()[size_t(test.defaultIndex)].name.c_str()));

        // A value is the list index minus the default's index. In the first case Back = 1 - 0 = 1
        // and Front = 2. In the second, Back = 0 - 1 = -1 and Front = 2 - 1 = 1, which is -1 + 2.
        const int32_t backValue = test.defaultIndex == 0 ? 1 : -1;
        EXPECT_EQ(backValue, m_Manager->GetSortingLayerValueFromUniqueID(17));
        EXPECT_EQ(backValue + (test.defaultIndex == 0 ? 1 : 2), m_Manager->GetSortingLayerValueFromUniqueID(18));
        EXPECT_EQ(0, m_Manager->GetSortingLayerValueFromUniqueID(0));
        EXPECT_EQ(17u, m_Manager->GetSortingLayerUniqueIDFromValue(backValue));
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(0));
        // Any value without a layer, including the int32 extremes, gives ID 0, the default's
        // identifier.
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(5));
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(-5));
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(INT32_MIN));
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(INT32_MAX));
        EXPECT_EQ(18u, m_Manager->GetSortingLayerUniqueIDFromName("Front"));
        // Sorting-layer names are matched exactly, so "" and "front" give 0.
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromName(""));
        EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromName("front"));
        // An unknown identifier has the default's value; validity tells them apart.
        EXPECT_EQ(0, m_Manager->GetSortingLayerValueFromUniqueID(99));
        EXPECT_FALSE(m_Manager->IsSortingLayerUniqueIDValid(99));
        EXPECT_TRUE(m_Manager->IsSortingLayerUniqueIDValid(0));
        EXPECT_TRUE(m_Manager->IsSortingLayerUniqueIDValid(18));
    }
}

TEST_F(TagManagerTest, CheckedReaderReadsBothStoredVersions)
{
    TagManagerTestStored current;
    current.tags = {core::string("Alpha")};
    current.layers[8] = "Enemies";
    current.sortingLayers = {TagTestSortingLayer("Back", 17)};
    // Version 2 is read through its type tree. Alpha becomes 20000, layer 8 is Enemies, and Back
    // becomes value 1 after the inserted default.
    TagTestCheckedRead(current, *m_Manager);
    EXPECT_EQ(20000, m_Manager->StringToTag("Alpha"));
    EXPECT_EQ(8, m_Manager->LayerFromName("Enemies"));
    EXPECT_EQ(1, m_Manager->GetSortingLayerValueFromUniqueID(17));

    TagManagerTestStoredVersionOne old;
    old.tags = {core::string("Beta")};
    old.layers[2] = "Renamed";
    old.layers[12] = "Twelve";
    // Reading version 1 replaces all earlier state: Alpha and Enemies are gone. The name for layer
    // 2 is ignored as a built-in slot, and "User Layer 12" lands at 12.
    TagTestCheckedRead(old, *m_Manager);
    EXPECT_EQ(-1, m_Manager->StringToTag("Alpha"));
    EXPECT_EQ(20000, m_Manager->StringToTag("Beta"));
    EXPECT_EQ("Ignore Raycast", std::string(m_Manager->LayerToName(2).c_str()));
    EXPECT_EQ(12, m_Manager->LayerFromName("Twelve"));
    EXPECT_EQ(-1, m_Manager->LayerFromName("Enemies"));
}

TEST_F(TagManagerTest, GetTagManagerAnswersOnlyATagManagerInSlotTwo)
{
    // The slot is saved first and restored at the end, so later tests see the manager that was
    // there before.
    Object* saved = GetManagerFromContext(ManagerContext::kTagManager);
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
    EXPECT_EQ(nullptr, GetTagManager());
    SetManagerInContext(ManagerContext::kTagManager, m_Manager);
    EXPECT_EQ(m_Manager, GetTagManager());
    SetManagerInContext(ManagerContext::kTagManager, saved);
}
