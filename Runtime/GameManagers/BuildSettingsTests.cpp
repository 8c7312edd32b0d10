/*
 * Tests BuildSettings reading and writing against hand-built little-endian byte streams, then its
 * scene lookups, version check and manager slot. A global environment registers the types once.
 * Each fixture test swaps in a quit function that records exit codes instead of ending the
 * process, reads streams made with BuildSettingsBytes through Read, and leaves every object it
 * made for TearDown to destroy. Round trips compare Write's bytes with the source, so a change to
 * field order, alignment or reserved bytes in the transfer shows up here. The exit test runs in a
 * child process so the default quit can really exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class BuildSettingsTestEnvironment : public ::testing::Environment
{
public:
    // Registers the non-object types, then the class chain from GameManager down to BuildSettings,
    // base before derived, and only then initializes all types; NewObject and GenerateTypeTree in
    // the tests need this done before any test runs.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        GameManager::RegisterClass(registry);
        GlobalGameManager::RegisterClass(registry);
        BuildSettings::RegisterClass(registry);
        registry.InitializeAllTypes();
    }
};

::testing::Environment* const s_BuildSettingsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new BuildSettingsTestEnvironment);

// Exit codes the recording quit function received; cleared in the fixture's SetUp and again per
// case in the version test, so each check sees only its own quits.
std::vector<int> s_BuildSettingsQuitCodes;

void BuildSettingsTestRecordQuit(int exitCode)
{
    s_BuildSettingsQuitCodes.push_back(exitCode);
}

// Builds the little-endian stream form field by field.
class BuildSettingsBytes
{
public:
    BuildSettingsBytes& U8(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    // Writes the least significant byte first: 0x11223344 becomes 44 33 22 11, the order the
    // stream reader expects.
    BuildSettingsBytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // Pads with zeros to a multiple of four counted from the start of the stream, where the reader
    // aligns after strings, arrays and the last flag.
    BuildSettingsBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // Length word, the raw characters with no terminator, then padding: "plugin" takes 4 + 6 = 10
    // bytes, padded to 12.
    BuildSettingsBytes& Str(const std::string& text)
    {
        U32(uint32_t(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    // Count word, then each string; the final Align adds nothing after a string, and an empty list
    // is just its zero count.
    BuildSettingsBytes& Strings(const std::vector<std::string>& texts)
    {
        U32(uint32_t(texts.size()));
        for (const std::string& text : texts)
            Str(text);
        return Align();
    }
    // Sixteen bytes counting up from fill, so Hash(0x60) runs from 0x60 to 0x6F; tests tell hashes
    // apart by their first or last byte.
    BuildSettingsBytes& Hash(uint8_t fill)
    {
        for (int i = 0; i < 16; ++i)
            m_Bytes.push_back(uint8_t(fill + i));
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// A whole stream: the given scenes and version, everything else fixed.
BuildSettingsBytes MakeBuildSettingsStream(const std::vector<std::string>& scenes, const std::string& version,
                                           const std::string& authToken = "token")
{
    // Field order: scenes, preloaded plugins, enabled VR devices (empty), build tags, then the
    // GUID as four words.
    BuildSettingsBytes bytes;
    bytes.Strings(scenes).Strings({"plugin"}).Strings({}).Strings({"tag-a", "tag-b"});
    bytes.U32(0x11111111).U32(0x22222222).U32(0x33333333).U32(0x44444444);
    // reserved x6, hasShadows, hasSoftShadows, hasLocalLightShadows, reserved,
    // enableDynamicBatching, isDebugBuild, usesOnMouseEvents, hasClusterRendering
    const uint8_t flags[14] = {7, 0, 0, 0, 0, 9, 1, 0, 1, 5, 0, 1, 0, 1};
    // One byte per flag with no padding between them; the 14 bytes are padded to 16 only after the
    // last one. The non-zero reserved bytes show they are kept through a round trip.
    for (uint8_t flag : flags)
        bytes.U8(flag);
    // Version and token are ordinary aligned strings.
    bytes.Align().Str(version).Str(authToken);
    // Empty runtimeClassHashes and scriptHashes counts, then graphics APIs as count 2 and values
    // 16 and 11; ClassHashesAreReorderedByTypeIdentity cuts off exactly these last 20 bytes.
    bytes.U32(0);
    bytes.U32(0);
    bytes.U32(2).U32(16).U32(11);
    return bytes;
}

class BuildSettingsTest : public ::testing::Test
{
protected:
    // Keeps the previous quit function for TearDown; without the recording one, reading an old
    // version would end the test process.
    void SetUp() override
    {
        s_BuildSettingsQuitCodes.clear();
        m_PreviousQuit = BuildSettings::SetQuitFunction(&BuildSettingsTestRecordQuit);
    }
    // Puts the quit function back, then destroys every object from Make, so tests hold references
    // they do not own.
    void TearDown() override
    {
        BuildSettings::SetQuitFunction(m_PreviousQuit);
        for (BuildSettings* settings : m_Made)
            DestroySingleObject(settings);
    }

    BuildSettings& Make()
    {
        m_Made.push_back(NewObject<BuildSettings>());
        return *m_Made.back();
    }

    // Reads a stream into a new object and wakes it as a load does.
    BuildSettings& Read(const std::vector<uint8_t>& source)
    {
        BuildSettings& settings = Make();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(source.data(), source.data() + source.size());
        MemoryCacheReader memory(bytes);
        StreamReader reader(kNoTransferInstructionFlags, settings.GetMemoryLabel());
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        // The version check runs inside VirtualTransfer itself, before AwakeFromLoad.
        settings.VirtualTransfer(reader);
        // Close gives the position reached; tests compare it with the source size to prove every
        // byte was consumed.
        m_ReadEnd = reader.GetCachedReader().Close();
        // The disk-load wake fills the level names, so GetLevelPathName answers only after it.
        settings.AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
        return settings;
    }

    BuildSettings& ReadScenes(const std::vector<std::string>& scenes)
    {
        return Read(MakeBuildSettingsStream(scenes, "2017.2.0f3").Bytes());
    }

    static std::vector<uint8_t> Write(BuildSettings& settings)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        settings.VirtualTransfer(writer);
        // Finish flushes the cached writer into bytes before they are copied out.
        writer.GetCachedWriter().Finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    BuildSettingsQuitFunction m_PreviousQuit = nullptr;
    std::vector<BuildSettings*> m_Made;
    uint64_t m_ReadEnd = 0;
};

TEST_F(BuildSettingsTest, StreamFormReadsEveryFieldAndWritesTheSameBytes)
{
    const std::vector<uint8_t> source = MakeBuildSettingsStream({"Assets/A.mirux", "Assets/B.mirux"}, "2017.2.0f3").Bytes();
    BuildSettings& settings = Read(source);

    EXPECT_EQ(source.size(), m_ReadEnd);
    ASSERT_EQ(2u, settings.GetSceneCount());
    EXPECT_EQ("Assets/B.mirux", settings.GetScenePathAt(1));
    ASSERT_EQ(1u, settings.GetPreloadedPlugins().size());
    EXPECT_EQ("plugin", settings.GetPreloadedPlugins()[0]);
    EXPECT_TRUE(settings.GetEnabledVRDevices().empty());
    ASSERT_EQ(2u, settings.GetBuildTags().size());
    EXPECT_EQ("tag-b", settings.GetBuildTags()[1]);
    EXPECT_EQ(0x11111111u, settings.GetBuildGUID().data[0]);
    EXPECT_EQ(0x44444444u, settings.GetBuildGUID().data[3]);
    // The named flags sit among the reserved bytes at fixed places.
    EXPECT_TRUE(settings.HasShadows());
    EXPECT_FALSE(settings.HasSoftShadows());
    EXPECT_TRUE(settings.HasLocalLightShadows());
    EXPECT_FALSE(settings.GetEnableDynamicBatching());
    EXPECT_TRUE(settings.IsDebugBuild());
    EXPECT_FALSE(settings.GetUsesOnMouseEvents());
    EXPECT_TRUE(settings.HasClusterRendering());
    EXPECT_EQ("2017.2.0f3", settings.GetVersion());
    ASSERT_EQ(2u, settings.GetGraphicsAPIs().size());
    EXPECT_EQ(16, settings.GetGraphicsAPIs()[0]);
    EXPECT_EQ(11, settings.GetGraphicsAPIs()[1]);
    // 2017.2.0f3 is new enough, so no quit was recorded.
    EXPECT_TRUE(s_BuildSettingsQuitCodes.empty());

    // Reserved bytes and the token travel unchanged.
    EXPECT_EQ(source, Write(settings));
}

TEST_F(BuildSettingsTest, DefaultsMatchAFreshManager)
{
    // Made with NewObject and never read, so the constructor's values remain: version 1.6.0, every
    // flag set except cluster rendering, no scenes.
    BuildSettings& settings = Make();
    EXPECT_EQ("1.6.0", settings.GetVersion());
    EXPECT_TRUE(settings.HasShadows() && settings.HasSoftShadows() && settings.HasLocalLightShadows());
    EXPECT_TRUE(settings.GetEnableDynamicBatching() && settings.IsDebugBuild() && settings.GetUsesOnMouseEvents());
    EXPECT_FALSE(settings.HasClusterRendering());
    EXPECT_EQ(0u, settings.GetSceneCount());
}

TEST_F(BuildSettingsTest, ClassHashesAreReorderedByTypeIdentity)
{
    // One unknown class number and one "no type" among them.
    BuildSettingsBytes bytes = MakeBuildSettingsStream({}, "2017.2.0f3");
    std::vector<uint8_t> stream = bytes.Bytes();
    // Replace the empty runtimeClassHashes count (three words from the end,
    // before scriptHashes and the graphics APIs) with four entries.
    const size_t tail = 4 + 4 + 12;
    // tail = 4 + 4 + 12 = 20: the runtimeClassHashes count, the scriptHashes count and the three
    // graphics API words; head keeps everything before them.
    std::vector<uint8_t> head(stream.begin(), stream.end() - tail);
    // Stored in descending type identity, so the read has to reorder them.
    std::vector<std::pair<const Type*, int32_t> > stored = {
        {nullptr, -1},
        {TypeOf<GameManager>(), 9},
        {TypeOf<BuildSettings>(), 141},
        {TypeRegistry::Get().GetTypeOrPlaceholder(98765), 98765},
    };
    // Descending by the pointers obtained here, the reverse of the ascending order the getter
    // promises, so an unsorted read would fail.
    std::sort(stored.begin(), stored.end(), [](const std::pair<const Type*, int32_t>& a, const std::pair<const Type*, int32_t>& b) {
        return std::less<const Type*>()(b.first, a.first);
    });
    BuildSettingsBytes entries;
    entries.U32(4);
    for (const std::pair<const Type*, int32_t>& entry : stored)
        entries.U32(uint32_t(entry.second)).Hash(entry.second == 141 ? 0x20 : 0x10);
    // One script hash pair, then a zero graphics API count replacing the cut words, so the new
    // stream also ends on a complete field.
    entries.U32(1).Hash(0x50).Hash(0x60);
    entries.U32(0);
    std::vector<uint8_t> source = head;
    source.insert(source.end(), entries.Bytes().begin(), entries.Bytes().end());

    BuildSettings& settings = Read(source);
    EXPECT_EQ(source.size(), m_ReadEnd);
    const std::vector<BuildSettings::RuntimeClassHash>& hashes = settings.GetRuntimeClassHashes();
    ASSERT_EQ(4u, hashes.size());
    // Strictly ascending by std::less on the type pointers, so no two entries share a type.
    for (size_t i = 1; i < hashes.size(); ++i)
        EXPECT_TRUE(std::less<const Type*>()(hashes[i - 1].first, hashes[i].first));
    std::vector<int32_t> classIDs;
    for (const BuildSettings::RuntimeClassHash& entry : hashes)
        classIDs.push_back(entry.first != nullptr ? entry.first->GetPersistentTypeID() : -1);
    EXPECT_NE(classIDs.end(), std::find(classIDs.begin(), classIDs.end(), -1));
    const BuildSettings::RuntimeClassHash* settingsEntry = nullptr;
    const BuildSettings::RuntimeClassHash* unknownEntry = nullptr;
    for (const BuildSettings::RuntimeClassHash& entry : hashes)
    {
        if (entry.first == TypeOf<BuildSettings>())
            settingsEntry = &entry;
        else if (entry.first != nullptr && entry.first->GetPersistentTypeID() == 98765)
            unknownEntry = &entry;
    }
    ASSERT_NE(nullptr, settingsEntry);
    EXPECT_EQ(0x20, settingsEntry->second.bytes[0]);
    ASSERT_NE(nullptr, unknownEntry);
    // The unregistered class number 98765 is kept as a placeholder type carrying that ID, not
    // dropped.
    EXPECT_STREQ("[UNREGISTERED]", unknownEntry->first->GetName());

    ASSERT_EQ(1u, settings.GetScriptHashes().size());
    EXPECT_EQ(0x50, settings.GetScriptHashes()[0].first.bytes[0]);
    // 0x6F is the last byte of Hash(0x60): 0x60 + 15.
    EXPECT_EQ(0x6F, settings.GetScriptHashes()[0].second.bytes[15]);
}

TEST_F(BuildSettingsTest, CorruptSceneCountReadsNothing)
{
    BuildSettingsBytes bytes;
    // A count of 0x7FFFFFFF with a single string behind it cannot be met; the read leaves the
    // scene list empty, and with no scenes index 0 has no level name.
    bytes.U32(0x7FFFFFFF).Str("Assets/A.mirux");
    BuildSettings& settings = Read(bytes.Bytes());
    EXPECT_EQ(0u, settings.GetSceneCount());
    EXPECT_EQ("", settings.GetLevelPathName(0));
}

TEST_F(BuildSettingsTest, StoredVersionOlderThanFiveEndsTheProcess)
{
    struct Case
    {
        const char* version;
        bool quits;
    };
    // Cases straddle 5.0.0a1: both 4.x versions quit, even with large minor and patch numbers,
    // while 5.0.0a1 itself, plain 5.0.0 and a year-style version do not.
    const Case cases[] = {
        {"4.7.2f1", true},
        {"4.99.99x", true},
        {"5.0.0a1", false},
        {"5.0.0", false},
        {"2017.2.0f3", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.version);
        // A new object and a fresh log capture per case, so one case's log or quit cannot satisfy
        // another's expectation.
        s_BuildSettingsQuitCodes.clear();
        LogCapture log;
        Read(MakeBuildSettingsStream({}, test.version).Bytes());
        bool logged = false;
        for (const LogCapture::Entry& entry : log.Entries())
            logged = logged || (entry.message == "Incompatible build settings." && entry.type == kLogTypeError);
        EXPECT_EQ(test.quits, logged);
        // Exactly one quit, with code 1, for each old version; none otherwise.
        EXPECT_EQ(test.quits ? std::vector<int>{1} : std::vector<int>{}, s_BuildSettingsQuitCodes);
    }
}

TEST_F(BuildSettingsTest, AuthTokenIsNeverLogged)
{
    LogCapture log;
    // The ASSERT requires reading this unparsable version to log something, so the search for the
    // token below checks real messages.
    Read(MakeBuildSettingsStream({}, "not a version", "s3cr3t-t0k3n").Bytes());
    ASSERT_FALSE(log.Entries().empty());
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(std::string::npos, entry.message.find("s3cr3t")) << entry.message;
}

TEST(BuildSettingsExitTest, DefaultQuitFunctionExitsWithCodeOne)
{
    // This plain TEST installs no recording quit, so the child process gets the default; the
    // closing std::exit(0) makes the child exit with 0 if the transfer did not quit, which fails
    // the expected code 1.
    EXPECT_EXIT(
        {
            BuildSettings* settings = NewObject<BuildSettings>();
            const std::vector<uint8_t> source = MakeBuildSettingsStream({}, "4.7.2f1").Bytes();
            dynamic_array<uint8_t> bytes(kMemSerialization);
            bytes.assign(source.data(), source.data() + source.size());
            MemoryCacheReader memory(bytes);
            StreamReader reader(kNoTransferInstructionFlags, kMemBaseObject);
            reader.GetCachedReader().Open(&memory, 0, bytes.size());
            settings->VirtualTransfer(reader);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(BuildSettingsTest, TypeTreeDescribesTheStreamLayout)
{
    BuildSettings& settings = Make();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("BuildSettings", root.Type());
    EXPECT_EQ(2, root.GetNode()->m_Version);

    struct Field
    {
        const char* name;
        const char* type;
    };
    // Null names are the reserved flags: only their type, size and align flag are checked.
    const Field fields[] = {
        {"scenes", "vector"}, {"preloadedPlugins", "vector"}, {"enabledVRDevices", "vector"}, {"buildTags", "vector"},
        {"buildGUID", "GUID"},
        {nullptr, "bool"}, {nullptr, "bool"}, {nullptr, "bool"}, {nullptr, "bool"}, {nullptr, "bool"}, {nullptr, "bool"},
        {"hasShadows", "bool"}, {"hasSoftShadows", "bool"}, {"hasLocalLightShadows", "bool"}, {nullptr, "bool"},
        {"enableDynamicBatching", "bool"}, {"isDebugBuild", "bool"}, {"usesOnMouseEvents", "bool"},
        {"hasClusterRendering", "bool"},
        {"m_Version", "string"}, {"m_AuthToken", "string"},
        {"runtimeClassHashes", "map"}, {"scriptHashes", "map"}, {"m_GraphicsAPIs", "vector"},
    };
    TypeTreeIterator child = root.FirstChild();
    for (const Field& field : fields)
    {
        ASSERT_FALSE(child.IsNull());
        if (field.name != nullptr)
        {
            EXPECT_STREQ(field.name, child.Name());
        }
        EXPECT_STREQ(field.type, child.Type()) << child.Name();
        // Only hasClusterRendering carries the align flag: the flags pack into consecutive bytes
        // and the padding follows the last.
        if (std::strcmp(child.Type(), "bool") == 0)
        {
            // One byte each; the stream aligns only after the last flag.
            EXPECT_EQ(1, child.GetNode()->m_ByteSize) << child.Name();
            const bool aligns = (child.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0;
            EXPECT_EQ(std::strcmp(child.Name(), "hasClusterRendering") == 0, aligns) << child.Name();
        }
        child = child.Next();
    }
    // Nothing follows m_GraphicsAPIs.
    EXPECT_TRUE(child.IsNull());

    EXPECT_STREQ("string", root.FindChildByPath("scenes.Array.data").Type());
    EXPECT_STREQ("unsigned int", root.FindChildByPath("buildGUID.data[3]").Type());
    const TypeTreeIterator first = root.FindChildByPath("runtimeClassHashes.Array.data.first");
    EXPECT_STREQ("Type*", first.Type());
    // The type pointer is stored as a 4-byte class number, not at a pointer's width.
    EXPECT_EQ(4, first.GetNode()->m_ByteSize);
    EXPECT_STREQ("Hash128", root.FindChildByPath("runtimeClassHashes.Array.data.second").Type());
    EXPECT_STREQ("Hash128", root.FindChildByPath("scriptHashes.Array.data.first").Type());
    EXPECT_STREQ("int", root.FindChildByPath("m_GraphicsAPIs.Array.data").Type());
}

TEST_F(BuildSettingsTest, CheckedReadAgainstItsOwnTreeMatchesTheStreamRead)
{
    const std::vector<uint8_t> source = MakeBuildSettingsStream({"Assets/A.mirux"}, "2017.2.0f3").Bytes();
    BuildSettings& original = Read(source);
    TypeTree tree(kMemTypeTree);
    // The tree comes from the object itself, so the checked reader walks the same fields as the
    // stream reader.
    GenerateTypeTree(original, tree, 0);

    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader memory(bytes);
    BuildSettings& copy = Make();
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kNoTransferInstructionFlags, copy.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    copy.VirtualTransfer(reader);
    reader.EndReadObject();
    copy.AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);

    // Equal bytes show the checked read kept everything, reserved bytes and token included.
    EXPECT_EQ(source, Write(copy));
    EXPECT_EQ("level0", copy.GetLevelPathName(0));
    EXPECT_TRUE(s_BuildSettingsQuitCodes.empty());

    // The checked read checks the version too.
    const std::vector<uint8_t> old = MakeBuildSettingsStream({"Assets/A.mirux"}, "4.7.2f1").Bytes();
    bytes.assign(old.data(), old.data() + old.size());
    MemoryCacheReader oldMemory(bytes);
    SafeTypeTreeReader oldReader;
    oldReader.BeginReadObject(kNoTransferInstructionFlags, copy.GetMemoryLabel(), tree.Root(), &oldMemory, 0, bytes.size());
    // Only VirtualTransfer runs, with no AwakeFromLoad, yet the quit is recorded: the checked read
    // performs the version check too.
    Make().VirtualTransfer(oldReader);
    oldReader.EndReadObject();
    EXPECT_EQ(std::vector<int>{1}, s_BuildSettingsQuitCodes);
}

TEST_F(BuildSettingsTest, LevelNamesFollowTheSceneList)
{
    BuildSettings& settings = ReadScenes({"Assets/A.mirux", "Assets/B.mirux", "Assets/C.mirux"});
    EXPECT_EQ("level0", settings.GetLevelPathName(0));
    EXPECT_EQ("level1", settings.GetLevelPathName(1));
    EXPECT_EQ("level2", settings.GetLevelPathName(2));
    // Indexes past the end or below zero give empty strings, for the level name and the scene path
    // alike.
    EXPECT_EQ("", settings.GetLevelPathName(3));
    EXPECT_EQ("", settings.GetLevelPathName(-1));
    EXPECT_EQ("", settings.GetScenePathAt(3));
    EXPECT_EQ("", settings.GetScenePathAt(-1));
}

TEST_F(BuildSettingsTest, SceneIndexByBaseNamePathOrSceneName)
{
    BuildSettings& settings = ReadScenes({"Assets/Menu.mirux", "Assets/Levels/Intro.mirux", "Assets/Other/Intro.mirux",
                                          "Assets/Other/Levels/Intro.mirux"});
    struct Case
    {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"intro", 1},                       // base name, first of two
        {"INTRO", 1},
        {"Intro.mirux", -1},                // base names carry no extension
        {"Levels/Intro", 1},                // scene name, not a suffix match
        {"levels/intro", 1},
        {"Other/Levels/Intro", 3},
        {"Assets/Levels/Intro.mirux", 1},   // whole path
        {"assets/other/intro.MIRUX", 2},
        {"Assets/Levels/Intro", -1},        // neither a whole path nor a scene name
        {"Other/Intro", 2},
        {"Missing/Intro", -1},
        {"Menu", 0},
        {"", -1},
    };
    // Scenes 1, 2 and 3 all have base name Intro, and "intro" finds the first. A name with the
    // extension matches only a whole path, one without only a base name or the SceneNameFromPath
    // form; both ignore case.
    for (const Case& test : cases)
        EXPECT_EQ(test.index, settings.GetSceneIndex(test.name)) << test.name;
}

TEST(BuildSettingsScenePathTest, PathFromNameAndNameFromPath)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    const Case toPath[] = {
        {"Levels/Intro", "Assets/Levels/Intro.mirux"},
        {"Assets/Intro.MIRUX", "Assets/Intro.MIRUX"},
        {"assets/Intro", "assets/Intro.mirux"},
        {"Intro", "Assets/Intro.mirux"},
        {"AssetsIntro", "Assets/AssetsIntro.mirux"},
    };
    // Only what is missing is added: "assets/Intro" keeps its lower-case prefix, while
    // "AssetsIntro" lacks the slash and gains "Assets/".
    for (const Case& test : toPath)
        EXPECT_EQ(test.expected, ScenePathFromName(test.input)) << test.input;

    const Case toName[] = {
        {"Assets/Levels/Intro.mirux", "Levels/Intro"},
        {"ASSETS/Intro.mirux", "Intro"},
        {"Other/Intro.mirux", "Other/Intro"},
        {"Assets/Levels.v2/Intro", "Levels.v2/Intro"},
        {"Intro", "Intro"},
    };
    // Only the final extension goes: the dot in "Levels.v2" stays, and a path outside Assets keeps
    // its first folder.
    for (const Case& test : toName)
        EXPECT_EQ(test.expected, SceneNameFromPath(test.input)) << test.input;
}

TEST_F(BuildSettingsTest, ManagerSlotTenIsTheBuildSettings)
{
    Object* previous = GetManagerFromContext(ManagerContext::kBuildSettings);
    // With slot 10 cleared, GetBuildSettings returns null.
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    EXPECT_EQ(nullptr, GetBuildSettings());
    BuildSettings& settings = Make();
    SetManagerInContext(ManagerContext::kBuildSettings, &settings);
    EXPECT_EQ(&settings, GetBuildSettings());
    // Restores the previous manager so later tests see the slot as before.
    SetManagerInContext(ManagerContext::kBuildSettings, previous);
}
}
