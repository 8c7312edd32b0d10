/*
 * Tests the player settings with gtest: the defaults, what Reset keeps, CheckConsistency clamping,
 * the rotation lookup, AwakeFromLoad pushing stack-trace kinds to the log, the former-name
 * registry and every transfer path. A global environment registers the types and the former names
 * once, before any test runs. The fixture owns every object made through Make and destroys them in
 * TearDown. Write, Read and SafeRead drive the stream writer, the stream reader and the safe
 * type-tree reader over an in-memory byte array. The byte-level tests index that array at the
 * fixed offset of m_MTRendering in a default layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class PlayerSettingsTestEnvironment : public ::testing::Environment
{
public:
    // Non-object types are registered before the classes that use them. InitializeClass must run
    // too, because the former-name test and the safe-read rename test look up the names it
    // registers.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        RegisterClassesForTests<GameManager, GlobalGameManager, PlayerSettings>();
        PlayerSettings::InitializeClass();
    }
};

::testing::Environment* const s_PlayerSettingsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new PlayerSettingsTestEnvironment);

// With empty strings and no logos: where m_MTRendering and the byte the
// stream reader takes as mobileMTRenderingBaked lie.
const size_t kPlayerSettingsMTRenderingOffset = 224;

class PlayerSettingsTest : public ::testing::Test
{
protected:
    // gtest runs TearDown even after an ASSERT aborts a test body, so every object made is
    // destroyed.
    void TearDown() override
    {
        for (PlayerSettings* settings : m_Made)
            DestroySingleObject(settings);
    }

    // The object is recorded before its reference is returned, so TearDown owns it however the
    // test ends.
    PlayerSettings& Make()
    {
        m_Made.push_back(NewObject<PlayerSettings>());
        return *m_Made.back();
    }

    // Returns exactly the bytes the stream writer produced. The byte tests index into this array
    // directly, and the read helpers consume it.
    static dynamic_array<uint8_t> Write(PlayerSettings& settings)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        settings.VirtualTransfer(writer);
        writer.GetCachedWriter().Finish();
        return bytes;
    }

    // m_ReadEnd keeps the reader's position at Close. Tests compare it with bytes.size() to show
    // the read consumed exactly what was written.
    PlayerSettings& Read(dynamic_array<uint8_t>& bytes)
    {
        PlayerSettings& settings = Make();
        MemoryCacheReader memory(bytes);
        StreamReader reader(kNoTransferInstructionFlags, settings.GetMemoryLabel());
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        settings.VirtualTransfer(reader);
        m_ReadEnd = reader.GetCachedReader().Close();
        return settings;
    }

    // The given tree decides which names and version the reader sees. Tests edit a generated tree
    // before calling this to stand for older stored data.
    PlayerSettings& SafeRead(const TypeTree& tree, dynamic_array<uint8_t>& bytes)
    {
        PlayerSettings& settings = Make();
        MemoryCacheReader memory(bytes);
        SafeTypeTreeReader reader;
        reader.BeginReadObject(kNoTransferInstructionFlags, settings.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
        settings.VirtualTransfer(reader);
        reader.EndReadObject();
        return settings;
    }

    // Searches only the root's direct children. On a miss it records a failure and returns node 0
    // (the root), so the caller still gets a valid reference.
    static TypeTreeNode& ChildNamed(TypeTree& tree, const char* name)
    {
        TypeTreeIterator child = tree.Root().FirstChild();
        while (!child.IsNull() && std::strcmp(child.Name(), name) != 0)
            child = child.Next();
        EXPECT_FALSE(child.IsNull()) << name;
        return tree.Nodes()[child.IsNull() ? 0 : child.GetNodeIndex()];
    }

    // Only the node's name offset changes. The bytes the tree describes stay the same, so the tree
    // no longer matches the object's own field names.
    static void RenameChild(TypeTree& tree, const char* name, const char* newName)
    {
        const uint32_t offset = tree.InternString(newName);
        ChildNamed(tree, name).m_NameStrOffset = offset;
    }

    std::vector<PlayerSettings*> m_Made;
    uint64_t m_ReadEnd = 0;
};

// Every value checked here comes from Reset, which the constructor runs.
TEST_F(PlayerSettingsTest, ANewObjectHoldsTheResetDefaults)
{
    PlayerSettings& settings = Make();
    EXPECT_EQ(4, settings.defaultScreenOrientation);
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(settings.GetAutoRotationAllowed(orientation));
    EXPECT_EQ(60, settings.accelerometerFrequency);
    EXPECT_STREQ("1.0", settings.bundleVersion.c_str());
    EXPECT_STREQ("public.app-category.games", settings.macAppStoreCategory.c_str());
    ASSERT_EQ(6u, settings.m_StackTraceTypes.size());
    for (int32_t entry : settings.m_StackTraceTypes)
        EXPECT_EQ(1, entry);
    ASSERT_EQ(1u, settings.m_ColorGamuts.size());
    EXPECT_EQ(0, settings.m_ColorGamuts[0]);
    EXPECT_EQ(2, settings.macFullscreenMode);
    EXPECT_FLOAT_EQ(2.1f, settings.androidMaxAspectRatio);
    EXPECT_TRUE(settings.m_MTRendering);
    EXPECT_FALSE(settings.GetMobileMTRenderingBaked());
    EXPECT_TRUE(settings.m_SupportedAspectRatios.ratio4x3 && settings.m_SupportedAspectRatios.others);

    const PlayerSettingsSplashScreen& splash = settings.GetSplashScreen();
    EXPECT_EQ(GetDefaultSplashScreenBackgroundColor(), splash.m_SplashScreenBackgroundColor);
    // The exact float comparison holds because both sides are the same correctly rounded division.
    EXPECT_EQ(35.0f / 255.0f, splash.m_SplashScreenBackgroundColor.r);
    EXPECT_TRUE(splash.GetShowSplashScreen());
    EXPECT_EQ(1, splash.m_SplashScreenAnimation);
    EXPECT_EQ(1.0f, splash.GetBackgroundLandscapeUvs().width);
    EXPECT_EQ(0.0f, splash.GetBackgroundPortraitUvs().x);

    EXPECT_EQ(0, settings.vrSettings.cardboard.depthFormat);
    EXPECT_FALSE(settings.vrSettings.cardboard.enableTransitionView);
    EXPECT_FALSE(settings.vrSettings.daydream.useProtectedVideoMemory);
    EXPECT_EQ(1, settings.vrSettings.hololens.depthFormat);
}

TEST_F(PlayerSettingsTest, ResetKeepsTheIdentityAndRestoresEverythingElse)
{
    PlayerSettings& settings = Make();
    settings.productGUID = MiruxGUID{{1, 2, 3, 4}};
    settings.companyName = "Company";
    settings.productName = "Product";
    settings.cloudProjectId = "cloud";
    settings.projectName = "project";
    settings.organizationId = "org";
    settings.bundleVersion = "7.2";
    settings.defaultScreenOrientation = 1;
    // After clear and two pushes, Reset keeps {0, 2} and pads with 1 to give {0, 2, 1, 1, 1, 1}.
    settings.m_StackTraceTypes.clear();
    settings.m_StackTraceTypes.push_back(0);
    settings.m_StackTraceTypes.push_back(2);
    // The default list is {0}, so after this push it is {0, 3}; Reset brings it back to the single
    // entry 0.
    settings.m_ColorGamuts.push_back(3);
    settings.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(8));
    settings.GetSplashScreen().m_SplashScreenLogos.resize(2);
    settings.GetSplashScreen().m_SplashScreenOverlayOpacity = 0.25f;

    settings.Reset();

    EXPECT_EQ(0, std::memcmp(MiruxGUID{{1, 2, 3, 4}}.data, settings.productGUID.data, sizeof(settings.productGUID.data)));
    EXPECT_STREQ("Company", settings.companyName.c_str());
    EXPECT_STREQ("Product", settings.productName.c_str());
    EXPECT_STREQ("cloud", settings.cloudProjectId.c_str());
    EXPECT_STREQ("project", settings.projectName.c_str());
    EXPECT_STREQ("org", settings.organizationId.c_str());
    EXPECT_STREQ("1.0", settings.bundleVersion.c_str());
    EXPECT_EQ(4, settings.defaultScreenOrientation);
    // Entries present are kept; the missing ones become 1.
    const std::vector<int32_t> traces(settings.m_StackTraceTypes.begin(), settings.m_StackTraceTypes.end());
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1, 1, 1, 1}), traces);
    ASSERT_EQ(1u, settings.m_ColorGamuts.size());
    EXPECT_EQ(0, settings.m_ColorGamuts[0]);
    EXPECT_TRUE(settings.preloadedAssets.empty());
    EXPECT_TRUE(settings.GetSplashScreen().m_SplashScreenLogos.empty());
    EXPECT_EQ(1.0f, settings.GetSplashScreen().m_SplashScreenOverlayOpacity);
}

TEST_F(PlayerSettingsTest, CheckConsistencyClampsWhatAFileMayHold)
{
    // Each case feeds an out-of-range or edge input and gives the value CheckConsistency should
    // leave.
    struct Case
    {
        int32_t colorSpace;
        uint32_t threshold;
        size_t traceCount;
        int32_t expectedColorSpace;
        uint32_t expectedThreshold;
    };
    // Traced: 5 becomes 1, -3 becomes 0, a threshold of 250 becomes 100 while 100 and 0 stay,
    // eight entries are cut to six, and three or zero entries are padded with 1 up to six.
    const Case cases[] = {
        {5, 250, 8, 1, 100},
        {-3, 100, 3, 0, 100},
        {1, 0, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        PlayerSettings& settings = Make();
        settings.m_ActiveColorSpace = c.colorSpace;
        settings.xboxOnePresentImmediateThreshold = c.threshold;
        settings.m_StackTraceTypes.clear();
        for (size_t i = 0; i < c.traceCount; ++i)
            settings.m_StackTraceTypes.push_back(int32_t(i % 3));
        settings.CheckConsistency();
        EXPECT_EQ(c.expectedColorSpace, settings.GetActiveColorSpace());
        EXPECT_EQ(c.expectedThreshold, settings.xboxOnePresentImmediateThreshold);
        ASSERT_EQ(6u, settings.m_StackTraceTypes.size());
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(i < c.traceCount ? int32_t(i % 3) : 1, settings.m_StackTraceTypes[i]) << "entry " << i;
    }
}

TEST_F(PlayerSettingsTest, AutoRotationFlagsByOrientationAndOutOfRangeIndices)
{
    PlayerSettings& settings = Make();
    bool* const flags[4] = {&settings.allowedAutorotateToPortrait, &settings.allowedAutorotateToPortraitUpsideDown,
        &settings.allowedAutorotateToLandscapeRight, &settings.allowedAutorotateToLandscapeLeft};
    // Each round clears exactly one flag, so a wrong index-to-flag mapping shows up as a mismatch
    // in that round.
    for (int cleared = 0; cleared < 4; ++cleared)
    {
        for (int i = 0; i < 4; ++i)
            *flags[i] = i != cleared;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i != cleared, settings.GetAutoRotationAllowed(i));
    }

    // Both the index just past the end and a negative one must give false and exactly one error
    // entry.
    for (int index : {4, -1})
    {
        LogCapture log;
        EXPECT_FALSE(settings.GetAutoRotationAllowed(index));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("orientation out of range", entries[0].message);
        EXPECT_EQ(kLogTypeError, entries[0].type);
    }
}

TEST_F(PlayerSettingsTest, AwakeFromLoadCopiesTheStackTraceSettingsToTheLog)
{
    // The stack-trace kinds are process-wide state. They are saved here and restored at the end so
    // other tests see them unchanged; no ASSERT stands between, so the restore is always reached.
    StackTraceKind previous[kLogTypeCount];
    for (int type = 0; type < kLogTypeCount; ++type)
        previous[type] = GetStackTraceKind(LogType(type));

    PlayerSettings& settings = Make();
    const int32_t wanted[6] = {0, 2, 1, 0, 2, 1};
    for (size_t i = 0; i < 6; ++i)
        settings.m_StackTraceTypes[i] = wanted[i];
    {
        LogCapture log;
        settings.AwakeFromLoad(kDefaultAwakeFromLoad);
        // Valid values must reach the log without any message being logged.
        EXPECT_TRUE(log.Entries().empty());
    }
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(wanted[type], int32_t(GetStackTraceKind(LogType(type)))) << "log type " << type;

    for (int type = 0; type < kLogTypeCount; ++type)
        SetStackTraceKind(LogType(type), previous[type]);
}

TEST_F(PlayerSettingsTest, OverlayOpacityNeverReadsBelowZero)
{
    // NaN and minus infinity fail the >= 0 test and read as 0. Values above 1 are passed through
    // unchanged.
    const struct { float stored; float expected; } cases[] = {
        {-0.5f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {0.0f, 0.0f},
        {0.3f, 0.3f},
        {1.5f, 1.5f},
    };
    PlayerSettingsSplashScreen splash;
    for (const auto& c : cases)
    {
        splash.m_SplashScreenOverlayOpacity = c.stored;
        EXPECT_EQ(c.expected, splash.GetOverlayOpacity()) << c.stored;
    }
}

TEST_F(PlayerSettingsTest, FormerFieldNamesAreRegisteredForTheClass)
{
    // Each row is {former name, current name}. The lookup goes by class name and current name.
    const char* const renames[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"preloadShaders", "keepLoadedShadersAlive"},
        {"Override IPod Music", "muteOtherAudioSources"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"},
    };
    RenamedFieldRegistry* registry = RenamedFieldRegistry::Get();
    ASSERT_NE(nullptr, registry);
    for (const auto& rename : renames)
        EXPECT_TRUE(RenamedFieldRegistry::Contains(registry->FindFormerNames("PlayerSettings", rename[1]), rename[0])) << rename[0];
}

TEST_F(PlayerSettingsTest, StreamRoundTripKeepsValuesAndNeverWritesTheBakedFlag)
{
    // The source sets many fields away from their defaults, including ones after the splash block
    // and the VR record, so a shifted field would show up as a wrong value.
    PlayerSettings& source = Make();
    source.productGUID = MiruxGUID{{0x11, 0x22, 0x33, 0x44}};
    source.companyName = "Maker";
    source.productName = "Puzzle";
    source.cursorHotspot = Vector2f(3.0f, 4.5f);
    source.defaultCursor = PPtr<Object>::FromInstanceID(6);
    source.GetSplashScreen().m_SplashScreenOverlayOpacity = 0.4f;
    source.GetSplashScreen().m_SplashScreenLogos.resize(1);
    source.GetSplashScreen().m_SplashScreenLogos[0].duration = 2.5f;
    source.m_ActiveColorSpace = 1;
    // The writer never stores this flag, so the read copy must come back false even though the
    // source holds true.
    source.mobileMTRenderingBaked = true;
    source.m_StackTraceTypes[5] = 0;
    source.iosAppInBackgroundBehavior = 2;
    source.macFullscreenMode = 3;
    source.xboxOnePresentImmediateThreshold = 77;
    source.m_SupportedAspectRatios.ratio16x10 = false;
    source.bundleVersion = "2.3.4";
    source.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(10));
    source.vrSettings.daydream.enableVideoLayer = true;
    source.vrSettings.hololens.depthFormat = 2;
    // This is pushed onto the default {0}, so two entries are expected, with 4 at index 1.
    source.m_ColorGamuts.push_back(4);
    source.androidMaxAspectRatio = 1.9f;
    source.organizationId = "org";
    source.disableOldInputManagerSupport = true;

    dynamic_array<uint8_t> bytes = Write(source);
    PlayerSettings& read = Read(bytes);

    // Equality here shows the reader stopped exactly at the end, with no field skipped or read
    // twice.
    EXPECT_EQ(bytes.size(), m_ReadEnd);
    EXPECT_FALSE(read.GetMobileMTRenderingBaked());
    EXPECT_EQ(0, std::memcmp(source.productGUID.data, read.productGUID.data, sizeof(read.productGUID.data)));
    EXPECT_STREQ("Maker", read.companyName.c_str());
    EXPECT_STREQ("Puzzle", read.productName.c_str());
    EXPECT_EQ(4.5f, read.cursorHotspot.y);
    EXPECT_EQ(6, read.defaultCursor.GetInstanceID());
    EXPECT_EQ(0.4f, read.GetSplashScreen().m_SplashScreenOverlayOpacity);
    ASSERT_EQ(1u, read.GetSplashScreen().m_SplashScreenLogos.size());
    EXPECT_EQ(2.5f, read.GetSplashScreen().m_SplashScreenLogos[0].duration);
    EXPECT_EQ(1, read.m_ActiveColorSpace);
    EXPECT_EQ(0, read.m_StackTraceTypes[5]);
    EXPECT_EQ(2, read.iosAppInBackgroundBehavior);
    EXPECT_EQ(3, read.macFullscreenMode);
    EXPECT_EQ(77u, read.xboxOnePresentImmediateThreshold);
    EXPECT_FALSE(read.m_SupportedAspectRatios.ratio16x10);
    EXPECT_TRUE(read.m_SupportedAspectRatios.ratio16x9);
    EXPECT_STREQ("2.3.4", read.bundleVersion.c_str());
    ASSERT_EQ(1u, read.preloadedAssets.size());
    EXPECT_EQ(10, read.preloadedAssets[0].GetInstanceID());
    EXPECT_TRUE(read.vrSettings.daydream.enableVideoLayer);
    EXPECT_EQ(2, read.vrSettings.hololens.depthFormat);
    ASSERT_EQ(2u, read.m_ColorGamuts.size());
    EXPECT_EQ(4, read.m_ColorGamuts[1]);
    EXPECT_EQ(1.9f, read.androidMaxAspectRatio);
    EXPECT_STREQ("org", read.organizationId.c_str());
    EXPECT_TRUE(read.disableOldInputManagerSupport);
}

TEST_F(PlayerSettingsTest, TheByteAfterMTRenderingIsTheBakedFlagForTheStreamReader)
{
    PlayerSettings& source = Make();
    source.mobileMTRenderingBaked = true;
    dynamic_array<uint8_t> bytes = Write(source);
    ASSERT_GT(bytes.size(), kPlayerSettingsMTRenderingOffset + 4);
    // m_MTRendering is stored as 1, and the byte after it is written as 0.
    EXPECT_EQ(1, bytes[kPlayerSettingsMTRenderingOffset]);
    EXPECT_EQ(0, bytes[kPlayerSettingsMTRenderingOffset + 1]);

    // Setting only that byte must make the stream reader report the flag. m_MTRendering and the
    // string read after it must be unaffected.
    bytes[kPlayerSettingsMTRenderingOffset + 1] = 1;
    PlayerSettings& read = Read(bytes);
    EXPECT_TRUE(read.GetMobileMTRenderingBaked());
    EXPECT_TRUE(read.m_MTRendering);
    // Nothing after it moved.
    EXPECT_EQ(bytes.size(), m_ReadEnd);
    EXPECT_STREQ("1.0", read.bundleVersion.c_str());
}

// Every pass, whether writing, generating a tree or remapping, turns a 0 here into 1, including on
// the source object itself.
TEST_F(PlayerSettingsTest, MacFullscreenModeZeroBecomesOneAfterEveryPass)
{
    {
        PlayerSettings& source = Make();
        source.macFullscreenMode = 0;
        dynamic_array<uint8_t> bytes = Write(source);
        EXPECT_EQ(1, source.macFullscreenMode);
        EXPECT_EQ(1, Read(bytes).macFullscreenMode);
    }
    {
        PlayerSettings& settings = Make();
        settings.macFullscreenMode = 0;
        TypeTree tree;
        GenerateTypeTree(settings, tree, kNoTransferInstructionFlags);
        EXPECT_EQ(1, settings.macFullscreenMode);
    }
    {
        PlayerSettings& settings = Make();
        settings.macFullscreenMode = 0;
        PPtrRemapper remapper(kNoTransferInstructionFlags, false);
        settings.VirtualTransfer(remapper);
        EXPECT_EQ(1, settings.macFullscreenMode);
    }
}

TEST_F(PlayerSettingsTest, ArraysAreCountedAndTheLogosTakeSixteenBytesEach)
{
    PlayerSettings& empty = Make();
    empty.m_StackTraceTypes.clear();
    const dynamic_array<uint8_t> emptyBytes = Write(empty);
    // Count 0 and nothing else where the six entries were.
    PlayerSettings& defaults = Make();
    // Clearing the six four-byte entries shrinks the stream by 24 bytes. The count is still
    // written, as 0, at offset + 4.
    EXPECT_EQ(Write(defaults).size(), emptyBytes.size() + 6 * 4);
    EXPECT_EQ(0u, StreamValueAt<uint32_t>(emptyBytes, kPlayerSettingsMTRenderingOffset + 4));

    dynamic_array<uint8_t> copy(emptyBytes);
    PlayerSettings& read = Read(copy);
    EXPECT_TRUE(read.m_StackTraceTypes.empty());
    // Reading an empty list is accepted as stored; CheckConsistency then pads it back to six
    // entries.
    read.CheckConsistency();
    EXPECT_EQ(6u, read.m_StackTraceTypes.size());

    PlayerSettings& withLogos = Make();
    withLogos.GetSplashScreen().m_SplashScreenLogos.resize(3);
    for (int i = 0; i < 3; ++i)
    {
        // Logo i gets instance ID 2(i+1) and duration i, so logo 2 is read back as ID 6 and
        // duration 2.0.
        withLogos.GetSplashScreen().m_SplashScreenLogos[i].logo = PPtr<Object>::FromInstanceID(2 * (i + 1));
        withLogos.GetSplashScreen().m_SplashScreenLogos[i].duration = float(i);
    }
    dynamic_array<uint8_t> logoBytes = Write(withLogos);
    EXPECT_EQ(Write(defaults).size() + 3 * 16, logoBytes.size());
    PlayerSettings& readLogos = Read(logoBytes);
    ASSERT_EQ(3u, readLogos.GetSplashScreen().m_SplashScreenLogos.size());
    EXPECT_EQ(6, readLogos.GetSplashScreen().m_SplashScreenLogos[2].logo.GetInstanceID());
    EXPECT_EQ(2.0f, readLogos.GetSplashScreen().m_SplashScreenLogos[2].duration);
}

TEST_F(PlayerSettingsTest, ACorruptCountIsRefusedWithoutACrash)
{
    PlayerSettings& source = Make();
    dynamic_array<uint8_t> bytes = Write(source);
    // The count of m_StackTraceTypes, just after the aligned m_MTRendering.
    SetStreamValueAt<uint32_t>(bytes, kPlayerSettingsMTRenderingOffset + 4, 0x7FFFFFF0u);
    LogCapture log;
    PlayerSettings& read = Read(bytes);
    EXPECT_FALSE(log.Entries().empty());
    EXPECT_LE(read.m_StackTraceTypes.size(), 6u);
}

TEST_F(PlayerSettingsTest, TheGeneratedTypeTreeHasTheRowsInOrder)
{
    // Stored names can differ from member names; for example, the two iOS recording flags are
    // stored with spaces.
    static const char* const kRows[] = {
        "productGUID", "AndroidProfiler", "AndroidFilterTouchesWhenObscured", "defaultScreenOrientation", "targetDevice",
        "useOnDemandResources", "accelerometerFrequency", "companyName", "productName", "defaultCursor", "cursorHotspot",
        "m_SplashScreenBackgroundColor", "m_ShowMiruxSplashScreen", "m_ShowMiruxSplashLogo", "m_SplashScreenOverlayOpacity",
        "m_SplashScreenAnimation", "m_SplashScreenLogoStyle", "m_SplashScreenDrawMode", "m_SplashScreenBackgroundAnimationZoom",
        "m_SplashScreenLogoAnimationZoom", "m_SplashScreenBackgroundLandscapeAspect", "m_SplashScreenBackgroundPortraitAspect",
        "m_SplashScreenBackgroundLandscapeUvs", "m_SplashScreenBackgroundPortraitUvs", "m_SplashScreenLogos",
        "m_SplashScreenBackgroundLandscape", "m_SplashScreenBackgroundPortrait", "m_VirtualRealitySplashScreen",
        "m_HolographicTrackingLossScreen", "defaultScreenWidth", "defaultScreenHeight", "defaultScreenWidthWeb",
        "defaultScreenHeightWeb", "m_StereoRenderingPath", "m_ActiveColorSpace", "m_MTRendering", "m_StackTraceTypes",
        "iosShowActivityIndicatorOnLoading", "androidShowActivityIndicatorOnLoading", "tizenShowActivityIndicatorOnLoading",
        "iosAppInBackgroundBehavior", "displayResolutionDialog", "iosAllowHTTPDownload", "allowedAutorotateToPortrait",
        "allowedAutorotateToPortraitUpsideDown", "allowedAutorotateToLandscapeRight", "allowedAutorotateToLandscapeLeft",
        "useOSAutorotation", "use32BitDisplayBuffer", "disableDepthAndStencilBuffers", "androidBlitType", "defaultIsFullScreen",
        "defaultIsNativeResolution", "macRetinaSupport", "runInBackground", "captureSingleScreen", "muteOtherAudioSources",
        "Prepare IOS For Recording", "Force IOS Speakers When Recording", "submitAnalytics", "usePlayerLog",
        "bakeCollisionMeshes", "forceSingleInstance", "resizableWindow", "m_ReservedBool", "macAppStoreCategory", "gpuSkinning",
        "graphicsJobs", "xboxPIXTextureCapture", "xboxEnableAvatar", "xboxEnableKinect", "xboxEnableKinectAutoTracking",
        "xboxEnableFitness", "visibleInBackground", "allowFullscreenSwitch", "graphicsJobMode", "macFullscreenMode",
        "d3d9FullscreenMode", "d3d11FullscreenMode", "xboxSpeechDB", "xboxEnableHeadOrientation", "xboxEnableGuest",
        "xboxEnablePIXSampling", "metalFramebufferOnly", "n3dsDisableStereoscopicView", "n3dsEnableSharedListOpt",
        "n3dsEnableVSync", "ignoreAlphaClear", "xboxOneResolution", "xboxOneMonoLoggingLevel", "xboxOneLoggingLevel",
        "xboxOneDisableEsram", "xboxOnePresentImmediateThreshold", "videoMemoryForVertexBuffers", "psp2PowerMode",
        "psp2AcquireBGM", "wiiUTVResolution", "wiiUGamePadMSAA", "wiiUSupportsNunchuk", "wiiUSupportsClassicController",
        "wiiUSupportsBalanceBoard", "wiiUSupportsMotionPlus", "wiiUSupportsProController", "wiiUAllowScreenCapture",
        "wiiUControllerCount", "m_SupportedAspectRatios", "bundleVersion", "preloadedAssets", "metroInputSource",
        "m_HolographicPauseOnTrackingLoss", "xboxOneDisableKinectGpuReservation", "xboxOneEnable7thCore", "vrSettings",
        "protectGraphicsMemory", "useHDRDisplay", "m_ColorGamuts", "targetPixelDensity", "resolutionScalingMode",
        "androidSupportedAspectRatio", "androidMaxAspectRatio", "cloudProjectId", "projectName", "organizationId",
        "cloudEnabled", "enableNativePlatformBackendsForNewInputSystem", "disableOldInputManagerSupport",
    };
    // Rows whose own node carries the align flag (strings and vectors carry it on "Array").
    static const char* const kAlignedRows[] = {
        "AndroidFilterTouchesWhenObscured", "useOnDemandResources", "accelerometerFrequency", "m_ShowMiruxSplashLogo",
        "m_SplashScreenDrawMode", "m_MTRendering", "androidBlitType", "m_ReservedBool", "allowFullscreenSwitch",
        "d3d11FullscreenMode", "xboxEnableHeadOrientation", "xboxEnableGuest", "xboxEnablePIXSampling", "ignoreAlphaClear",
        "xboxOneDisableEsram", "psp2AcquireBGM", "wiiUAllowScreenCapture", "xboxOneEnable7thCore", "vrSettings",
        "protectGraphicsMemory", "useHDRDisplay", "androidMaxAspectRatio",
    };
    PlayerSettings& settings = Make();
    TypeTree tree;
    GenerateTypeTree(settings, tree, kNoTransferInstructionFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("PlayerSettings", root.Type());
    EXPECT_EQ(13, root.GetNode()->m_Version);

    size_t count = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++count)
    {
        ASSERT_LT(count, sizeof(kRows) / sizeof(kRows[0]));
        EXPECT_STREQ(kRows[count], child.Name()) << "row " << count + 1;
        bool aligned = false;
        for (const char* name : kAlignedRows)
            aligned = aligned || std::strcmp(name, child.Name()) == 0;
        EXPECT_EQ(aligned, (child.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0) << child.Name();
    }
    // 126 rows: the splash fields appear inline in the root, not under a node of their own.
    EXPECT_EQ(126u, count);

    const TypeTreeNode& last = ChildNamed(tree, "disableOldInputManagerSupport");
    EXPECT_EQ(1, last.m_ByteSize);
    EXPECT_EQ(0u, last.m_MetaFlag & kAlignBytesFlag);
    EXPECT_NE(0u, ChildNamed(tree, "cursorHotspot").m_MetaFlag & 0x200000u);
    EXPECT_EQ(1, ChildNamed(tree, "m_ReservedBool").m_ByteSize);
    // The GUID is 16 bytes. The logo list is variable-sized, shown as byte size -1.
    EXPECT_EQ(16, ChildNamed(tree, "productGUID").m_ByteSize);
    EXPECT_EQ(-1, ChildNamed(tree, "m_SplashScreenLogos").m_ByteSize);
    EXPECT_STREQ("Rectf", root.FindChildByPath("m_SplashScreenBackgroundLandscapeUvs").Type());
    EXPECT_STREQ("PPtr<Texture2D>", root.FindChildByPath("defaultCursor").Type());
    EXPECT_STREQ("ColorRGBA", root.FindChildByPath("m_SplashScreenBackgroundColor").Type());

    const TypeTreeIterator stackArray = root.FindChildByPath("m_StackTraceTypes").FirstChild();
    EXPECT_STREQ("Array", stackArray.Name());
    EXPECT_NE(0u, stackArray.GetNode()->m_MetaFlag & kAlignBytesFlag);
    // Under the list's Array node, the first child is the size and the next is the element type.
    const TypeTreeIterator logo = root.FindChildByPath("m_SplashScreenLogos").FirstChild().FirstChild().Next();
    EXPECT_STREQ("SplashScreenLogo", logo.Type());
    EXPECT_STREQ("PPtr<Sprite>", logo.FirstChild().Type());
    EXPECT_NE(0u, logo.FirstChild().Next().GetNode()->m_MetaFlag & kAlignBytesFlag);

    // The VR record: names, types, sizes and alignment of its children.
    const TypeTreeIterator vr = root.FindChildByPath("vrSettings");
    EXPECT_STREQ("VRSettings", vr.Type());
    // Each device node in order, with the byte size and align flag the tree must carry.
    const struct { const char* name; const char* type; int32_t size; bool aligned; } kDevices[] = {
        {"none", "DeviceNone", 0, true}, {"cardboard", "Google", 5, false}, {"daydream", "Google", 7, true}, {"hololens", "HoloLens", 4, false},
    };
    TypeTreeIterator device = vr.FirstChild();
    for (const auto& expected : kDevices)
    {
        ASSERT_FALSE(device.IsNull());
        EXPECT_STREQ(expected.name, device.Name());
        EXPECT_STREQ(expected.type, device.Type());
        EXPECT_EQ(expected.size, device.GetNode()->m_ByteSize) << expected.name;
        EXPECT_EQ(expected.aligned, (device.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0) << expected.name;
        device = device.Next();
    }
    EXPECT_TRUE(device.IsNull());
    EXPECT_NE(0u, vr.FindChildByPath("cardboard.enableTransitionView").GetNode()->m_MetaFlag & kAlignBytesFlag);
    EXPECT_NE(0u, vr.FindChildByPath("hololens.depthFormat").GetNode()->m_MetaFlag & kAlignBytesFlag);
    // The stored child is "Others", capitalised, while the member is named others.
    EXPECT_NE(0u, root.FindChildByPath("m_SupportedAspectRatios.Others").GetNode()->m_MetaFlag & kAlignBytesFlag);
}

TEST_F(PlayerSettingsTest, SafeReadMatchesTheStreamReadOfItsOwnLayout)
{
    PlayerSettings& source = Make();
    source.companyName = "Maker";
    source.bundleVersion = "3.1";
    source.m_StereoRenderingPath = 2;
    source.GetSplashScreen().m_SplashScreenLogos.resize(2);
    source.GetSplashScreen().m_SplashScreenLogos[1].duration = 4.0f;
    source.vrSettings.cardboard.enableTransitionView = true;
    source.m_ColorGamuts.push_back(2);
    source.disableOldInputManagerSupport = true;
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    dynamic_array<uint8_t> bytes = Write(source);

    PlayerSettings& read = SafeRead(tree, bytes);
    EXPECT_STREQ("Maker", read.companyName.c_str());
    EXPECT_STREQ("3.1", read.bundleVersion.c_str());
    EXPECT_EQ(2, read.m_StereoRenderingPath);
    ASSERT_EQ(2u, read.GetSplashScreen().m_SplashScreenLogos.size());
    EXPECT_EQ(4.0f, read.GetSplashScreen().m_SplashScreenLogos[1].duration);
    EXPECT_TRUE(read.vrSettings.cardboard.enableTransitionView);
    ASSERT_EQ(2u, read.m_ColorGamuts.size());
    EXPECT_TRUE(read.disableOldInputManagerSupport);
    // The generated tree has no node for it, so the safe read leaves it.
    EXPECT_FALSE(read.GetMobileMTRenderingBaked());
}

TEST_F(PlayerSettingsTest, SafeReadFollowsFormerNamesAndKeepsMissingFields)
{
    PlayerSettings& source = Make();
    source.bundleVersion = "9.9";
    source.AndroidProfiler = true;
    source.m_ReservedBool = true;
    source.macFullscreenMode = 0;
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    // GenerateTypeTree has just turned 0 into 1, so the 0 is set again before writing to put a 0
    // in the bytes.
    source.macFullscreenMode = 0;
    dynamic_array<uint8_t> bytes = Write(source);

    // The former name must still reach bundleVersion through the registry filled by
    // InitializeClass.
    RenameChild(tree, "bundleVersion", "iPhoneBundleVersion");
    // A name with no former-name entry is skipped, so AndroidProfiler keeps the false set on the
    // reading object.
    RenameChild(tree, "AndroidProfiler", "m_NoLongerStored");
    // A stored "bool" of that name is what the safe read takes the flag from.
    RenameChild(tree, "m_ReservedBool", "mobileMTRenderingBaked");

    PlayerSettings& read = Make();
    read.AndroidProfiler = false;
    read.macFullscreenMode = 5;
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kNoTransferInstructionFlags, read.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    read.VirtualTransfer(reader);
    reader.EndReadObject();

    EXPECT_STREQ("9.9", read.bundleVersion.c_str());
    EXPECT_FALSE(read.AndroidProfiler);
    EXPECT_TRUE(read.GetMobileMTRenderingBaked());
    // The stored 0 overwrites the 5 set before reading, and the transfer then turns it into 1.
    EXPECT_EQ(1, read.macFullscreenMode);
}

TEST_F(PlayerSettingsTest, SafeReadReplacesTheOldDefaultColourOnlyInOldData)
{
    const ColorRGBAf other(0.1f, 0.2f, 0.3f, 1.0f);
    const struct { int16_t version; ColorRGBAf stored; ColorRGBAf expected; } cases[] = {
        {12, GetOldDefaultSplashScreenBackgroundColor(), GetDefaultSplashScreenBackgroundColor()},
        {11, GetOldDefaultSplashScreenBackgroundColor(), GetDefaultSplashScreenBackgroundColor()},
        {13, GetOldDefaultSplashScreenBackgroundColor(), GetOldDefaultSplashScreenBackgroundColor()},
        {12, other, other},
        // One step off in a single channel is not the old default.
        {12, ColorRGBAf(std::nextafter(34.0f / 255.0f, 1.0f), 44.0f / 255.0f, 54.0f / 255.0f, 1.0f),
             ColorRGBAf(std::nextafter(34.0f / 255.0f, 1.0f), 44.0f / 255.0f, 54.0f / 255.0f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        PlayerSettings& source = Make();
        source.GetSplashScreen().m_SplashScreenBackgroundColor = c.stored;
        TypeTree tree;
        GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
        // Node 0 is the root. Its version is what IsVersionSmallerOrEqual(12) sees during the safe
        // read.
        tree.Nodes()[0].m_Version = c.version;
        dynamic_array<uint8_t> bytes = Write(source);
        EXPECT_EQ(c.expected, SafeRead(tree, bytes).GetSplashScreen().m_SplashScreenBackgroundColor) << "version " << c.version;
    }
}

class PlayerSettingsRecordingFunctor : public GenerateIDFunctor
{
public:
    // Records each visited ID and returns it plus 1000, so a pass that writes back can be told
    // apart from one that does not.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        visited.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> visited;
};

TEST_F(PlayerSettingsTest, RemappingVisitsTheReferencesInStreamOrder)
{
    PlayerSettings& settings = Make();
    settings.defaultCursor = PPtr<Object>::FromInstanceID(2);
    PlayerSettingsSplashScreen& splash = settings.GetSplashScreen();
    splash.m_SplashScreenLogos.resize(2);
    splash.m_SplashScreenLogos[0].logo = PPtr<Object>::FromInstanceID(4);
    splash.m_SplashScreenLogos[1].logo = PPtr<Object>::FromInstanceID(6);
    splash.m_SplashScreenBackgroundLandscape = PPtr<Object>::FromInstanceID(8);
    splash.m_SplashScreenBackgroundPortrait = PPtr<Object>::FromInstanceID(10);
    splash.m_VirtualRealitySplashScreen = PPtr<Object>::FromInstanceID(12);
    settings.m_HolographicTrackingLossScreen = PPtr<Object>::FromInstanceID(14);
    settings.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(16));
    settings.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(18));

    // The pass without write-back runs first. Had it written back, the second pass would have
    // visited the shifted IDs 1002 to 1018.
    for (bool writeBack : {false, true})
    {
        PlayerSettingsRecordingFunctor functor;
        PPtrRemapper remapper(kNoTransferInstructionFlags, writeBack);
        remapper.SetFunctor(&functor);
        settings.VirtualTransfer(remapper);
        // Stream order: cursor, both logos, landscape and portrait backgrounds, VR splash,
        // tracking-loss screen, then the preloaded assets.
        EXPECT_EQ((std::vector<int32_t>{2, 4, 6, 8, 10, 12, 14, 16, 18}), functor.visited);
    }
    // Only the write-back pass changed the stored IDs, each by +1000.
    EXPECT_EQ(1002, settings.defaultCursor.GetInstanceID());
    EXPECT_EQ(1006, splash.m_SplashScreenLogos[1].logo.GetInstanceID());
    EXPECT_EQ(1010, splash.GetBackgroundPortrait());
    EXPECT_EQ(1018, settings.preloadedAssets[1].GetInstanceID());
}
}
