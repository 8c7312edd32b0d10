// A texture described in JSON, built into an asset file by the data tool,
// loaded through the persistent manager onto the GL ES device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// 4x4 RGBA32 with three levels (84 bytes), not readable, filter 5 and wrap -1 as stored.
const char kTextureAssetLevels[] =
    "000000ff111111ff222222ff333333ff444444ff555555ff666666ff777777ff888888ff999999ffaaaaaaffbbbbbbffccccccffddddddffeeeeeeffffffffff"
    "102030ff405060ff708090ffa0b0c0ff"
    "0a0b0cff";

// Turns the hex string into bytes, two characters per byte. The string holds 128 + 32 + 8
// characters, which gives 84 bytes: 64 for the 4x4 level, 16 for 2x2 and 4 for 1x1.
std::vector<uint8_t> TextureAssetBytes()
{
    std::vector<uint8_t> bytes;
    // The loop stops at the terminator and assumes the string has an even length.
    for (size_t i = 0; kTextureAssetLevels[i] != '\0'; i += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(kTextureAssetLevels + i, 2), nullptr, 16)));
    return bytes;
}

// Builds the JSON the data tool takes. imageData goes inline as the "image data" string.
// streamData is added after that string's closing quote, so it must be empty or begin with a
// comma. Filter 5 and wrap -1 are out of range on purpose; the first test expects them clamped.
std::string TextureAssetDescription(const char* imageData, const std::string& streamData)
{
    return std::string(R"({ "objects": [ { "class": "Texture2D", "local": 1, "fields": {
        "m_Name": "Checker", "m_Width": 4, "m_Height": 4, "m_CompleteImageSize": 84, "m_TextureFormat": 4, "m_MipCount": 3,
        "m_IsReadable": false, "m_ImageCount": 1, "m_TextureDimension": 2,
        "m_TextureSettings": { "m_FilterMode": 5, "m_Aniso": 1, "m_MipBias": 0, "m_WrapU": -1, "m_WrapV": -1, "m_WrapW": -1 },
        "image data": ")") + imageData + "\"" + streamData + " } } ] }";
}

// Reads the file on the loading thread, as scene and bundle loads do.
class TextureStreamLoad : public LoadOperation
{
public:
    // Only the path is given here; the ids of the loaded objects collect in m_InstanceIDs.
    explicit TextureStreamLoad(const core::string& path) : LoadOperation(kMemDefault), m_Path(path), m_InstanceIDs(kMemDefault) {}
    // Runs on the loading thread and holds the manager's lock for the whole file.
    // ObjectCreatedCallback is registered with this operation so that objects created during the
    // load report to it.
    void Perform() override
    {
        PersistentManager& manager = GetPersistentManager();
        LoadProgress progress;
        progress.AddCallback(ObjectCreatedCallback, this);
        manager.Lock();
        manager.LoadFileCompletely(m_Path, nullptr, m_InstanceIDs, -1, false, progress);
        manager.Unlock();
    }
    core::string m_Path;
    dynamic_array<int32_t> m_InstanceIDs;
};

// Each test gets its own folder and a GL ES device from the test shell. That device is installed
// as both the main and the underlying device, and the previous ones are put back afterwards.
class TextureAssetTest : public PersistentManagerFolderTest
{
protected:
    TextureAssetTest() : PersistentManagerFolderTest("mirux-texture-asset") {}

    // Returns early when the base setup failed, so no device is made. Texture state is set up only
    // after the device is installed, and a frame is begun before any upload can happen.
    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        m_PreviousDevice = GetGfxDevicePtr();
        m_PreviousUnderlying = GetUnderlyingGfxDevicePtr();
        SetGfxDevice(m_Device);
        SetUnderlyingGfxDevice(m_Device);
        Texture::InitializeTextureState();
        m_Device->BeginFrame();
    }
    // The private upload manager first finishes its reads and gives way to the process manager, so
    // nothing still reads the file or fills a request. Only then are the texture, surfaces and
    // targets destroyed. The frame ends before the texture state and devices are restored.
    void TearDown() override
    {
        if (m_Uploads != nullptr)
        {
            m_Uploads->WaitForReads();
            SetAsyncUploadManager(m_ProcessUploads);
            m_Uploads.reset();
        }
        if (m_Device != nullptr)
        {
            // Only the texture that OnlyTexture found is destroyed; an id of 0 or a stale id finds
            // no object.
            if (Object* object = Object::IDToPointer(m_TextureInstance))
            {
                object->MainThreadCleanup();
                DestroySingleObject(object);
            }
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            for (uint32_t id : m_Targets)
                m_Device->DeleteTexture(id);
            m_Device->EndFrame();
            Texture::CleanupTextureState();
            SetGfxDevice(m_PreviousDevice);
            SetUnderlyingGfxDevice(m_PreviousUnderlying);
            m_Shell.DestroyDevice();
        }
        PersistentManagerFolderTest::TearDown();
    }

    // Writes the description to texture.json and runs the data tool with each path in single
    // quotes. A nonzero exit stops the test and shows the tool's output.
    void Build(const std::string& description, const char* file)
    {
        const std::string json = (m_Root + "/texture.json").c_str();
        std::ofstream(json) << description;
        const CommandRun run = RunCommandCapturingOutput(std::string("'") + MIRUX_DATA_TOOL_PATH + "' build '" + json + "' '" + PathOf(file).c_str() + "'");
        ASSERT_EQ(0, run.exitCode) << run.output;
    }

    // Expects exactly one live Texture2D and records its instance id for TearDown. It returns null
    // when there is none or more than one.
    Texture2D* OnlyTexture()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(Texture2D::GetTypeStatic(), textures);
        EXPECT_EQ(1u, textures.size());
        if (textures.size() != 1)
            return nullptr;
        m_TextureInstance = textures[0]->GetInstanceID();
        return static_cast<Texture2D*>(textures[0]);
    }

    // The texture's level as the device holds it, copied into a target and read back.
    std::vector<uint8_t> DeviceLevel(uint32_t textureID, int level, int size)
    {
        // Makes a size x size target, copies the level into it and binds it as the render target
        // so that ReadbackImage reads the copy. Each target and surface is kept for TearDown to
        // free.
        const uint32_t target = m_Device->CreateTextureID();
        m_Targets.push_back(target);
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(target, size, size, 1, 1, kTexDim2D, 0, 0);
        m_Surfaces.push_back(surface);
        m_Device->CopyTextureElement(textureID, 0, level, target, 0, 0);
        RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
        setup.color[0] = surface;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        // Starts filled with 0xEE so that any byte the readback does not write shows up in the
        // comparison.
        std::vector<uint8_t> pixels(size_t(size * size * 4), 0xEE);
        ImageReference image(4, size, size, size * 4, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(&image, 0, 0, size, size, 0, 0));
        return pixels;
    }

    // The shell's device is made at 16x16.
    GfxDeviceGLESTestShell m_Shell { 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousUnderlying = nullptr;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<uint32_t> m_Targets;
    // Stays 0 until OnlyTexture runs.
    int32_t m_TextureInstance = 0;
    // Set only by the streaming test; m_ProcessUploads keeps the manager it replaced, for
    // TearDown.
    std::unique_ptr<AsyncUploadManager> m_Uploads;
    AsyncUploadManager* m_ProcessUploads = nullptr;
};
}

// A synchronous load. The awake step uploads the texture and drops the CPU copy, and the stored
// filter 5 and wrap -1 come back as 2 and 0.
TEST_F(TextureAssetTest, ABuiltTextureLoadsOntoTheDeviceWithItsLevelsAndClampedSettings)
{
    Build(TextureAssetDescription(kTextureAssetLevels, ""), "sharedassets9.assets");
    PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
    ASSERT_EQ(0, manager.LoadFileCompletelyAndIntegrate(PathOf("sharedassets9.assets")));
    Texture2D* found = OnlyTexture();
    ASSERT_NE(nullptr, found);
    Texture2D& texture = *found;

    EXPECT_TRUE(texture.IsUploaded());
    EXPECT_EQ(nullptr, texture.GetPixelData()) << "no CPU copy of an unreadable texture";
    EXPECT_EQ(2, texture.GetFilterMode());
    EXPECT_EQ(0, texture.GetWrapModeU());
    const std::vector<uint8_t> file = TextureAssetBytes();
    // The 84 file bytes split by level: 0-64 at 4x4, 64-80 at 2x2 and 80-84 at 1x1.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 64), DeviceLevel(texture.GetTextureID(), 0, 4));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 64, file.begin() + 80), DeviceLevel(texture.GetTextureID(), 1, 2));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 80, file.end()), DeviceLevel(texture.GetTextureID(), 2, 1));

    // Asks GL directly. Filter 2 on a mipmapped texture gives GL_LINEAR_MIPMAP_LINEAR, and wrap 0
    // gives GL_REPEAT.
    const TextureGLES* record = FindTextureGLES(texture.GetTextureID());
    ASSERT_NE(nullptr, record);
    const GLESEntryPointTable& gl = m_Device->GetDriver().gl;
    gl.glBindTexture(record->target, record->name);
    GLint minFilter = 0, wrapS = 0;
    gl.glGetTexParameteriv(record->target, GL_TEXTURE_MIN_FILTER, &minFilter);
    gl.glGetTexParameteriv(record->target, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, minFilter);
    EXPECT_EQ(GL_REPEAT, wrapS);
}

// The resource file has 16 bytes of 0x77 before the pixels. The stream record's offset of 16 must
// skip them, or level 0 would differ.
TEST_F(TextureAssetTest, StreamedPixelsUploadThroughTheLoadingThreadAndLeaveNoCopy)
{
    const std::vector<uint8_t> file = TextureAssetBytes();
    std::vector<uint8_t> resource(16 + file.size(), 0x77);
    std::memcpy(resource.data() + 16, file.data(), file.size());
    const std::string resourcePath = (m_Root + "/sharedassets9.resS").c_str();
    std::ofstream(resourcePath, std::ios::binary).write(reinterpret_cast<const char*>(resource.data()), std::streamsize(resource.size()));
    Build(TextureAssetDescription("", ", \"m_StreamData\": { \"offset\": 16, \"size\": 84, \"path\": \"" + resourcePath + "\" }"),
        "sharedassets9.assets");

    // A separate upload manager is used so that streamed reads happen here and TearDown can wait
    // for them.
    m_Uploads.reset(new AsyncUploadManager());
    m_ProcessUploads = GetAsyncUploadManager();
    SetAsyncUploadManager(m_Uploads.get());
    Texture::InitializeTextureState();   // the filler goes to the new manager

    PreloadManager preload;
    TextureStreamLoad* load = MIRUX_NEW(TextureStreamLoad, kMemDefault)(PathOf("sharedassets9.assets"));
    preload.Enqueue(load);
    // Pumps frames until the load is done, at most 5000 frames about 200 microseconds apart. Each
    // frame applies the upload settings and integrates the loaded objects.
    for (int frame = 0; frame < 5000 && !load->IsDone(); ++frame)
    {
        GetAsyncUploadSettingsAndApply();
        preload.IntegrateFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(load->IsDone());
    // The preload manager shuts down before the operation is released.
    preload.Shutdown();
    load->Release();

    Texture2D* texture = OnlyTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(nullptr, texture->GetPixelData());
    // The texture is found again through its device id.
    EXPECT_EQ(texture, Texture::FindTextureWithID(texture->GetTextureID()));
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 64), DeviceLevel(texture->GetTextureID(), 0, 4));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 80, file.end()), DeviceLevel(texture->GetTextureID(), 2, 1));
}

// The stream path points at no file, and this synchronous load makes no upload request. So the
// awake step logs the message and the texture ends with no pixels.
TEST_F(TextureAssetTest, AStreamedTextureLoadedWithoutAnUploadRequestSaysSo)
{
    Build(TextureAssetDescription("", ", \"m_StreamData\": { \"offset\": 0, \"size\": 84, \"path\": \"absent.resS\" }"), "sharedassets9.assets");
    LogCapture log;
    PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
    ASSERT_EQ(0, manager.LoadFileCompletelyAndIntegrate(PathOf("sharedassets9.assets")));
    Texture2D* texture = OnlyTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(log.HasMessageContaining("No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_EQ(nullptr, texture->GetPixelData());
}
