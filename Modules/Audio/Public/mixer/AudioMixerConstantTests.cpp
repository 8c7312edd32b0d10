/*
 * Builds one AudioMixerConstant by hand, round-trips it through the stream writer, the plain
 * stream reader and the type-tree-guided reader, and compares the bytes. It also tests the name
 * lookups, counts that disagree, older layouts, the check's refusals, and truncated or randomly
 * spoiled streams. TestConstant owns an allocator and a record made from it, and BuildTwoGroups
 * fills that record with data the check accepts. Each read helper runs under a
 * TransferAllocatorScope of the receiving TestConstant's allocator, so the arrays it creates
 * belong to the record that frees them.
 */
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

#include <functional>
#include <gtest/gtest.h>

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Embedded zeros split each literal into names, and sizeof counts the final terminator, so every
// name ends in a zero (kGroupNames is 6 + 1 + 5 + 1 = 13 bytes); the four plug-in names make
// plug-in numbers 0 to 3 valid.
const char kGroupNames[] = "Master\0Music";
const char kSnapshotNames[] = "Start\0Quiet\0abc";
const char kPluginNames[] = "Echo\0Chorus\0Flange\0Warp";

// Master and Music with a duck and a send, three snapshots over five values.
class TestConstant
{
public:
    // m_Allocator is declared before m_Constant, so it is built first and CreateAudioMixerConstant
    // can draw on it; the destructor frees the record before the allocator member itself goes
    // away.
    TestConstant() : m_Allocator(kMemAudio), m_Constant(CreateAudioMixerConstant(m_Allocator)) {}
    ~TestConstant() { DestroyAudioMixerConstant(m_Constant, m_Allocator); }

    // Five values (indices 0 to 4) are shared by every snapshot; every index set below stays under
    // five, and the Resize results are not checked.
    void BuildTwoGroups()
    {
        AudioMixerConstant& c = *m_Constant;
        c.ResizeGroups(2, m_Allocator);
        c.groups[0].volumeIndex = 0;
        c.groups[0].pitchIndex = 1;
        // Aggregate order: parent 0, volume value 2, pitch value 1, mute, not solo, bypassEffects.
        c.groups[1] = GroupConstant{0, 2, 1, true, false, true};
        c.groupGUIDs[1] = MiruxGUID{{1, 2, 3, 4}};
        c.ResizeEffects(2, m_Allocator);
        c.effects[0].type = kMixerEffectDuckVolume;
        c.effects[0].groupConstantIndex = 0;
        c.effects[0].ResizeParameters(2, m_Allocator);
        c.effects[0].parameterIndices[0] = 3;
        c.effects[0].parameterIndices[1] = 4;
        c.effects[1].type = kMixerEffectSend;
        c.effects[1].groupConstantIndex = 1;
        // The send targets the duck (effect 0) and takes its wet mix from value 4, which is also
        // the duck's second parameter.
        c.effects[1].sendTargetEffectIndex = 0;
        c.effects[1].wetMixLevelIndex = 4;
        c.effects[1].bypass = true;
        c.numSideChainBuffers = 1;
        c.ResizeSnapshots(3, m_Allocator);
        // Hashes follow the order of kSnapshotNames, so FindSnapshot("abc") yields 2.
        const uint32_t hashes[3] = {MixerNameHash("Start"), MixerNameHash("Quiet"), MixerNameHash("abc")};
        for (uint32_t s = 0; s < 3; ++s)
        {
            SnapshotConstant& snapshot = c.snapshots[s];
            snapshot.nameHash = hashes[s];
            snapshot.ResizeValues(5, m_Allocator);
            for (uint32_t v = 0; v < 5; ++v)
                snapshot.values[v] = float(s) * 10.0f - float(v);
        }
        // Only snapshot 1 has a transition entry: value 2 jumps at the end, and its other values
        // use the base type.
        c.snapshots[1].ResizeTransitions(1, m_Allocator);
        c.snapshots[1].transitionIndices[0] = 2;
        c.snapshots[1].transitionTypes[0] = kMixerTransitionJumpAtEnd;
        c.SetGroupNames(kGroupNames, sizeof(kGroupNames), m_Allocator);
        c.SetSnapshotNames(kSnapshotNames, sizeof(kSnapshotNames), m_Allocator);
        c.SetPluginEffectNames(kPluginNames, sizeof(kPluginNames), m_Allocator);
        c.ResizeExposedParameters(1, m_Allocator);
        // The exposed parameter names value 2, which is group 1's volume.
        c.exposedParameterNames[0] = MixerNameHash("MusicVolume");
        c.exposedParameterIndices[0] = 2;
    }

    AudioMixerConstant& operator*() { return *m_Constant; }
    AudioMixerConstant* operator->() { return m_Constant; }
    motion::memory::MotionAllocator& Allocator() { return m_Allocator; }

private:
    motion::memory::MotionAllocator m_Allocator;
    AudioMixerConstant* m_Constant;
};

// Serializes the record into a fresh byte array and finishes the cached writer before returning
// the bytes.
dynamic_array<uint8_t> WriteConstant(AudioMixerConstant& constant)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    constant.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

// The scope makes the arrays the reader creates come from the TestConstant's allocator, which
// DestroyAudioMixerConstant later frees them with.
void ReadConstant(TestConstant& constant, dynamic_array<uint8_t>& bytes)
{
    motion::memory::TransferAllocatorScope scope(constant.Allocator());
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemAudio);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    (*constant).Transfer(reader);
    reader.GetCachedReader().Close();
}

// Describes any object's Transfer as a tree rooted "Base" of type "AudioMixerConstant", so a tree
// made from OlderLayout still matches the name CheckedRead begins with.
template<class T>
void GenerateTree(T& object, TypeTree& tree)
{
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "AudioMixerConstant", &object, kNoTransferFlags);
    object.Transfer(generator);
    generator.EndTransfer();
}

// Reads through SafeTypeTreeReader, which follows the given tree and not the record's own layout;
// fields missing from the tree keep the record's defaults.
void CheckedRead(TestConstant& constant, const TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    motion::memory::TransferAllocatorScope scope(constant.Allocator());
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemAudio, tree.Root(), &memory, 0, bytes.size());
    // ASSERT_EQ returns from this void helper if the root does not match, so nothing is read into
    // the record in that case.
    ASSERT_EQ(SafeTypeTreeReader::kFieldReadMembers, reader.BeginTransfer("Base", "AudioMixerConstant", nullptr));
    (*constant).Transfer(reader);
    reader.EndTransfer();
    reader.EndReadObject();
}

// A layout of earlier days: groups and the side-chain count, nothing else.
struct OlderLayout
{
    dynamic_array<GroupConstant> groups{kMemTempAlloc};
    uint32_t numSideChainBuffers = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(groups);
        TRANSFER(numSideChainBuffers);
    }
};

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // Sizes are compared first so std::equal never runs past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
}

TEST(AudioMixerConstant, AnEmptyRecordIsTwelveZeroWords)
{
    TestConstant constant;
    dynamic_array<uint8_t> bytes = WriteConstant(*constant);
    // An empty record writes 48 bytes, twelve four-byte words, each of them zero.
    ASSERT_EQ(48u, bytes.size());
    for (uint8_t byte : bytes)
        EXPECT_EQ(0, byte);
}

TEST(AudioMixerConstant, TwoGroupsAndThreeSnapshotsReadBackEqualThroughBothReaders)
{
    TestConstant source;
    source.BuildTwoGroups();
    core::string error;
    ASSERT_TRUE(CheckAudioMixerConstant(*source, error)) << error.c_str();
    dynamic_array<uint8_t> bytes = WriteConstant(*source);
    // Group 1 sits after the count and group 0: parent 0, indices 2 and 1, the flags, one pad byte.
    EXPECT_EQ(0, StreamValueAt<int32_t>(bytes, 20));
    EXPECT_EQ(2u, StreamValueAt<uint32_t>(bytes, 24));
    // Bytes 32 to 35 hold mute 1, solo 0, bypassEffects 1 and the pad 0, which read as one
    // little-endian word give 0x00010001.
    EXPECT_EQ(0x00010001u, StreamValueAt<uint32_t>(bytes, 32));
    EXPECT_EQ(2u, StreamValueAt<uint32_t>(bytes, 36)) << "the GUID count follows 16-byte groups";

    TestConstant streamed;
    ReadConstant(streamed, bytes);
    // Writing the read copy again must give the same bytes, so the plain reader loses no
    // serialized field.
    EXPECT_TRUE(SameBytes(bytes, WriteConstant(*streamed)));

    TypeTree tree(kMemTypeTree);
    // The tree comes from the source record, so the checked reader expects exactly the current
    // layout.
    GenerateTree(*source, tree);
    TestConstant checked;
    CheckedRead(checked, tree, bytes);
    EXPECT_TRUE(SameBytes(bytes, WriteConstant(*checked)));

    for (TestConstant* copy : {&streamed, &checked})
    {
        AudioMixerConstant& c = **copy;
        ASSERT_TRUE(CheckAudioMixerConstant(c, error)) << error.c_str();
        EXPECT_EQ(2u, c.groupCount);
        EXPECT_EQ(4u, c.groupGUIDs[1].data[3]);
        EXPECT_TRUE(c.groups[1].bypassEffects);
        // sendTargetEffectIndex of effect 0 was never set; its kMixerNoIndex default must survive
        // the round trip.
        EXPECT_EQ(kMixerNoIndex, c.effects[0].sendTargetEffectIndex);
        EXPECT_EQ(4u, c.effects[0].parameterIndices[1]);
        EXPECT_TRUE(c.effects[1].bypass);
        EXPECT_EQ(5u, c.GetValueCount());
        EXPECT_FLOAT_EQ(17.0f, c.snapshots[2].values[3]);
        EXPECT_EQ(uint32_t(kMixerTransitionJumpAtEnd), c.snapshots[1].transitionTypes[0]);
        EXPECT_STREQ("Music", c.GetGroupName(1));
        // Index 0 is the one exposed entry, found by the hash of its name.
        EXPECT_EQ(0u, c.FindExposedParameter("MusicVolume"));
    }
}

TEST(AudioMixerConstant, NamesHashAsZlibCrc32CaseSensitively)
{
    EXPECT_EQ(0x352441C2u, MixerNameHash("abc"));
    TestConstant constant;
    constant.BuildTwoGroups();
    // "abc" is the third snapshot hash, and "ABC" hashes differently, so the lookup misses.
    EXPECT_EQ(2u, constant->FindSnapshot("abc"));
    EXPECT_EQ(kMixerNoIndex, constant->FindSnapshot("ABC"));
    EXPECT_EQ(kMixerNoIndex, constant->FindExposedParameter("musicvolume"));
    // Effect type 1003 names the fourth plug-in name.
    EXPECT_STREQ("Warp", constant->GetPluginEffectName(1003 - kMixerEffectPlugInBase));
    // Number 4 is past the four names in kPluginNames, so the lookup returns null.
    EXPECT_EQ(nullptr, constant->GetPluginEffectName(4));
}

TEST(AudioMixerConstant, ArraysThatDisagreeKeepTheLaterCount)
{
    TestConstant source;
    source.BuildTwoGroups();
    dynamic_array<uint8_t> bytes = WriteConstant(*source);
    // Three groups in the file against two GUIDs: the GUID count wins and the record is usable.
    dynamic_array<uint8_t> longer(kMemTempAlloc);
    // Bytes 0 to 35 are the group count and both 16-byte groups; the extra group goes in right
    // before the GUID count at offset 36.
    longer.insert(longer.end(), bytes.begin(), bytes.begin() + 36);
    // Parent 0, volume value 2, pitch value 1, all flags clear.
    const uint8_t extraGroup[16] = {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    longer.insert(longer.end(), extraGroup, extraGroup + 16);
    longer.insert(longer.end(), bytes.begin() + 36, bytes.end());
    // The group count at offset 0 now says 3, matching the three group records in the stream.
    SetStreamValueAt<uint32_t>(longer, 0, 3);
    TestConstant read;
    ReadConstant(read, longer);
    EXPECT_EQ(2u, read->groupCount);
    // groupsLength keeps the three groups that were read, while groupCount follows the two GUIDs,
    // so indexing below groupCount stays inside both arrays.
    EXPECT_EQ(3u, read->groupsLength);
    core::string error;
    EXPECT_TRUE(CheckAudioMixerConstant(*read, error)) << error.c_str();

    // Two groups against one GUID in the file would leave a GUID missing: refused.
    TestConstant fewer;
    fewer.BuildTwoGroups();
    fewer->ResizeGroups(3, fewer.Allocator());
    // A GUID length below the group count stands for a file whose GUID array is shorter than its
    // group array.
    fewer->groupGUIDsLength = 2;
    error.clear();
    EXPECT_FALSE(CheckAudioMixerConstant(*fewer, error));
}

TEST(AudioMixerConstant, ACheckedReadOfAnOlderLayoutKeepsTheDefaults)
{
    OlderLayout older;
    // One default group, so its parent stays -1 as the master needs.
    older.groups.resize(1);
    TypeTree tree(kMemTypeTree);
    GenerateTree(older, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        older.Transfer(writer);
        writer.GetCachedWriter().Finish();
    }
    TestConstant read;
    CheckedRead(read, tree, bytes);
    // Only the fields in the older tree are read; GUIDs and snapshots keep their empty defaults.
    EXPECT_EQ(1u, read->groupCount);
    EXPECT_EQ(-1, read->groups[0].parentConstantIndex);
    EXPECT_EQ(3u, read->numSideChainBuffers);
    EXPECT_TRUE(read->groupGUIDs.IsNull());
    EXPECT_EQ(0u, read->snapshotCount);
}

TEST(AudioMixerConstant, TheCheckRefusesWhatTheRuntimeCannotTrust)
{
    struct Case
    {
        const char* field;
        std::function<void(TestConstant&)> spoil;
    };
    // Each case spoils one field of a valid record, and the error text must contain the case's
    // field string.
    const Case cases[] = {
        {"groups is empty", [](TestConstant& c) { c->ResizeGroups(0, c.Allocator()); }},
        {"master group", [](TestConstant& c) { c->groups[0].parentConstantIndex = 1; }},
        {"parentConstantIndex of entry 1", [](TestConstant& c) { c->groups[1].parentConstantIndex = 7; }},
        {"leads into a loop", [](TestConstant& c) {
             // Resizing to three default groups and giving three names leaves the loop between
             // groups 1 and 2 as the only thing spoiled.
             c->ResizeGroups(3, c.Allocator());
             c->groups[1].parentConstantIndex = 2;
             c->groups[2].parentConstantIndex = 1;
             c->SetGroupNames("a\0b\0c", 6, c.Allocator());
         }},
        {"volumeIndex", [](TestConstant& c) { c->groups[1].volumeIndex = 5; }},
        {"pitchIndex", [](TestConstant& c) { c->groups[0].pitchIndex = 0xFFFFFFFFu; }},
        {"groupNameBuffer", [](TestConstant& c) { c->SetGroupNames("Master", 6, c.Allocator()); }},
        {"values of snapshot 2", [](TestConstant& c) { c->snapshots[2].ResizeValues(4, c.Allocator()); }},
        {"transitionIndices", [](TestConstant& c) { c->snapshots[1].transitionIndices[0] = 5; }},
        {"transitionTypes", [](TestConstant& c) { c->snapshots[1].transitionTypes[0] = 6; }},
        {"groupConstantIndex", [](TestConstant& c) { c->effects[1].groupConstantIndex = 2; }},
        {"sendTargetEffectIndex", [](TestConstant& c) { c->effects[1].sendTargetEffectIndex = 2; }},
        {"wetMixLevelIndex", [](TestConstant& c) { c->effects[1].wetMixLevelIndex = 9; }},
        {"prevEffectIndex", [](TestConstant& c) { c->effects[0].prevEffectIndex = 2; }},
        {"parameterIndices", [](TestConstant& c) { c->effects[0].parameterIndices[1] = 5; }},
        {"plug-in name number", [](TestConstant& c) { c->effects[0].type = 1004; }},
        {"numSideChainBuffers", [](TestConstant& c) { c->numSideChainBuffers = 3; }},
        {"exposedParameterIndices", [](TestConstant& c) { c->exposedParameterIndices[0] = 5; }},
    };
    for (const Case& test : cases)
    {
        TestConstant constant;
        constant.BuildTwoGroups();
        // Every case starts from a fresh valid record, so each spoil stands alone.
        test.spoil(constant);
        core::string error;
        EXPECT_FALSE(CheckAudioMixerConstant(*constant, error)) << test.field;
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find(test.field)) << error.c_str();
    }
}

TEST(AudioMixerConstant, TruncatedAndAbsurdStreamsNeverReadPastTheirEnd)
{
    TestConstant source;
    source.BuildTwoGroups();
    dynamic_array<uint8_t> bytes = WriteConstant(*source);
    LogCapture log;
    // Cuts fall at every seventh byte from 0; the check's result is ignored, since the test only
    // needs the read and the check to finish on any prefix.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        dynamic_array<uint8_t> truncated(kMemTempAlloc);
        truncated.insert(truncated.end(), bytes.begin(), bytes.begin() + cut);
        TestConstant read;
        ReadConstant(read, truncated);
        core::string error;
        CheckAudioMixerConstant(*read, error);
    }
    dynamic_array<uint8_t> absurd = bytes;
    // A group count of 0x7FFFFFFF that the stream cannot hold must leave groups null and the
    // record refused.
    SetStreamValueAt<uint32_t>(absurd, 0, 0x7FFFFFFFu);
    TestConstant read;
    ReadConstant(read, absurd);
    EXPECT_TRUE(read->groups.IsNull());
    core::string error;
    EXPECT_FALSE(CheckAudioMixerConstant(*read, error));
}

// Bytes of a valid record spoiled at random: whatever the check accepts must
// keep every index the runtime follows inside the array it indexes.
TEST(AudioMixerConstant, EveryAcceptedSpoiledRecordStaysInsideItsArrays)
{
    TestConstant source;
    source.BuildTwoGroups();
    const dynamic_array<uint8_t> bytes = WriteConstant(*source);
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed repeats the same runs every time; the
    // shift drops the weaker low bits.
    auto next = [&state]() { state = state * 1664525u + 1013904223u; return state >> 8; };
    int accepted = 0;
    for (int run = 0; run < 3000; ++run)
    {
        dynamic_array<uint8_t> input = bytes;
        const int flips = 1 + int(next() % 3);
        for (int f = 0; f < flips; ++f)
            input[next() % input.size()] = (next() & 1) != 0 ? uint8_t(next()) : uint8_t(0xFF);
        TestConstant read;
        // Reads of spoiled bytes may log errors; the capture keeps them out of the test output.
        LogCapture quiet;
        ReadConstant(read, input);
        core::string error;
        if (!CheckAudioMixerConstant(*read, error))
            continue;
        ++accepted;
        const AudioMixerConstant& c = *read;
        const uint32_t values = c.GetValueCount();
        ASSERT_LE(c.groupCount, c.groupsLength);
        ASSERT_LE(c.groupCount, c.groupGUIDsLength);
        for (uint32_t g = 0; g < c.groupCount; ++g)
        {
            ASSERT_LT(c.groups[g].volumeIndex, values);
            ASSERT_LT(c.groups[g].pitchIndex, values);
            ASSERT_NE(nullptr, c.GetGroupName(g));
            if (g > 0)
            {
                // The master group is skipped because its parent is -1, which would wrap to
                // 0xFFFFFFFF after the cast.
                ASSERT_LT(uint32_t(c.groups[g].parentConstantIndex), c.groupCount);
            }
        }
        ASSERT_LE(c.effectCount, c.effectsLength);
        for (uint32_t e = 0; e < c.effectCount; ++e)
        {
            const EffectConstant& effect = c.effects[e];
            ASSERT_LT(effect.groupConstantIndex, c.groupCount);
            ASSERT_TRUE(effect.sendTargetEffectIndex == kMixerNoIndex || effect.sendTargetEffectIndex < c.effectCount);
            ASSERT_TRUE(effect.prevEffectIndex == kMixerNoIndex || effect.prevEffectIndex < c.effectCount);
            ASSERT_TRUE(effect.wetMixLevelIndex == kMixerNoIndex || effect.wetMixLevelIndex < values);
            for (uint32_t p = 0; p < effect.parameterCount; ++p)
                ASSERT_LT(effect.parameterIndices[p], values);
            if (effect.type >= kMixerEffectPlugInBase)
            {
                ASSERT_NE(nullptr, c.GetPluginEffectName(uint32_t(effect.type - kMixerEffectPlugInBase)));
            }
        }
        ASSERT_LE(c.snapshotCount, c.snapshotsLength);
        for (uint32_t s = 0; s < c.snapshotCount; ++s)
        {
            ASSERT_EQ(values, c.snapshots[s].valueCount);
            for (uint32_t t = 0; t < c.snapshots[s].transitionCount; ++t)
                ASSERT_LT(c.snapshots[s].transitionIndices[t], values);
        }
        // Both exposed arrays are indexed by the same count, so it must fit the shorter of the
        // two.
        ASSERT_LE(c.exposedCount, std::min(c.exposedNamesLength, c.exposedIndicesLength));
        for (uint32_t x = 0; x < c.exposedCount; ++x)
            ASSERT_LT(c.exposedParameterIndices[x], values);
    }
    // At least one spoiled record must pass the check, so the bounds above are tested on real
    // data.
    EXPECT_GT(accepted, 0) << "some spoiled bytes (values, hashes, flags) leave a usable record";
}
