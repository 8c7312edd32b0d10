/*
 * Tests a data tool that builds serialized engine files from JSON descriptions and dumps such
 * files back to JSON, through both its library calls and its executable. Most tests build a
 * description, dump the bytes, compare the dump with what was given, and rebuild the dump to check
 * that it gives the same bytes again. Other tests read the built object bytes with the engine
 * classes, or load whole files through the persistent manager. Failure paths are covered by tables
 * of refused descriptions, patched or rewritten files, and every one-byte corruption of a small
 * file. The executable tests run the built tool in a temporary folder and check its exit codes and
 * messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "DataTool.h"
#include "DataToolClasses.h"
#include "DataToolScripting.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlobEntry.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

namespace
{
namespace fs = std::filesystem;

// Process-wide setup that every test here relies on: the tool's classes are registered and then
// initialized once before the first test, and cleaned up once after the last.
class DataToolEnvironment : public ::testing::Environment
{
public:
    // Registration is called before initialization; the managed folder is set last, after the
    // classes exist.
    void SetUp() override
    {
        RegisterDataToolClasses();
        InitializeDataToolClasses();
        // Script components are built against the player's assemblies.
        SetDataToolManagedFolder(MIRUX_MANAGED_DIR);
    }
    // One cleanup call undoes both steps of SetUp.
    void TearDown() override { CleanupDataToolClasses(); }
};

::testing::Environment* const s_DataToolEnvironment = ::testing::AddGlobalTestEnvironment(new DataToolEnvironment);

// Two game objects with their transforms, the child's parent in this file
// and the root's parent in the external file.
const char* const kSceneDescription = R"({
  "externals": [ { "path": "library/shared.assets", "guid": "0123456789abcdef00112233aabbccdd", "type": 3 } ],
  "objects": [
    { "class": "Transform", "local": 4, "fields": {
        "m_GameObject": { "file": 0, "local": 3 }, "m_Father": { "file": 0, "local": 2 },
        "m_LocalRotation": { "x": 0, "y": 0.70710677, "z": 0, "w": 0.70710677 },
        "m_LocalScale": { "x": 0.1, "y": 0.25, "z": 4 } } },
    { "class": "GameObject", "local": 1, "fields": {
        "m_Name": "Root", "m_IsActive": true, "m_Component": [ { "component": { "file": 0, "local": 2 } } ] } },
    { "class": "Transform", "local": 2, "fields": {
        "m_GameObject": { "file": 0, "local": 1 }, "m_LocalPosition": { "x": 1.5, "y": -2, "z": 1e-3 },
        "m_Children": [ { "file": 0, "local": 4 } ], "m_Father": { "file": 1, "local": 9000000000 } } },
    { "class": "GameObject", "local": 3, "fields": {
        "m_Name": "Child \u00e9", "m_Layer": 5, "m_Tag": 7, "m_IsActive": true,
        "m_Component": [ { "component": { "file": 0, "local": 4 } } ] } }
  ]
})";

// Copies the engine's byte array into a std::vector, so results compare with EXPECT_EQ and gtest
// can print them when they differ.
std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Builds a description into file bytes and returns an empty vector when the build is refused.
// Errors and warnings add up in the caller's messages, so callers that count them pass a fresh
// one.
std::vector<uint8_t> Build(const std::string& description, DataToolMessages& messages)
{
    // kMemSerialization is the memory label that the output array allocates under.
    dynamic_array<uint8_t> file(kMemSerialization);
    const bool built = BuildSerializedData(description.data(), description.size(), file, messages);
    // Checks the tool's contract on every call: it reports success exactly when it wrote bytes, so
    // every caller below can read an empty result as a refusal.
    EXPECT_EQ(built, !file.empty());
    return ToVector(file);
}

// Builds a description that must succeed cleanly, with no errors and no warnings, or the test
// fails showing the first message. The bytes are returned either way, so the caller's own
// assertions decide whether to go on.
std::vector<uint8_t> BuildOrFail(const std::string& description)
{
    DataToolMessages messages;
    std::vector<uint8_t> file = Build(description, messages);
    // A refusal can come without any message, so errors[0] is read only when the list is
    // non-empty.
    EXPECT_FALSE(file.empty()) << (messages.errors.empty() ? std::string() : messages.errors[0]);
    // gtest evaluates the streamed message only when the expectation fails, so warnings[0] is read
    // only when a warning exists.
    EXPECT_TRUE(messages.warnings.empty()) << messages.warnings[0];
    return file;
}

// Dumps file bytes to JSON text and fails the test with the first error when the dump is refused.
// The text is returned in every case, and may be empty or partial.
std::string DumpOrFail(const std::vector<uint8_t>& file)
{
    DataToolMessages messages;
    std::string text;
    EXPECT_TRUE(DumpSerializedData(file.data(), file.size(), text, messages)) << (messages.errors.empty() ? std::string() : messages.errors[0]);
    return text;
}

// The flag accepts the NaN and Infinity literals that standard JSON lacks, so a dump that holds
// them still parses. On a parse error the whole text is printed.
void ParseJson(const std::string& text, rapidjson::Document& document)
{
    document.Parse<rapidjson::kParseNanAndInfFlag>(text.c_str(), text.size());
    ASSERT_FALSE(document.HasParseError()) << text;
}

// Searches a description or a dump in order for the object with this local identifier, returning
// the first match or null. Every entry in "objects" must have an integer "local".
const rapidjson::Value* FindObject(const rapidjson::Value& document, int64_t local)
{
    const rapidjson::Value& objects = document["objects"];
    for (rapidjson::SizeType i = 0; i < objects.Size(); i++)
    {
        if (objects[i]["local"].GetInt64() == local)
            return &objects[i];
    }
    return nullptr;
}

// Every member the description gives has the same value in the dump;
// numbers compare as numbers (floats after rounding to float).
::testing::AssertionResult GivenValuesMatch(const rapidjson::Value& given, const rapidjson::Value& dumped, const std::string& path)
{
    // Each member of the given object must exist in the dump and match recursively. Members that
    // only the dump has, such as fields left at their defaults, are ignored, so the check runs one
    // way only.
    if (given.IsObject())
    {
        if (!dumped.IsObject())
            return ::testing::AssertionFailure() << path << " is not an object in the dump";
        for (rapidjson::Value::ConstMemberIterator member = given.MemberBegin(); member != given.MemberEnd(); ++member)
        {
            rapidjson::Value::ConstMemberIterator found = dumped.FindMember(member->name);
            if (found == dumped.MemberEnd())
                return ::testing::AssertionFailure() << path << "." << member->name.GetString() << " is missing from the dump";
            ::testing::AssertionResult inner = GivenValuesMatch(member->value, found->value, path + "." + member->name.GetString());
            if (!inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    // Arrays must match in length as well as element by element. So an extra element in the dump
    // fails, although extra object members do not.
    if (given.IsArray())
    {
        if (!dumped.IsArray() || dumped.Size() != given.Size())
            return ::testing::AssertionFailure() << path << " differs in length";
        for (rapidjson::SizeType i = 0; i < given.Size(); i++)
        {
            ::testing::AssertionResult inner = GivenValuesMatch(given[i], dumped[i], path + "[" + std::to_string(i) + "]");
            if (!inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    // Both sides are narrowed to float before comparing. The description's 0.1 is stored as a
    // float and dumps as that float's double value, which equals 0.1 only after the same
    // narrowing. Integers are compared the same way through GetDouble.
    if (given.IsNumber() && dumped.IsNumber())
    {
        if (float(given.GetDouble()) == float(dumped.GetDouble()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << ": " << given.GetDouble() << " became " << dumped.GetDouble();
    }
    // Strings, booleans, null, and a number set against a non-number fall to rapidjson's deep
    // equality. So a given 1 against a dumped true fails here.
    if (given == dumped)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " differs";
}

TEST(DataToolBuild, SceneDumpsAsItsDescriptionAndRebuildsByteForByte)
{
    const std::vector<uint8_t> file = BuildOrFail(kSceneDescription);
    ASSERT_FALSE(file.empty());
    const std::string text = DumpOrFail(file);
    rapidjson::Document given;
    rapidjson::Document dumped;
    ParseJson(kSceneDescription, given);
    ParseJson(text, dumped);

    // Header members that the description leaves out come back with the tool's defaults: version
    // 17, little-endian, type trees written, target platform 9.
    EXPECT_EQ(17, dumped["formatVersion"].GetInt());
    EXPECT_STREQ("little", dumped["byteOrder"].GetString());
    EXPECT_TRUE(dumped["typeTrees"].GetBool());
    EXPECT_STREQ("2017.2.0f3", dumped["engineVersion"].GetString());
    EXPECT_EQ(9, dumped["targetPlatform"].GetInt());
    // Externals are compared one way like the fields, so the given guid and type must reappear
    // with the path.
    EXPECT_TRUE(GivenValuesMatch(given["externals"], dumped["externals"], "externals"));
    // Objects come out in ascending local identifier order, one type entry per class.
    ASSERT_EQ(4u, dumped["objects"].Size());
    // The description lists locals 4, 1, 2, 3; the dump must hold 1, 2, 3, 4 at indices 0 to 3.
    for (rapidjson::SizeType i = 0; i < 4; i++)
        EXPECT_EQ(int64_t(i + 1), dumped["objects"][i]["local"].GetInt64());
    // Two classes spread over four objects must give exactly two type entries, with GameObject
    // first.
    ASSERT_EQ(2u, dumped["types"].Size());
    EXPECT_STREQ("GameObject", dumped["types"][0]["class"].GetString());
    EXPECT_STREQ("Transform", dumped["types"][1]["class"].GetString());

    const rapidjson::Value& objects = given["objects"];
    // Each given object is found by local identifier rather than by position, because the two
    // orders differ.
    for (rapidjson::SizeType i = 0; i < objects.Size(); i++)
    {
        const int64_t local = objects[i]["local"].GetInt64();
        const rapidjson::Value* object = FindObject(dumped, local);
        ASSERT_NE(nullptr, object) << local;
        EXPECT_STREQ(objects[i]["class"].GetString(), (*object)["class"].GetString());
        // A mismatch message starts with this prefix and extends it down the path, for example
        // object 2.m_LocalPosition.z.
        EXPECT_TRUE(GivenValuesMatch(objects[i]["fields"], (*object)["fields"], "object " + std::to_string(local)));
    }
    // A field left out keeps the class's own value.
    EXPECT_EQ(1.0, (*FindObject(dumped, 2))["fields"]["m_LocalScale"]["y"].GetDouble());

    // The dump is a description that gives the same bytes again.
    EXPECT_EQ(file, BuildOrFail(text));
}

TEST(DataToolBuild, ObjectBytesAreWhatTheEngineClassReads)
{
    const std::vector<uint8_t> file = BuildOrFail(kSceneDescription);
    SerializedFileHeader header;
    SerializedFileRefusal why;
    // Header and metadata are parsed with the engine's own functions, so object offsets are read
    // the way the engine reads them.
    ASSERT_EQ(kSerializedFileOk, ReadSerializedFileHeader(file.data(), file.size(), 0, file.size(), header, why));
    SerializedFileMetadata metadata;
    ASSERT_EQ(kSerializedFileOk, ParseSerializedFileMetadata(header, file.data() + header.GetMetadataBlockStart(), header.metadataSize, 0, metadata, why));
    ASSERT_EQ(4u, metadata.objects.size());
    // Objects are sorted by local identifier, so index 2 holds local 3, the child game object.
    const SerializedFileObjectEntry& entry = metadata.objects[2];
    ASSERT_EQ(3, entry.localIdentifier);
    // Alignment is checked in file terms: the data offset plus the object's start must be a
    // multiple of 8.
    EXPECT_EQ(0u, (header.dataOffset + entry.byteStart) % 8);

    dynamic_array<uint8_t> bytes(kMemSerialization);
    // Copies exactly byteSize bytes, which ReadObjectFromMemory then transfers as data from a
    // serialized file.
    bytes.assign(file.data() + header.dataOffset + entry.byteStart, file.data() + header.dataOffset + entry.byteStart + entry.byteSize);
    GameObject* object = NewObject<GameObject>();
    ASSERT_NE(nullptr, object);
    object->Reset();
    ReadObjectFromMemory(*object, bytes, kReadWriteFromSerializedFile);
    EXPECT_STREQ("Child \xc3\xa9", object->GetName());
    EXPECT_EQ(5u, object->GetLayer());
    EXPECT_EQ(7u, object->GetTag());
    // Objects made with NewObject are destroyed here explicitly, because nothing else in the test
    // owns them.
    DestroySingleObject(object);
}

// The bytes of the file's only object.
std::vector<uint8_t> OnlyObjectBytes(const std::vector<uint8_t>& file)
{
    SerializedFileHeader header;
    SerializedFileRefusal why;
    SerializedFileMetadata metadata;
    // Any header or metadata refusal, or a file whose object count is not one, gives an empty
    // vector; callers assert against that.
    if (ReadSerializedFileHeader(file.data(), file.size(), 0, file.size(), header, why) != kSerializedFileOk
        || ParseSerializedFileMetadata(header, file.data() + header.GetMetadataBlockStart(), header.metadataSize, 0, metadata, why) != kSerializedFileOk
        || metadata.objects.size() != 1)
        return std::vector<uint8_t>();
    // Object starts are relative to the data section, so the header's data offset is added first.
    const uint8_t* start = file.data() + header.dataOffset + metadata.objects[0].byteStart;
    return std::vector<uint8_t>(start, start + metadata.objects[0].byteSize);
}

// Splices bakedMember between the object's "local" and "fields" members. It must therefore be
// empty or a complete member ending in a comma and a space, such as "\"mobileMTRenderingBaked\":
// true, ".
std::string PlayerSettingsDescription(const char* bakedMember)
{
    return std::string(R"({ "objects": [ { "class": "PlayerSettings", "local": 1, )") + bakedMember
        + R"("fields": { "companyName": "Mirux", "productName": "Baked" } } ] })";
}

// The baked multithreaded-rendering flag has no field: only "true" sets the
// byte after m_MTRendering, which the player's stream reader takes as the
// flag; nothing else of the object changes, and the dump shows the flag so
// that rebuilding it gives the same file.
TEST(DataToolBuild, TheBakedMultithreadedRenderingFlagReachesThePlayersStreamReader)
{
    struct BakedCase
    {
        const char* member;
        bool baked;
    };
    // Leaving the member out and giving false are both expected to build the same bytes as the
    // plain object; only true changes anything.
    const BakedCase cases[] = { { "", false }, { "\"mobileMTRenderingBaked\": false, ", false }, { "\"mobileMTRenderingBaked\": true, ", true } };
    // The reference bytes, built with no baked member at all.
    const std::vector<uint8_t> plain = OnlyObjectBytes(BuildOrFail(PlayerSettingsDescription("")));
    ASSERT_FALSE(plain.empty());
    for (const BakedCase& c : cases)
    {
        // The member text labels any failure with the case it belongs to.
        SCOPED_TRACE(c.member);
        const std::vector<uint8_t> file = BuildOrFail(PlayerSettingsDescription(c.member));
        const std::vector<uint8_t> object = OnlyObjectBytes(file);
        // The size may not change. So the flag takes the place of a byte already present in the
        // object rather than adding one.
        ASSERT_EQ(plain.size(), object.size());
        // Counts the bytes that differ: 0 for the first two cases and exactly 1 for true.
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); i++)
            differing += plain[i] != object[i] ? 1 : 0;
        EXPECT_EQ(c.baked ? 1u : 0u, differing);

        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(object.data(), object.data() + object.size());
        PlayerSettings* settings = NewObject<PlayerSettings>();
        ASSERT_NE(nullptr, settings);
        settings->Reset();
        // A memory cache over the object bytes feeds the StreamReader. The cached reader must be
        // opened over the whole range, from offset 0 to the size, before VirtualTransfer runs.
        MemoryCacheReader memory(bytes);
        StreamReader reader(kReadWriteFromSerializedFile, settings->GetMemoryLabel());
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        settings->VirtualTransfer(reader);
        // Close is expected to report the full object size, so the transfer must consume every
        // byte, the baked one included.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
        EXPECT_EQ(c.baked, settings->GetMobileMTRenderingBaked());
        // No case gives m_MTRendering and it stays true in all three, so the baked byte varies
        // independently of it.
        EXPECT_TRUE(settings->m_MTRendering);
        EXPECT_STREQ("Baked", settings->productName.c_str());
        DestroySingleObject(settings);

        const std::string text = DumpOrFail(file);
        rapidjson::Document dumped;
        ParseJson(text, dumped);
        const rapidjson::Value* shown = FindObject(dumped, 1);
        ASSERT_NE(nullptr, shown);
        // The dump shows the member only for true; the false case dumps like the plain object.
        // Either way, rebuilding the dump must give the built file again.
        EXPECT_EQ(c.baked, shown->HasMember("mobileMTRenderingBaked")) << text;
        EXPECT_EQ(file, BuildOrFail(text));
    }
}

// A two-group mixer with three snapshots, its group and snapshot objects.
const char* const kMixerDescription = R"({
  "objects": [
    { "class": "AudioMixer", "local": 1, "fields": {
        "m_Name": "Music", "m_MasterGroup": { "file": 0, "local": 2 },
        "m_Snapshots": [ { "file": 0, "local": 4 }, { "file": 0, "local": 5 }, { "file": 0, "local": 6 } ],
        "m_StartSnapshot": { "file": 0, "local": 5 }, "m_SuspendThreshold": -60, "m_EnableSuspend": false, "m_UpdateMode": 1,
        "m_MixerConstant": {
          "groups": [ { "parentConstantIndex": -1, "volumeIndex": 0, "pitchIndex": 1, "mute": false, "solo": false, "bypassEffects": false },
                      { "parentConstantIndex": 0, "volumeIndex": 2, "pitchIndex": 1, "mute": true, "solo": false, "bypassEffects": true } ],
          "groupGUIDs": [ { "data[0]": 1, "data[1]": 2, "data[2]": 3, "data[3]": 4 }, { "data[0]": 5, "data[1]": 6, "data[2]": 7, "data[3]": 8 } ],
          "effects": [ { "type": -5, "groupConstantIndex": 1, "sendTargetEffectIndex": 4294967295, "wetMixLevelIndex": 4294967295,
                         "prevEffectIndex": 4294967295, "bypass": false, "parameterIndices": [ 3 ] } ],
          "effectGUIDs": [ { "data[0]": 9, "data[1]": 9, "data[2]": 9, "data[3]": 9 } ],
          "numSideChainBuffers": 1,
          "snapshots": [ { "nameHash": 1589148299, "values": [ 0, 1, 0, -10 ], "transitionTypes": [], "transitionIndices": [] },
                         { "nameHash": 2538904480, "values": [ -20, 1, -80, -10 ], "transitionTypes": [ 4 ], "transitionIndices": [ 2 ] },
                         { "nameHash": 2879036534, "values": [ 6, 1.5, 0, -20 ], "transitionTypes": [], "transitionIndices": [] } ],
          "snapshotGUIDs": [ { "data[0]": 0, "data[1]": 0, "data[2]": 0, "data[3]": 1 }, { "data[0]": 0, "data[1]": 0, "data[2]": 0, "data[3]": 2 },
                             { "data[0]": 0, "data[1]": 0, "data[2]": 0, "data[3]": 3 } ],
          "groupNameBuffer": [ 77, 97, 115, 116, 101, 114, 0, 77, 117, 115, 105, 99, 0 ],
          "snapshotNameBuffer": [ 83, 116, 97, 114, 116, 0, 81, 117, 105, 101, 116, 0, 76, 111, 117, 100, 0 ],
          "pluginEffectNameBuffer": [],
          "exposedParameterNames": [ 1589148299 ], "exposedParameterIndices": [ 2 ] } } },
    { "class": "AudioMixerGroup", "local": 2, "fields": {
        "m_Name": "Master", "m_AudioMixer": { "file": 0, "local": 1 },
        "m_GroupID": { "data[0]": 1, "data[1]": 2, "data[2]": 3, "data[3]": 4 }, "m_Children": [ { "file": 0, "local": 3 } ] } },
    { "class": "AudioMixerGroup", "local": 3, "fields": {
        "m_Name": "Music", "m_AudioMixer": { "file": 0, "local": 1 }, "m_GroupID": { "data[0]": 5, "data[1]": 6, "data[2]": 7, "data[3]": 8 } } },
    { "class": "AudioMixerSnapshot", "local": 4, "fields": { "m_Name": "Start", "m_AudioMixer": { "file": 0, "local": 1 } } },
    { "class": "AudioMixerSnapshot", "local": 5, "fields": { "m_Name": "Quiet", "m_AudioMixer": { "file": 0, "local": 1 } } },
    { "class": "AudioMixerSnapshot", "local": 6, "fields": { "m_Name": "Loud", "m_AudioMixer": { "file": 0, "local": 1 },
        "m_SnapshotID": { "data[0]": 7, "data[1]": 7, "data[2]": 7, "data[3]": 7 } } }
  ]
})";

TEST(DataToolBuild, AnAudioMixerWithItsGroupsAndSnapshotsDumpsAndReadsBackEqual)
{
    const std::vector<uint8_t> file = BuildOrFail(kMixerDescription);
    const std::string dumped = DumpOrFail(file);
    EXPECT_EQ(file, BuildOrFail(dumped)) << "build, dump and build again gives the same bytes";
    rapidjson::Document given, dump;
    ParseJson(kMixerDescription, given);
    ParseJson(dumped, dump);
    // All six locals of the description are looked up, and each given object's fields must appear
    // in its dumped form.
    for (int64_t local = 1; local <= 6; ++local)
    {
        const rapidjson::Value* object = FindObject(dump, local);
        ASSERT_NE(nullptr, object) << local;
        EXPECT_TRUE(GivenValuesMatch((*FindObject(given, local))["fields"], (*object)["fields"], "object " + std::to_string(local)));
    }

    // The engine class reads the mixer's bytes into a constant that passes its check.
    SerializedFileHeader header;
    SerializedFileRefusal why;
    ASSERT_EQ(kSerializedFileOk, ReadSerializedFileHeader(file.data(), file.size(), 0, file.size(), header, why));
    SerializedFileMetadata metadata;
    ASSERT_EQ(kSerializedFileOk, ParseSerializedFileMetadata(header, file.data() + header.GetMetadataBlockStart(), header.metadataSize, 0, metadata, why));
    const SerializedFileObjectEntry* entry = nullptr;
    // The mixer is found by local identifier rather than by index; if several entries matched, the
    // last one would be kept.
    for (const SerializedFileObjectEntry& candidate : metadata.objects)
        if (candidate.localIdentifier == 1)
            entry = &candidate;
    ASSERT_NE(nullptr, entry);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(file.data() + header.dataOffset + entry->byteStart, file.data() + header.dataOffset + entry->byteStart + entry->byteSize);
    AudioMixer* mixer = NewObject<AudioMixer>();
    // Reset comes first, so the mixer starts from its defaults before the stored bytes are read.
    mixer->Reset();
    ReadObjectFromMemory(*mixer, bytes, kReadWriteFromSerializedFile);
    const AudioMixerConstant* constant = mixer->GetConstant();
    ASSERT_NE(nullptr, constant);
    core::string error;
    // On failure CheckAudioMixerConstant fills error with its reason, which is printed with the
    // expectation.
    EXPECT_TRUE(CheckAudioMixerConstant(*constant, error)) << error.c_str();
    // The two group entries and three snapshot entries given in m_MixerConstant must give these
    // counts.
    EXPECT_EQ(2u, constant->groupCount);
    EXPECT_EQ(3u, constant->snapshotCount);
    // Group index 1 is the second group; the engine takes its name from the group name buffer.
    EXPECT_STREQ("Music", constant->GetGroupName(1));
    // A lookup by name must find the second snapshot, index 1.
    EXPECT_EQ(1, FindSnapshotByName(*constant, "Quiet"));
    // The third snapshot's values are 6, 1.5, 0 and -20, so element 1 is 1.5.
    EXPECT_FLOAT_EQ(1.5f, constant->snapshots[2].values[1]);
    // The second snapshot's single transition type, given as 4, must read back as
    // kMixerTransitionJumpAtStart.
    EXPECT_EQ(kMixerTransitionJumpAtStart, constant->snapshots[1].transitionTypes[0]);
    EXPECT_FLOAT_EQ(-60.0f, mixer->m_SuspendThreshold);
    EXPECT_EQ(1, mixer->m_UpdateMode);
    DestroySingleObject(mixer);
}

// A class that serializes nothing (its tree is one childless root) is
// written with its defaults when the description gives no fields.
// Data saved before a rename: the stored tree and the fields use the former
// name, which the class reads back through its registered rename; a dump
// shows the stored name and builds the same bytes with the same stored names.
TEST(DataToolBuild, StoredNamesRenameTheTreeAndTheClassReadsThemBack)
{
    // storedNames maps the class's current field bundleVersion to the stored name
    // iPhoneBundleVersion, and the field's value is given under that stored name.
    const std::string description = R"({ "objects": [ { "class": "PlayerSettings", "local": 1,
        "storedNames": { "bundleVersion": "iPhoneBundleVersion" }, "fields": { "iPhoneBundleVersion": "4.2" } } ] })";
    const std::vector<uint8_t> file = BuildOrFail(description);
    ASSERT_FALSE(file.empty());
    rapidjson::Document dumped;
    ParseJson(DumpOrFail(file), dumped);
    // The dump must show the field under its stored name only; the current name may not appear.
    const rapidjson::Value& fields = (*FindObject(dumped, 1))["fields"];
    ASSERT_TRUE(fields.HasMember("iPhoneBundleVersion"));
    EXPECT_STREQ("4.2", fields["iPhoneBundleVersion"].GetString());
    EXPECT_FALSE(fields.HasMember("bundleVersion"));
    rapidjson::Value& object = dumped["objects"][0];
    // The same mapping is added to the dumped object and the document is written back with
    // rapidjson's compact Writer. The rebuild thus sees the rename the first build had and must
    // give the same bytes.
    object.AddMember("storedNames", rapidjson::Value(rapidjson::kObjectType), dumped.GetAllocator());
    object["storedNames"].AddMember("bundleVersion", "iPhoneBundleVersion", dumped.GetAllocator());
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    dumped.Accept(writer);
    EXPECT_EQ(file, BuildOrFail(text.GetString()));

    // A name the class has never had is not read back, and the build says so.
    DataToolMessages messages;
    // Build is used rather than BuildOrFail because a warning is expected here. The file is still
    // written, but without the value given under the unknown stored name.
    EXPECT_FALSE(Build(R"({ "objects": [ { "class": "GameObject", "local": 1, "storedNames": { "m_Name": "title" },
        "fields": { "title": "Lost" } } ] })", messages).empty());
    // There must be exactly one warning, and it must name the dropped field.
    ASSERT_EQ(1u, messages.warnings.size());
    EXPECT_NE(std::string::npos, messages.warnings[0].find("did not keep the value given for field \"title\"")) << messages.warnings[0];
}

// A shader whose programs are grouped under two keys: "9" holds two programs and "14" holds one.
// The first "9" program carries keywords, a source map, channels, a parameter group and a texture
// binding. The "14" program has a second group that holds one 4-row matrix in a 64-byte buffer.
const char* const kShaderProgramsDescription = R"({ "objects": [ { "class": "Shader", "local": 1,
    "fields": { "m_Name": "Test/Unlit", "m_ParsedForm": { "m_Name": "Test/Unlit" } },
    "programs": {
      "9": [ { "type": 4, "keywords": ["FOG_LINEAR"], "code": "#version 300 es\nvoid main() {}\n", "sourceMap": 1, "channels": [[0, 12]],
               "groups": [ { "name": "", "size": 0, "parameters": [ { "name": "_Color", "type": 0, "rows": 1, "columns": 4, "index": 3 } ] } ],
               "bindings": [ { "name": "_MainTex", "kind": 0, "index": 0, "extra": 4294967042 } ] },
             { "type": 4, "code": "void main() {}" } ],
      "14": [ { "type": 23, "code": "dialect source", "groups": [ { "name": "", "size": 0, "parameters": [] },
               { "name": "MiruxPerDraw", "size": 64, "parameters": [ { "name": "mirux_MatrixVP", "rows": 4, "matrix": true } ] } ] } ] } } ] })";

// The renderer that DataToolShaderRenderer reports. The shader test sets it before each read; it
// starts at 11.
int g_DataToolShaderRenderer = 11;
// The query callback handed to SetShaderRendererQuery. It has no state of its own, so the global
// above decides which renderer the engine sees.
int DataToolShaderRenderer()
{
    return g_DataToolShaderRenderer;
}

TEST(DataToolBuild, ShaderProgramsPackPerPlatformDumpAndReachTheRunningPlatform)
{
    const std::vector<uint8_t> file = BuildOrFail(kShaderProgramsDescription);
    const std::string text = DumpOrFail(file);
    EXPECT_EQ(file, BuildOrFail(text)) << "build, dump and build again gives the same bytes";
    rapidjson::Document dumped;
    ParseJson(text, dumped);
    const rapidjson::Value* shader = FindObject(dumped, 1);
    ASSERT_NE(nullptr, shader);
    ASSERT_TRUE(shader->HasMember("programs"));
    // Both programs under key "9" must appear in the dump, and the single program under "14" must
    // keep its code text.
    EXPECT_EQ(2u, (*shader)["programs"]["9"].Size());
    EXPECT_STREQ("dialect source", (*shader)["programs"]["14"][0]["code"].GetString());
    EXPECT_EQ(0u, (*shader)["fields"]["compressedBlob"].Size());   // shown as programs only

    const std::vector<uint8_t> stored = OnlyObjectBytes(file);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(stored.data(), stored.data() + stored.size());
    // The query is installed before reading, because the shader asks it which renderer is running
    // when it is read. The test expects renderer 11 to receive the first program under "9" and
    // renderer 16 the program under "14".
    SetShaderRendererQuery(&DataToolShaderRenderer);
    for (int renderer : { 11, 16 })
    {
        // The global must be set before the shader object is created and read, since that read
        // consults the query.
        g_DataToolShaderRenderer = renderer;
        Shader* read = NewObject<Shader>();
        ReadObjectFromMemory(*read, bytes, kReadWriteFromSerializedFile);
        const uint8_t* entry = nullptr;
        size_t size = 0;
        // Entry 0 of the program blob that the shader chose for the current renderer; parsing it
        // fills a SerializedSubProgram.
        ASSERT_TRUE(GetProgramBlobEntry(read->GetProgramBlob(), 0, entry, size)) << renderer;
        SerializedSubProgram program;
        ASSERT_TRUE(ParseBlobEntry(entry, size, program)) << renderer;
        if (renderer == 11)
        {
            // For renderer 11 the test expects program type 4, one vector parameter from the
            // group, the _MainTex binding with sampler index -1, and a second entry for the second
            // "9" program.
            EXPECT_EQ(4, program.m_GpuProgramType);
            ASSERT_EQ(1u, program.m_VectorParams.size());
            EXPECT_EQ("_Color", program.m_VectorParams[0].m_NameString);
            EXPECT_EQ(-1, program.m_TextureParams[0].m_SamplerIndex);
            EXPECT_TRUE(GetProgramBlobEntry(read->GetProgramBlob(), 1, entry, size));
        }
        else
        {
            // For renderer 16 the test expects program type 23 and one constant buffer whose size
            // is the 64 given.
            EXPECT_EQ(23, program.m_GpuProgramType);
            ASSERT_EQ(1u, program.m_ConstantBuffers.size());
            EXPECT_EQ(64, program.m_ConstantBuffers[0].m_Size);
        }
        DestroySingleObject(read);
    }
    // The query is cleared so that later tests do not call into the global.
    SetShaderRendererQuery(nullptr);

    DataToolMessages messages;
    // Each of these must build no bytes. They use a programs key of "x", programs on a class other
    // than Shader, and a program member spelled "cod". The shared messages are not inspected.
    EXPECT_TRUE(Build(R"({ "objects": [ { "class": "Shader", "local": 1, "programs": { "x": [] } } ] })", messages).empty());
    EXPECT_TRUE(Build(R"({ "objects": [ { "class": "GameObject", "local": 1, "programs": {} } ] })", messages).empty());
    EXPECT_TRUE(Build(R"({ "objects": [ { "class": "Shader", "local": 1, "programs": { "9": [ { "cod": "" } ] } } ] })", messages).empty());
}

TEST(DataToolBuild, AClassWithoutSerializedFieldsIsBuiltWithoutFields)
{
    // DelayedCallManager is given with no "fields" member at all, and must still build as exactly
    // one object with local 9.
    const std::vector<uint8_t> file = BuildOrFail(R"({"objects": [{"class": "DelayedCallManager", "local": 9}]})");
    SerializedFileHeader header;
    SerializedFileRefusal why;
    ASSERT_EQ(kSerializedFileOk, ReadSerializedFileHeader(file.data(), file.size(), 0, file.size(), header, why));
    SerializedFileMetadata metadata;
    ASSERT_EQ(kSerializedFileOk, ParseSerializedFileMetadata(header, file.data() + header.GetMetadataBlockStart(), header.metadataSize, 0, metadata, why));
    ASSERT_EQ(1u, metadata.objects.size());
    EXPECT_EQ(9, metadata.objects[0].localIdentifier);
}

// One file layout to try: the format version, the byte order as the description spells it, and
// whether type trees are written.
struct DataToolLayout
{
    uint32_t formatVersion;
    const char* byteOrder;
    bool typeTrees;
};

class DataToolLayoutTest : public ::testing::TestWithParam<DataToolLayout>
{
};

// Every version the reader accepts, in both byte orders, with and without
// trees where the version allows: the dump shows the same objects as the
// default layout, and rebuilding the dump gives the same bytes.
TEST_P(DataToolLayoutTest, RoundTripsThroughTheDump)
{
    // The reference dump comes from the default layout. So every layout is compared against
    // version 17, little-endian, with type trees.
    const DataToolLayout layout = GetParam();
    rapidjson::Document reference;
    ParseJson(DumpOrFail(BuildOrFail(kSceneDescription)), reference);

    std::string description = kSceneDescription;
    // Inserting at index 1 puts the layout members right after the opening brace, with a trailing
    // comma before the original first member. For {15, "big", true} the text begins
    // {"formatVersion": 15, "byteOrder": "big", "typeTrees": true, followed by the original
    // "externals" member.
    description.insert(1, "\"formatVersion\": " + std::to_string(layout.formatVersion) + ", \"byteOrder\": \"" + layout.byteOrder
        + "\", \"typeTrees\": " + (layout.typeTrees ? "true" : "false") + ",");
    const std::vector<uint8_t> file = BuildOrFail(description);
    ASSERT_FALSE(file.empty());
    const std::string text = DumpOrFail(file);
    rapidjson::Document dumped;
    ParseJson(text, dumped);
    EXPECT_EQ(layout.formatVersion, dumped["formatVersion"].GetUint());
    EXPECT_STREQ(layout.byteOrder, dumped["byteOrder"].GetString());
    // Only the first type entry is checked for a "tree" member.
    EXPECT_EQ(layout.typeTrees, dumped["types"][0].HasMember("tree"));
    // The objects must equal the reference exactly, not only one way, so no layout may lose or
    // change any field.
    EXPECT_TRUE(dumped["objects"] == reference["objects"]);
    // Below version 5, only the external's path is expected to come back, so only the path is
    // compared there.
    if (layout.formatVersion >= 5)
        EXPECT_TRUE(dumped["externals"] == reference["externals"]);
    else
        EXPECT_STREQ("library/shared.assets", dumped["externals"][0]["path"].GetString());
    EXPECT_EQ(file, BuildOrFail(text));
}

// Versions run from 17 down to 0, leaving out 1, which the bad-description table refuses. Type
// trees are turned off only at 17 and 13; the table refuses version 12 without them.
INSTANTIATE_TEST_SUITE_P(Versions, DataToolLayoutTest,
    ::testing::Values(DataToolLayout{ 17, "big", true }, DataToolLayout{ 17, "little", false }, DataToolLayout{ 17, "big", false },
        DataToolLayout{ 16, "little", true }, DataToolLayout{ 15, "big", true }, DataToolLayout{ 14, "little", true },
        DataToolLayout{ 13, "little", false }, DataToolLayout{ 12, "little", true }, DataToolLayout{ 11, "big", true },
        DataToolLayout{ 10, "little", true }, DataToolLayout{ 9, "big", true }, DataToolLayout{ 8, "little", true },
        DataToolLayout{ 5, "big", true }, DataToolLayout{ 2, "little", true }, DataToolLayout{ 0, "big", true }));

// One refused description. The name becomes the test's suffix, and error is a piece of text that
// must appear in one of the build's errors.
struct BadDescription
{
    const char* name;
    const char* description;
    const char* error;
};

class DataToolBadDescriptionTest : public ::testing::TestWithParam<BadDescription>
{
};

TEST_P(DataToolBadDescriptionTest, IsRefusedWithAnErrorNamingTheProblem)
{
    const BadDescription& bad = GetParam();
    DataToolMessages messages;
    // A refused build must give no bytes and at least one error.
    EXPECT_TRUE(Build(bad.description, messages).empty());
    ASSERT_FALSE(messages.errors.empty());
    std::string all;
    // The errors are joined with newlines and searched as one text. The expected phrase holds no
    // newline, so it must lie within a single error, though any of them may hold it.
    for (const std::string& error : messages.errors)
        all += error + "\n";
    EXPECT_NE(std::string::npos, all.find(bad.error)) << all;
}

// Worked cases: the NotJson text is 13 characters long, so the error points at column 14, just
// past its end. 4294967296 is 2^32, one more than 32 bits can hold. 65536 is one past the 16-bit
// tag range, and 1e39 is beyond the largest float. Externals are numbered from 1, as file numbers
// in references are. The error texts are matched as substrings, so some cases give only the end of
// a message.
INSTANTIATE_TEST_SUITE_P(Table, DataToolBadDescriptionTest,
    ::testing::Values(
        BadDescription{ "NotJson", "{\"objects\": [", "not valid JSON at line 1, column 14" },
        BadDescription{ "NotAnObject", "[1, 2]", "a description is a JSON object, not an array" },
        BadDescription{ "UnknownTopLevelMember", "{\"formatversion\": 17}", "unknown member \"formatversion\"" },
        BadDescription{ "FormatVersionOne", "{\"formatVersion\": 1}", "\"formatVersion\" is 0 or 2 to 17" },
        BadDescription{ "FormatVersionTooNew", "{\"formatVersion\": 18}", "\"formatVersion\" is 0 or 2 to 17" },
        BadDescription{ "ByteOrder", "{\"byteOrder\": \"middle\"}", "\"byteOrder\" is \"little\" or \"big\"" },
        BadDescription{ "OldVersionWithoutTrees", "{\"formatVersion\": 12, \"typeTrees\": false}", "format version 12 always carries type trees" },
        BadDescription{ "WideLocalInAnOldVersion", "{\"formatVersion\": 13, \"objects\": [{\"class\": \"GameObject\", \"local\": 4294967296}]}", "object 4294967296 (GameObject): format version 13 stores local identifiers in 32 bits" },
        BadDescription{ "ExternalWithoutPath", "{\"externals\": [{\"type\": 1}]}", "external 1: needs a \"path\"" },
        BadDescription{ "ExternalBadGuid", "{\"externals\": [{\"path\": \"a\", \"guid\": \"12x4\"}]}", "external 1: \"guid\" is 32 hex digits" },
        BadDescription{ "UnknownClass", "{\"objects\": [{\"class\": \"Nope\", \"local\": 1}]}", "object 1: unknown class \"Nope\"" },
        BadDescription{ "AbstractClass", "{\"objects\": [{\"class\": \"EditorExtension\", \"local\": 1}]}", "object 1: class \"EditorExtension\" cannot be made" },
        BadDescription{ "ValueTypeClass", "{\"objects\": [{\"class\": \"int\", \"local\": 1}]}", "class \"int\" cannot be made" },
        BadDescription{ "MissingLocal", "{\"objects\": [{\"class\": \"GameObject\"}]}", "object 1 of the list: needs \"local\"" },
        BadDescription{ "UnknownObjectMember", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"feilds\": {}}]}", "object 1 (GameObject): unknown member \"feilds\"" },
        BadDescription{ "DuplicateLocal", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1}, {\"class\": \"Transform\", \"local\": 1}]}", "two objects have local identifier 1" },
        BadDescription{ "BakedFlagOnAnotherClass", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"mobileMTRenderingBaked\": true}]}", "object 1 (GameObject): \"mobileMTRenderingBaked\" is baked into PlayerSettings only" },
        BadDescription{ "BakedFlagNotABool", "{\"objects\": [{\"class\": \"PlayerSettings\", \"local\": 1, \"mobileMTRenderingBaked\": 1}]}", "object 1 (PlayerSettings): \"mobileMTRenderingBaked\" is true or false, not a number" },
        BadDescription{ "BakedFlagInABigEndianFile", "{\"byteOrder\": \"big\", \"objects\": [{\"class\": \"PlayerSettings\", \"local\": 1, \"mobileMTRenderingBaked\": true}]}", "object 1 (PlayerSettings): \"mobileMTRenderingBaked\" needs a little-endian file" },
        BadDescription{ "FieldsNotAnObject", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": []}]}", "\"fields\" is an object, not an array" },
        BadDescription{ "UnknownField", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Nmae\": \"x\"}}]}", "object 1 (GameObject): field \"m_Nmae\": no such field in GameObject" },
        BadDescription{ "UnknownNestedField", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_LocalPosition\": {\"q\": 1}}}]}", "field \"m_LocalPosition.q\": no such field in Vector3f" },
        BadDescription{ "StringForNumber", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_LocalPosition\": {\"x\": \"1\"}}}]}", "field \"m_LocalPosition.x\": expected a number, found a string" },
        BadDescription{ "NumberForString", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Name\": 5}}]}", "field \"m_Name\": expected a string, found a number" },
        BadDescription{ "NumberForBool", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_IsActive\": 1}}]}", "field \"m_IsActive\": expected true or false" },
        BadDescription{ "ObjectForArray", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_Children\": {}}}]}", "field \"m_Children\": expected an array, found an object" },
        BadDescription{ "UnsignedOutOfRange", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Tag\": 65536}}]}", "field \"m_Tag\": out of range for a 16-bit unsigned integer" },
        BadDescription{ "NegativeUnsigned", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Layer\": -1}}]}", "field \"m_Layer\": out of range for a 32-bit unsigned integer" },
        BadDescription{ "FractionForInteger", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Layer\": 1.5}}]}", "field \"m_Layer\": expected an integer" },
        BadDescription{ "FloatOutOfRange", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_LocalScale\": {\"x\": 1e39}}}]}", "field \"m_LocalScale.x\": out of range for a float" },
        BadDescription{ "ReferenceToMissingExternal", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_Father\": {\"file\": 1, \"local\": 2}}}]}", "field \"m_Father\": file 1 is not an external of this description (0 listed)" },
        BadDescription{ "ReferenceToWrongClass", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1}, {\"class\": \"Transform\", \"local\": 2, \"fields\": {\"m_Father\": {\"file\": 0, \"local\": 1}}}]}", "object 2 (Transform): field \"m_Father\": object 1 is a GameObject, which PPtr<Transform> cannot hold" },
        BadDescription{ "ReferenceWithoutLocal", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_Father\": {\"file\": 0}}}]}", "field \"m_Father\": a reference needs both \"file\" and \"local\"" },
        BadDescription{ "ReferenceExtraMember", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_Father\": {\"file\": 0, \"local\": 0, \"path\": 1}}}]}", "a reference has only \"file\" and \"local\", not \"path\"" },
        BadDescription{ "NullReferenceIntoExternal", "{\"externals\": [{\"path\": \"a\"}], \"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_Father\": {\"file\": 1, \"local\": 0}}}]}", "a null reference is {\"file\": 0, \"local\": 0}" },
        BadDescription{ "ArrayElementError", "{\"objects\": [{\"class\": \"Transform\", \"local\": 1, \"fields\": {\"m_Children\": [{\"file\": 0, \"local\": 0}, {\"file\": -1, \"local\": 3}]}}]}", "field \"m_Children[1]\": a reference's file is 0" },
        BadDescription{ "StoredNamesNotAnObject", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"storedNames\": [\"m_Name\"]}]}", "object 1 (GameObject): \"storedNames\" is an object of current and stored field names, not an array" },
        BadDescription{ "StoredNameEmpty", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"storedNames\": {\"m_Name\": \"\"}}]}", "the stored name of \"m_Name\" in \"storedNames\" is a non-empty text" },
        BadDescription{ "StoredNamesWithoutTrees", "{\"typeTrees\": false, \"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"storedNames\": {\"m_Name\": \"name\"}}]}", "object 1 (GameObject): \"storedNames\" needs type trees" },
        BadDescription{ "ExternalReferredToAsTwoClasses", "{\"externals\": [{\"path\": \"a\"}], \"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Component\": [{\"component\": {\"file\": 1, \"local\": 5}}]}}, {\"class\": \"Transform\", \"local\": 2, \"fields\": {\"m_GameObject\": {\"file\": 1, \"local\": 5}}}]}", "is referred to as both Component and GameObject" }),
    [](const ::testing::TestParamInfo<BadDescription>& info) { return std::string(info.param.name); });

// The header of a file that is fine except for the one change a case makes.
std::vector<uint8_t> PatchBigEndian32(std::vector<uint8_t> file, size_t offset, uint32_t value)
{
    // Writes the value most significant byte first at offset. The file is taken by value, so each
    // case patches its own copy; four bytes from offset must exist.
    file[offset] = uint8_t(value >> 24);
    file[offset + 1] = uint8_t(value >> 16);
    file[offset + 2] = uint8_t(value >> 8);
    file[offset + 3] = uint8_t(value);
    return file;
}

TEST(DataToolDump, RefusedFilesGiveTheParsersReason)
{
    const std::vector<uint8_t> file = BuildOrFail(kSceneDescription);
    std::vector<uint8_t> badByteOrder = file;
    // Byte 16 is the byte order flag, and 2 is neither of its valid values.
    badByteOrder[16] = 2;
    // kSceneDescription + 1 skips its opening brace, so the prefix supplies the brace together
    // with a targetPlatform member.
    std::vector<uint8_t> wrongPlatform = BuildOrFail(std::string("{\"targetPlatform\": 5,") + (kSceneDescription + 1));
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // The cases are: empty input, one byte short of the 20-byte header, offset 8 patched to
    // versions 1 and 18, the bad flag, the last byte cut off, offset 0 patched to the largest
    // 32-bit metadata size, and a file built for platform 5 while the dumper expects 9.
    const Case cases[] = {
        { std::vector<uint8_t>(), "shorter than the 20-byte header" },
        { std::vector<uint8_t>(file.begin(), file.begin() + 19), "shorter than the 20-byte header" },
        { PatchBigEndian32(file, 8, 1), "format version 1 is not valid" },
        { PatchBigEndian32(file, 8, 18), "format version 18 is newer than 17" },
        { badByteOrder, "the byte order flag is neither 0 nor 1" },
        { std::vector<uint8_t>(file.begin(), file.end() - 1), "file size" },
        { PatchBigEndian32(file, 0, 0xFFFFFFFFu), "the metadata size does not fit the file" },
        { wrongPlatform, "built for target platform 5, not 9" },
    };
    for (const Case& bad : cases)
    {
        DataToolMessages messages;
        std::string text;
        // Each refusal must give no text and exactly one error that contains the expected phrase.
        EXPECT_FALSE(DumpSerializedData(bad.bytes.data(), bad.bytes.size(), text, messages));
        EXPECT_TRUE(text.empty());
        ASSERT_EQ(1u, messages.errors.size());
        EXPECT_NE(std::string::npos, messages.errors[0].find(bad.error)) << messages.errors[0];
    }
}

// The file with one object entry changed, written again with the engine's writer.
std::vector<uint8_t> RewriteObject(const std::vector<uint8_t>& file, size_t objectIndex, int32_t sizeChange, size_t patchOffset, uint32_t patchValue)
{
    // The header and metadata are parsed with EXPECT rather than ASSERT, so the helper always
    // returns a vector. The caller must pass an objectIndex within the object list.
    SerializedFileHeader header;
    SerializedFileRefusal why;
    EXPECT_EQ(kSerializedFileOk, ReadSerializedFileHeader(file.data(), file.size(), 0, file.size(), header, why));
    SerializedFileMetadata metadata;
    EXPECT_EQ(kSerializedFileOk, ParseSerializedFileMetadata(header, file.data() + header.GetMetadataBlockStart(), header.metadataSize, 0, metadata, why));
    std::vector<uint8_t> data(file.begin() + header.dataOffset, file.end());
    SerializedFileObjectEntry& entry = metadata.objects[objectIndex];
    // Copies four bytes, in the machine's byte order, to the object's start plus patchOffset
    // within the copied data section. Object starts are relative to that section.
    std::memcpy(&data[entry.byteStart + patchOffset], &patchValue, 4);
    // The entry's size changes by sizeChange while the data keeps its length; for example, -1
    // makes the entry claim one byte fewer than is stored.
    entry.byteSize = uint32_t(int64_t(entry.byteSize) + sizeChange);
    dynamic_array<uint8_t> rewritten(kMemSerialization);
    // The engine's writer lays out header and metadata again for the same format version.
    EXPECT_TRUE(WriteSerializedFile(metadata, header.formatVersion, data.data(), data.size(), rewritten));
    return ToVector(rewritten);
}

TEST(DataToolDump, ObjectsWhoseTreeClaimsMoreThanTheirBytesAreTruncated)
{
    const std::vector<uint8_t> file = BuildOrFail(kSceneDescription);
    // Object 1 (GameObject) starts with its component count; object 2
    // (Transform) loses its last byte.
    const std::vector<uint8_t> hugeCount = RewriteObject(file, 0, 0, 0, 0x7FFFFFFFu);
    // Object 1's entry claims one byte fewer than its data, and the value 1 is written over its
    // first four bytes.
    const std::vector<uint8_t> shortObject = RewriteObject(file, 1, -1, 0, 1);
    for (const std::vector<uint8_t>* bad : { &hugeCount, &shortObject })
    {
        DataToolMessages messages;
        std::string text;
        // The dump is refused yet still produces text: all four objects, with a single error
        // message.
        EXPECT_FALSE(DumpSerializedData(bad->data(), bad->size(), text, messages));
        ASSERT_EQ(1u, messages.errors.size());
        EXPECT_NE(std::string::npos, messages.errors[0].find("truncated object")) << messages.errors[0];
        // The other objects are still shown, and the broken one is marked.
        rapidjson::Document dumped;
        ParseJson(text, dumped);
        ASSERT_EQ(4u, dumped["objects"].Size());
        int marked = 0;
        for (rapidjson::SizeType i = 0; i < 4; i++)
            marked += dumped["objects"][i].HasMember("error") ? 1 : 0;
        EXPECT_EQ(1, marked);
        // Such a dump is not a description that builds.
        DataToolMessages rebuild;
        // Rebuilding a dump that carries an "error" member must give no bytes.
        EXPECT_TRUE(Build(text, rebuild).empty());
    }
}

TEST(DataToolDump, EveryOneByteCorruptionDumpsOrIsRefusedWithoutReadingOutside)
{
    // Small enough to try every byte; run under the sanitizers this shows
    // that no corruption reads outside the file.
    const std::vector<uint8_t> file = BuildOrFail(R"({"externals": [{"path": "x"}], "objects": [
        {"class": "GameObject", "local": 1, "fields": {"m_Name": "n", "m_Component": [{"component": {"file": 0, "local": 2}}]}},
        {"class": "Transform", "local": 2, "fields": {"m_Father": {"file": 1, "local": 3}}}]})");
    ASSERT_FALSE(file.empty());
    // Every position gets three values, 0x00, 0x7F and 0xFF, so there are three dumps per byte.
    // Where a value equals the original byte, that copy is the unchanged file.
    for (size_t position = 0; position < file.size(); position++)
    {
        for (uint8_t value : { uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF) })
        {
            std::vector<uint8_t> bad = file;
            bad[position] = value;
            DataToolMessages messages;
            std::string text;
            // A refusal must come with an error. A successful dump is also allowed, so the test
            // does not require each corruption to be detected.
            if (!DumpSerializedData(bad.data(), bad.size(), text, messages))
            {
                EXPECT_FALSE(messages.errors.empty()) << position;
            }
            // Any text produced, on success or on refusal, must still parse as JSON.
            if (!text.empty())
            {
                rapidjson::Document dumped;
                dumped.Parse<rapidjson::kParseNanAndInfFlag>(text.c_str(), text.size());
                EXPECT_FALSE(dumped.HasParseError()) << position;
            }
        }
    }
}

// A credential stored in a file is never printed.
TEST(DataToolDump, LeavesOutTheBuildSettingsAuthenticationToken)
{
    const std::vector<uint8_t> file = BuildOrFail(R"({ "objects": [ { "class": "BuildSettings", "local": 11, "fields": {
        "m_Version": "2017.2.0f3", "m_AuthToken": "secret-token-4711" } } ] })");
    ASSERT_FALSE(file.empty());
    // std::end minus one drops the literal's terminating zero, so only the token's characters must
    // appear somewhere in the built bytes.
    EXPECT_NE(file.end(), std::search(file.begin(), file.end(), std::begin("secret-token-4711"), std::end("secret-token-4711") - 1))
        << "the token is stored in the file as its format needs";
    const std::string text = DumpOrFail(file);
    EXPECT_EQ(std::string::npos, text.find("secret-token-4711"));
    // Neither the value nor the member name may appear in the dump.
    EXPECT_EQ(std::string::npos, text.find("\"m_AuthToken\":")) << "the field is named in the type tree only";
    // The other BuildSettings fields still dump, and the exact text match relies on the dump's ":
    // " spacing.
    EXPECT_NE(std::string::npos, text.find("\"m_Version\": \"2017.2.0f3\""));
}

TEST(DataToolDump, ObjectsOfUnknownClassesWithoutTreesShowTheirSize)
{
    // A file without trees whose object names a class the engine does not have.
    SerializedFileMetadata metadata;
    // The metadata is made by hand instead of by the tool. It has one type entry with class ID
    // 99999, one 6-byte object that refers to type entry 0, and no trees, so the dumper has
    // nothing to read the bytes with.
    metadata.engineVersion = kSerializedFileEngineVersion;
    metadata.hasTypeTrees = false;
    SerializedFileTypeEntry type;
    type.classID = 99999;
    metadata.types.push_back(type);
    SerializedFileObjectEntry object;
    object.localIdentifier = 5;
    object.byteSize = 6;
    object.typeID = 0;
    metadata.objects.push_back(object);
    const uint8_t data[6] = { 1, 2, 3, 4, 5, 6 };
    dynamic_array<uint8_t> file(kMemSerialization);
    // The engine's writer lays the file out as version 17 around those six bytes.
    ASSERT_TRUE(WriteSerializedFile(metadata, 17, data, sizeof(data), file));

    DataToolMessages messages;
    std::string text;
    // Such a file is not refused. Its object shows a null class, the class ID and the byte size,
    // and no fields.
    EXPECT_TRUE(DumpSerializedData(file.data(), file.size(), text, messages));
    rapidjson::Document dumped;
    ParseJson(text, dumped);
    const rapidjson::Value& shown = dumped["objects"][0];
    EXPECT_TRUE(shown["class"].IsNull());
    EXPECT_EQ(99999, shown["classID"].GetInt());
    EXPECT_EQ(6, shown["byteSize"].GetInt());
    EXPECT_FALSE(shown.HasMember("fields"));
}

// ---------------------------------------------------------------------------
// Script components

// A script asset, a game object to refer to, and a script component whose
// fields are the game's StoredFieldsReport class's: an int, a string, a
// Vector3, a List<int> and a game object. Placeholders: SCRIPT (the
// component's m_Script) and FIELDS (more fields of the component).
const char* const kScriptDescription = R"({ TOP "objects": [
    { "class": "MonoScript", "local": 1, "fields": { "m_Name": "StoredFieldsReport",
        "m_ClassName": "StoredFieldsReport", "m_Namespace": "MiruxGame", "m_AssemblyName": "MiruxGame.dll" } },
    { "class": "GameObject", "local": 2, "fields": { "m_Name": "Holder", "m_IsActive": true,
        "m_Component": [ { "component": { "file": 0, "local": 3 } } ] } },
    { "class": "MonoBehaviour", "local": 3, "fields": { "m_GameObject": { "file": 0, "local": 2 }, "m_Enabled": 1,
        "m_Script": SCRIPT FIELDS } } ] })";

// Replaces the first occurrence of each placeholder in turn: TOP, then SCRIPT, then FIELDS. Text
// inserted earlier is searched too, so a value that contains a later placeholder word would be
// replaced in its place. TOP must be empty or end with a comma, and FIELDS must be empty or start
// with one.
std::string ScriptDescription(const std::string& top, const std::string& script, const std::string& fields)
{
    std::string text = kScriptDescription;
    for (const std::pair<const char*, std::string>& part : { std::make_pair("TOP", top), std::make_pair("SCRIPT", script), std::make_pair("FIELDS", fields) })
        text.replace(text.find(part.first), std::strlen(part.first), part.second);
    return text;
}

// The leading comma continues the member list after m_Script. target refers to the Holder game
// object, local 2.
const char* const kGivenScriptFields = R"(, "count": 42, "label": "stored \u00e9", "offset": { "x": 1.5, "y": -2, "z": 0.25 },
    "steps": [ 3, 1, 4, 1, 5 ], "target": { "file": 0, "local": 2 })";

// The script's fields are in the component's tree and bytes, as the script
// passes write them, with their own type entry and script reference; the
// dump shows them (through the stored tree, or the script's generated one
// when the file has none) and gives the same bytes again.
TEST(DataToolScripts, AScriptComponentIsBuiltAndDumpedWithItsScriptsFields)
{
    // Three layouts are tried: the default, one without type trees, and version 15 big-endian. The
    // script's fields must survive each of them.
    for (const char* top : { "", "\"typeTrees\": false,", "\"formatVersion\": 15, \"byteOrder\": \"big\"," })
    {
        SCOPED_TRACE(top);
        const std::string description = ScriptDescription(top, R"({ "file": 0, "local": 1 })", kGivenScriptFields);
        const std::vector<uint8_t> file = BuildOrFail(description);
        ASSERT_FALSE(file.empty());
        const std::string text = DumpOrFail(file);
        rapidjson::Document given;
        rapidjson::Document dumped;
        ParseJson(description, given);
        ParseJson(text, dumped);
        const rapidjson::Value* component = FindObject(dumped, 3);
        ASSERT_NE(nullptr, component);
        // Given objects are indexed by position here; entry 2 of the given list is the script
        // component, local 3.
        EXPECT_TRUE(GivenValuesMatch(given["objects"][2]["fields"], (*component)["fields"], "component"));

        // There must be exactly one script type, naming the script asset at file 0, local 1.
        ASSERT_EQ(1u, dumped["scriptTypes"].Size());
        EXPECT_EQ(0, dumped["scriptTypes"][0]["file"].GetInt());
        EXPECT_EQ(1, dumped["scriptTypes"][0]["local"].GetInt());
        // Type entries carry the index from format 17 (older ones store it per object).
        for (const rapidjson::Value& type : dumped["types"].GetArray())
        {
            // Only version 17 is checked. There, the entry for class 114 must point at script type
            // 0, and every other entry must hold -1.
            if (dumped["formatVersion"].GetInt() == 17)
            {
                EXPECT_EQ(type["classID"].GetInt() == 114 ? 0 : -1, type["scriptTypeIndex"].GetInt()) << type["classID"].GetInt();
            }
        }
        EXPECT_EQ(file, BuildOrFail(text));
    }
}

TEST(DataToolScripts, TheGeneratedTreeNamesTheScriptFieldsAfterTheComponentsOwn)
{
    rapidjson::Document dumped;
    // Built with FIELDS empty, so every script field takes the value the class gives it.
    ParseJson(DumpOrFail(BuildOrFail(ScriptDescription("", R"({ "file": 0, "local": 1 })", ""))), dumped);
    const rapidjson::Value* tree = nullptr;
    for (const rapidjson::Value& type : dumped["types"].GetArray())
    {
        if (type["classID"].GetInt() == 114)
            tree = &type["tree"];
    }
    ASSERT_NE(nullptr, tree);
    // The children of the root: [level, type, name, ...].
    std::vector<std::string> children;
    // Rows at level 1 are the root's direct children; each is joined as "type name" for the
    // comparison.
    for (const rapidjson::Value& node : tree->GetArray())
    {
        if (node[0].GetInt() == 1)
            children.push_back(std::string(node[1].GetString()) + " " + node[2].GetString());
    }
    // The component's own three fields come first, then m_Name, then the script's fields in the
    // order given in kGivenScriptFields. A script field's game object reference is typed
    // PPtr<$GameObject>.
    const std::vector<std::string> expected = { "PPtr<GameObject> m_GameObject", "UInt8 m_Enabled", "PPtr<MonoScript> m_Script",
        "string m_Name", "int count", "string label", "Vector3f offset", "vector steps", "PPtr<$GameObject> target" };
    EXPECT_EQ(expected, children);

    // Fields left out keep the values the class's constructor gives.
    const rapidjson::Value& fields = (*FindObject(dumped, 3))["fields"];
    EXPECT_EQ(-1, fields["count"].GetInt());
    EXPECT_STREQ("not stored", fields["label"].GetString());
    EXPECT_EQ(0u, fields["steps"].Size());
}

// A second table under the same fixture, for script errors. It covers a script asset in another
// file, an m_Script that names a non-script, a class missing from its assembly, an unknown script
// field, and a list element of the wrong type.
INSTANTIATE_TEST_SUITE_P(Scripts, DataToolBadDescriptionTest,
    ::testing::Values(
        BadDescription{ "ScriptInAnotherFile", R"({"externals": [{"path": "a"}], "objects": [{"class": "MonoBehaviour", "local": 1, "fields": {"m_Script": {"file": 1, "local": 5}}}]})",
            "object 1 (MonoBehaviour): its script lies in another file (file 1)" },
        BadDescription{ "ScriptIsNoScriptAsset", R"({"objects": [{"class": "GameObject", "local": 1}, {"class": "MonoBehaviour", "local": 2, "fields": {"m_Script": {"file": 0, "local": 1}}}]})",
            "object 2 (MonoBehaviour): \"m_Script\" names object 1, which is no script asset of this file" },
        BadDescription{ "UnknownScriptClass", R"({"objects": [{"class": "MonoScript", "local": 1, "fields": {"m_ClassName": "Missing", "m_Namespace": "MiruxGame", "m_AssemblyName": "MiruxGame.dll"}}]})",
            "object 1 (MonoScript): no script class \"MiruxGame.Missing\" in the assembly \"MiruxGame.dll\"" },
        BadDescription{ "UnknownScriptField", R"({"objects": [{"class": "MonoScript", "local": 1, "fields": {"m_ClassName": "StoredFieldsReport", "m_Namespace": "MiruxGame", "m_AssemblyName": "MiruxGame.dll"}}, {"class": "MonoBehaviour", "local": 2, "fields": {"m_Script": {"file": 0, "local": 1}, "cuont": 1}}]})",
            "object 2 (MonoBehaviour): field \"cuont\": no such field in MonoBehaviour" },
        BadDescription{ "WrongScriptFieldType", R"({"objects": [{"class": "MonoScript", "local": 1, "fields": {"m_ClassName": "StoredFieldsReport", "m_Namespace": "MiruxGame", "m_AssemblyName": "MiruxGame.dll"}}, {"class": "MonoBehaviour", "local": 2, "fields": {"m_Script": {"file": 0, "local": 1}, "steps": [1, "two"]}}]})",
            "field \"steps[1]\": expected an integer, found a string" }),
    [](const ::testing::TestParamInfo<BadDescription>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The executable

CommandRun RunToolExecutable(const std::string& arguments)
{
    // Only the executable's path is quoted here. The arguments reach the shell unchanged, so
    // callers quote paths themselves, as Write does.
    return RunCommandCapturingOutput(std::string("'") + MIRUX_DATA_TOOL_PATH + "' " + arguments);
}

// Each test gets a fresh folder made by mkdtemp, which is removed with all its contents
// afterwards.
class DataToolCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/mirux-data-tool-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
    }

    void TearDown() override
    {
        // Removal errors are ignored, so that cleanup can never fail a test.
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    // Writes text in binary mode under the temporary folder, overwriting any file of the same
    // name. It returns the path wrapped in single quotes, ready for a command line.
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = (m_Root / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return "'" + path + "'";
    }

    // The path without quotes, for filesystem checks and for matching messages.
    std::string PathOf(const char* name) { return (m_Root / name).string(); }

    fs::path m_Root;
};

TEST_F(DataToolCommandTest, BuildAndDumpExitCodes)
{
    const std::string scene = Write("scene.json", kSceneDescription);
    const std::string output = "'" + PathOf("scene.assets") + "'";
    // build takes the description and then the output path; it must exit with 0 and create the
    // file.
    CommandRun built = RunToolExecutable("build " + scene + " " + output);
    EXPECT_EQ(0, built.exitCode) << built.output;
    EXPECT_TRUE(fs::exists(PathOf("scene.assets")));

    CommandRun dumped = RunToolExecutable("dump " + output);
    EXPECT_EQ(0, dumped.exitCode);
    // The dump goes to the captured output, where the root's name must appear with the dump's
    // spacing.
    EXPECT_NE(std::string::npos, dumped.output.find("\"m_Name\": \"Root\""));

    // A bad description writes nothing and says why.
    const std::string bad = Write("bad.json", "{\"objects\": [{\"class\": \"GameObject\", \"local\": 1, \"fields\": {\"m_Nmae\": 1}}]}");
    // A refused build must exit with 1 and print the error after the tool name and the description
    // path. No output file may be left behind.
    CommandRun refused = RunToolExecutable("build " + bad + " '" + PathOf("bad.assets") + "'");
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.output.find("mirux-data: " + PathOf("bad.json") + ": object 1 (GameObject): field \"m_Nmae\""))
        << refused.output;
    EXPECT_FALSE(fs::exists(PathOf("bad.assets")));

    // Bytes that are not a serialized file must be refused with exit code 1.
    CommandRun notAFile = RunToolExecutable("dump " + Write("junk.bin", "not a serialized file at all"));
    EXPECT_EQ(1, notAFile.exitCode);
    EXPECT_NE(std::string::npos, notAFile.output.find("not a readable serialized file")) << notAFile.output;

    // Expected exit codes: 1 for a missing file, 2 for no command or too few arguments, and 0 for
    // --help.
    EXPECT_EQ(1, RunToolExecutable("dump '" + PathOf("missing") + "'").exitCode);
    EXPECT_EQ(2, RunToolExecutable("").exitCode);
    EXPECT_EQ(2, RunToolExecutable("build only-one-argument").exitCode);
    EXPECT_EQ(0, RunToolExecutable("--help").exitCode);
}

// The script runtime starts on the Managed folder beside the output unless
// "--managed" names another; a folder without the engine's assemblies fails
// the build with the reason and writes nothing.
TEST_F(DataToolCommandTest, ScriptComponentsUseTheManagedFolderBesideTheOutputOrTheOneNamed)
{
    // The temporary folder holds no Managed folder, so the first build must fail, naming that
    // path, and leave level0 unwritten.
    const std::string description = Write("script.json", ScriptDescription("", R"({ "file": 0, "local": 1 })", kGivenScriptFields));
    const std::string output = "'" + PathOf("level0") + "'";
    CommandRun noAssemblies = RunToolExecutable("build " + description + " " + output);
    EXPECT_EQ(1, noAssemblies.exitCode);
    EXPECT_NE(std::string::npos, noAssemblies.output.find("script assets and components need the script runtime: the folder " + PathOf("Managed")))
        << noAssemblies.output;
    EXPECT_FALSE(fs::exists(PathOf("level0")));

    // --managed comes before the command word. The dump needs it as well: the script fields, such
    // as count, must appear in the dump.
    CommandRun built = RunToolExecutable(std::string("--managed '") + MIRUX_MANAGED_DIR + "' build " + description + " " + output);
    EXPECT_EQ(0, built.exitCode) << built.output;
    CommandRun dumped = RunToolExecutable(std::string("--managed '") + MIRUX_MANAGED_DIR + "' dump " + output);
    EXPECT_EQ(0, dumped.exitCode) << dumped.output;
    EXPECT_NE(std::string::npos, dumped.output.find("\"count\": 42")) << dumped.output;
}

// Files whose layout the parser reads but that the engine's reader refuses
// are as unreadable as any other: no dump, the engine's own error, exit 1.
TEST_F(DataToolCommandTest, DumpRefusesWhatTheEngineRefuses)
{
    // Completes a description whose opening, with the format version, is built per case; it holds
    // two plain game objects.
    const std::string twoObjects = R"(, "objects": [
        { "class": "GameObject", "local": 1, "fields": { "m_Name": "A" } },
        { "class": "GameObject", "local": 2, "fields": { "m_Name": "B" } } ] })";
    struct Case
    {
        const char* name;
        int version;
        // Edits the parsed metadata in a way that the tool's own parser still reads.
        void (*change)(SerializedFileMetadata& metadata);
        const char* error; // the file's path is appended when it ends with a space
    };
    const Case cases[] = {
        { "a script component's tree without m_Script", 10,
          [](SerializedFileMetadata& metadata) {
              // At version 10, type entry 0 and both objects become class 114, and the objects
              // also take 114 as their type ID. The GameObject bytes themselves are left
              // unchanged.
              metadata.types[0].classID = 114;
              for (SerializedFileObjectEntry& object : metadata.objects)
                  object.typeID = uint32_t(object.classID = 114);
          },
          "Script extraction failure" },
        { "objects of one type entry stripped and not", 15,
          [](SerializedFileMetadata& metadata) { metadata.objects[1].isStripped = 1; },
          "Invalid serialized file. File: " },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> built = BuildOrFail("{ \"formatVersion\": " + std::to_string(c.version) + twoObjects);
        SerializedFileHeader header;
        SerializedFileRefusal why;
        ASSERT_EQ(kSerializedFileOk, ReadSerializedFileHeader(built.data(), built.size(), 0, built.size(), header, why));
        SerializedFileMetadata metadata;
        ASSERT_EQ(kSerializedFileOk, ParseSerializedFileMetadata(header, built.data() + header.GetMetadataBlockStart(), header.metadataSize, 0, metadata, why));
        c.change(metadata);
        // From version 9 on, the data is taken from the header's data offset onward; for older
        // versions the whole built file is handed over as data.
        const uint64_t dataStart = c.version >= 9 ? header.dataOffset : 0;
        dynamic_array<uint8_t> changed(kMemSerialization);
        ASSERT_TRUE(WriteSerializedFile(metadata, header.formatVersion, built.data() + dataStart, built.size() - dataStart, changed));
        // The layout alone reads fine.
        DumpOrFail(ToVector(changed));

        const std::string path = PathOf("refused.assets");
        // The changed bytes are written to a file for the executable; the in-process dump just
        // above must already have succeeded on them.
        Write("refused.assets", std::string(changed.begin(), changed.end()));
        const CommandRun dumped = RunToolExecutable("dump '" + path + "'");
        EXPECT_EQ(1, dumped.exitCode) << dumped.output;
        std::string error = c.error;
        // An error ending in a space is completed with the quoted file path, giving for example
        // Invalid serialized file. File: followed by the quoted path.
        if (error.back() == ' ')
            error += "\"" + path + "\"";
        // The full line must appear: tool name, path, the engine's error and a newline. The error
        // text must occur only once, and no "objects" member may be printed.
        const std::string line = "mirux-data: " + path + ": " + error + "\n";
        EXPECT_NE(std::string::npos, dumped.output.find(line)) << dumped.output;
        EXPECT_EQ(dumped.output.find(error), dumped.output.rfind(error)) << "said once: " << dumped.output;
        EXPECT_EQ(std::string::npos, dumped.output.find("\"objects\"")) << dumped.output;
    }
}

// The player loads its settings through the engine's file reader, which
// reads little-endian objects whose stored tree is the class's own, or that
// have no stored tree, with the stream reader.
TEST_F(DataToolCommandTest, ThePlayerLoadsTheBakedMultithreadedRenderingFlag)
{
    // The async read manager is created before the persistent manager and destroyed after it.
    CreateAsyncReadManager();
    InitPersistentManager();
    for (const char* typeTrees : { "true", "false" })
    {
        SCOPED_TRACE(typeTrees);
        // Output files are named after the typeTrees value, so the two loads use different paths.
        const std::string path = PathOf(typeTrees);
        const std::string description = std::string(R"({ "typeTrees": )") + typeTrees
            + R"(, "objects": [ { "class": "PlayerSettings", "local": 1, "mobileMTRenderingBaked": true } ] })";
        CommandRun built = RunToolExecutable("build " + Write("description.json", description) + " '" + path + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;

        PersistentManager& manager = GetPersistentManager();
        // Loading returns 0 on success. The settings are then found through the instance ID
        // registered for this path and local identifier 1.
        ASSERT_EQ(0, manager.LoadFileCompletelyAndIntegrate(core::string(path.c_str())));
        PlayerSettings* settings = dynamic_cast<PlayerSettings*>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndLocalID(core::string(path.c_str()), 1)).Dereference());
        ASSERT_NE(nullptr, settings);
        EXPECT_TRUE(settings->GetMobileMTRenderingBaked());
        EXPECT_TRUE(settings->m_MTRendering);
        DestroySingleObject(settings);
    }
    CleanupPersistentManager();
    DestroyAsyncReadManager();
}

// The engine loads what the tool built: a scene whose root transform hangs
// under a transform of a second file, which lists it back as its child.
TEST_F(DataToolCommandTest, TheEngineLoadsTheBuiltFilesAndResolvesEveryReference)
{
    const std::string scenePath = PathOf("level0");
    const std::string sharedPath = PathOf("sharedassets0.assets");
    // The scene lists the shared file as external 1 and gives its transform that file's local 20
    // as father. The shared file lists the scene in turn, so its transform can name the scene's
    // local 2 as a child.
    const std::string scene = std::string(R"({ "externals": [ { "path": ")") + sharedPath + R"(" } ], "objects": [
        { "class": "GameObject", "local": 1, "fields": { "m_Name": "Root", "m_IsActive": true,
            "m_Component": [ { "component": { "file": 0, "local": 2 } } ] } },
        { "class": "Transform", "local": 2, "fields": { "m_GameObject": { "file": 0, "local": 1 },
            "m_LocalPosition": { "x": 3, "y": 0, "z": 0 }, "m_Father": { "file": 1, "local": 20 } } } ] })";
    const std::string shared = std::string(R"({ "externals": [ { "path": ")") + scenePath + R"(" } ], "objects": [
        { "class": "GameObject", "local": 10, "fields": { "m_Name": "Shared", "m_IsActive": true,
            "m_Component": [ { "component": { "file": 0, "local": 20 } } ] } },
        { "class": "Transform", "local": 20, "fields": { "m_GameObject": { "file": 0, "local": 10 },
            "m_Children": [ { "file": 1, "local": 2 } ] } } ] })";
    // The executable builds both files; description.json is overwritten for each in turn.
    for (const auto& [description, output] : { std::make_pair(scene, scenePath), std::make_pair(shared, sharedPath) })
    {
        CommandRun built = RunToolExecutable("build " + Write("description.json", description) + " '" + output + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;
    }

    CreateAsyncReadManager();
    InitPersistentManager();
    PersistentManager& manager = GetPersistentManager();
    // Only the scene is loaded explicitly here.
    ASSERT_EQ(0, manager.LoadFileCompletelyAndIntegrate(core::string(scenePath.c_str())));
    PPtr<GameObject> root = PPtr<GameObject>::FromInstanceID(manager.GetInstanceIDFromPathAndLocalID(core::string(scenePath.c_str()), 1));
    ASSERT_NE(nullptr, root.Dereference());
    EXPECT_STREQ("Root", root->GetName());
    ASSERT_EQ(1, root->GetComponentCount());
    Transform* transform = dynamic_cast<Transform*>(root->GetComponentAtIndex(0));
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(root.Dereference(), transform->GetGameObjectPtr());

    // The father comes from the second file, loaded on first use.
    Transform* father = transform->GetParent();
    ASSERT_NE(nullptr, father);
    ASSERT_NE(nullptr, father->GetGameObjectPtr());
    EXPECT_STREQ("Shared", father->GetGameObjectPtr()->GetName());
    // The shared transform's child list must resolve to this very transform, so the cross-file
    // references hold in both directions.
    ASSERT_EQ(1u, father->GetChildCount());
    EXPECT_EQ(transform, father->GetChild(0));
    EXPECT_FLOAT_EQ(3.0f, transform->GetLocalPosition().x);

    // The shared game object is fetched before its transform is destroyed, because it is reached
    // through that transform. All four objects are destroyed before the managers are cleaned up.
    GameObject* sharedObject = father->GetGameObjectPtr();
    DestroySingleObject(transform);
    DestroySingleObject(root.Dereference());
    DestroySingleObject(father);
    DestroySingleObject(sharedObject);
    CleanupPersistentManager();
    DestroyAsyncReadManager();
}
}
