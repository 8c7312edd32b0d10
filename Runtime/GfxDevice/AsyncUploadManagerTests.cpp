/*
 * Tests the upload manager end to end against an OpenGL ES device from a test shell. Resource
 * bytes are written into a temporary folder and requests are filed against them. Passes are driven
 * through the device's AsyncResourceUpload, and each uploaded texture is read back through a
 * render-target copy to compare with the file bytes. The fixture installs its own manager as the
 * process manager, and creates the async file reader only when none exists; TearDown restores
 * both. Between passes the tests call WaitForReads, because data read during one pass is handled
 * by a later pass.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

namespace
{
// Requests and readback images both use the RGBA32 format, so uploaded bytes and read-back bytes
// compare one to one.
const int kTextureRGBA32 = 4;
const int kRenderTextureARGB32 = 0;
const uint32_t kMegabyte = 1048576;

// Byte i is seed + 13·i modulo 256; with seed 5 that gives 5, 18, 31, and so on. Since 13 is odd,
// the sequence only repeats every 256 bytes, so data read from the wrong offset within that span
// shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(seed + i * 13);
    return data;
}

// The preparation of the tests: the first region gets the data inverted,
// the second the data as read.
void InvertIntoExtraRegions(AsyncUploadRequest* request)
{
    // Writes dataSize bytes into each extra region, so both extraSizes must be at least dataSize,
    // as the prepared-upload test arranges.
    for (uint32_t i = 0; i < request->dataSize; ++i)
    {
        request->extraData[0][i] = uint8_t(~request->data[i]);
        request->extraData[1][i] = request->data[i];
    }
}

class AsyncUploadManagerTest : public TemporaryFolderTest
{
protected:
    AsyncUploadManagerTest() : TemporaryFolderTest("mirux-uploads") {}

    // m_OwnsReader records whether this fixture made the file reader, so TearDown destroys only a
    // reader it created. The device begins a frame before any pass runs. The process manager in
    // place before the test is saved so it can be reinstalled afterwards.
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_OwnsReader = true;
        }
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        m_Device->BeginFrame();
        m_Uploads.reset(new AsyncUploadManager());
        m_ProcessUploads = GetAsyncUploadManager();
        SetAsyncUploadManager(m_Uploads.get());
    }

    void TearDown() override
    {
        // The previous manager goes back into the process slot before ours is destroyed, so the
        // slot never points at a freed manager. Our manager is destroyed (waiting for its reads)
        // while the device and file reader still exist. Textures are deleted before the frame ends
        // and the device goes.
        SetAsyncUploadManager(m_ProcessUploads);
        m_Uploads.reset();
        if (m_Device != nullptr)
        {
            for (uint32_t id : m_Textures)
                m_Device->DeleteTexture(id);
            m_Device->EndFrame();
        }
        m_Shell.DestroyDevice();
        if (m_OwnsReader)
            DestroyAsyncReadManager();
        TemporaryFolderTest::TearDown();
    }

    std::string WriteResource(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Root + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        // A failed open is recorded as a test failure, but the path is still returned; a request
        // using it then ends as a failed read.
        EXPECT_NE(nullptr, file);
        if (file != nullptr)
        {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        return path;
    }

    uint32_t NewTexture()
    {
        const uint32_t id = m_Device->CreateTextureID();
        // Each id is recorded so TearDown deletes it, including the copies made by ReadTexture.
        m_Textures.push_back(id);
        return id;
    }

    // An RGBA32 texture of one level, its data at `offset` in the file.
    AsyncUploadRequest* Request(uint32_t textureID, const std::string& path, uint64_t offset, int width, int height, int dimension = kTexDim2D,
        int depth = 1)
    {
        AsyncUploadRequest* request = m_Uploads->AcquireRequest();
        request->textureID = textureID;
        request->path = path.c_str();
        request->offset = offset;
        request->width = width;
        request->height = height;
        request->depth = depth;
        // Image count: 6 for a cube, 6·depth for a cube array, 1 for 2D, and depth for everything
        // else. For example, a 4×4 cube array of depth 2 needs 4·4·4·12 = 768 bytes.
        const int images = dimension == kTexDimCube ? 6 : dimension == kTexDimCubeArray ? 6 * depth : dimension == kTexDim2D ? 1 : depth;
        request->dataSize = uint32_t(width * height * 4 * images);
        request->name = "Brick";
        request->format = kTextureRGBA32;
        // One mip, aniso 1 and wrap 1 on every axis. The format is set both here and in
        // request->format, because ReadAsyncUploadTextureDesc takes the format from the request
        // field, not from the packed word.
        const AsyncUploadTextureDesc desc = { kTextureRGBA32, 1, 1, dimension, 0, 0, 1, 1, 1 };
        request->packedDesc = PackAsyncUploadTextureWord(desc);
        return request;
    }

    AsyncUploadTicket File(AsyncUploadRequest* request) { return m_Uploads->FileRequest(*request); }

    void Pass(int timeSliceMilliseconds, int bufferSizeMegabytes = 4, uint32_t stopTextureID = 0)
    {
        // A stopTextureID of 0 means the pass never ends early on a texture.
        m_Device->AsyncResourceUpload(timeSliceMilliseconds, bufferSizeMegabytes, stopTextureID);
    }

    // Passes with a generous slice until the ticket completes.
    bool PassUntilComplete(const AsyncUploadTicket& ticket)
    {
        // Runs up to 200 rounds with a 1000 ms slice. WaitForReads after each pass lets a read
        // started in one pass be uploaded by the next. A result of false after 200 rounds means
        // the request never completed.
        for (int pass = 0; pass < 200 && !m_Uploads->IsUploadComplete(ticket); ++pass)
        {
            Pass(1000);
            m_Uploads->WaitForReads();
        }
        return m_Uploads->IsUploadComplete(ticket);
    }

    // A 2D texture's level 0 through a copy into a render target.
    std::vector<uint8_t> ReadTexture(uint32_t textureID, int width, int height)
    {
        const uint32_t copy = NewTexture();
        // The copy goes into a fresh render surface of the same size, which is then read back. The
        // pixels are pre-filled with 0xEE, so a readback that writes nothing cannot match by
        // chance.
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(copy, width, height, 1, 1, kTexDim2D, kRenderTextureARGB32, 0);
        m_Device->CopyTexture(textureID, copy);
        RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
        setup.color[0] = surface;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xEE);
        ImageReference image(kTextureRGBA32, width, height, width * 4, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(&image, 0, 0, width, height, 0, 0));
        // Empty render targets are set before the surface is destroyed, so the device is never
        // left targeting a freed surface.
        m_Device->SetRenderTargets(MakeEmptyRenderTargetSetup());
        m_Device->DestroyRenderSurface(surface);
        return pixels;
    }

    GfxDeviceGLESTestShell m_Shell { 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    std::unique_ptr<AsyncUploadManager> m_Uploads;
    AsyncUploadManager* m_ProcessUploads = nullptr;
    std::vector<uint32_t> m_Textures;
    bool m_OwnsReader = false;
};

TEST(AsyncUploadTextureDescTest, ThePackedWordKeepsEachFieldInItsBits)
{
    // With every field at its maximum, the mip count through wrap W fill 8+6+4+4+3+2+2+2 = 31
    // bits, so bit 31 stays clear and the format (7) leaves no trace in the word.
    const AsyncUploadTextureDesc full = { 7, 255, 63, 15, 15, 7, 3, 3, 3 };
    EXPECT_EQ(0x7FFFFFFFu, PackAsyncUploadTextureWord(full));

    // Mip count 9, aniso 4, a cube, usage 2, trilinear, clamp U, mirror V, repeat W.
    const AsyncUploadTextureDesc cube = { 4, 9, 4, kTexDimCube, 2, 2, 1, 2, 0 };
    const uint32_t word = PackAsyncUploadTextureWord(cube);
    // Fields start at bits 0, 8, 14, 18, 22, 25, 27 and 29. Wrap W is 0 here, so it adds nothing.
    EXPECT_EQ(9u | 4u << 8 | 4u << 14 | 2u << 18 | 2u << 22 | 1u << 25 | 2u << 27, word);

    AsyncUploadRequest request(kMemGfxDevice);
    request.format = 4;
    request.packedDesc = word;
    const AsyncUploadTextureDesc read = ReadAsyncUploadTextureDesc(request);
    EXPECT_EQ(0, std::memcmp(&cube, &read, sizeof(read)));
}

TEST_F(AsyncUploadManagerTest, AZeroSliceReadsButUploadsNothingAndTheNextSliceUploadsTheFileBytes)
{
    // A 100-byte header is followed by 8×4 RGBA32 pixels (128 bytes) at offset 100.
    const std::vector<uint8_t> bytes = Pattern(100 + 8 * 4 * 4, 5);
    const std::string path = WriteResource("textures.resS", bytes);
    const uint32_t texture = NewTexture();
    const AsyncUploadTicket ticket = File(Request(texture, path, 100, 8, 4));
    EXPECT_EQ(1u, m_Uploads->GetRequestsWaiting());
    EXPECT_FALSE(m_Uploads->IsUploadComplete(ticket));

    // The zero-slice pass starts the read (issued 1, waiting 0). After the wait, two more
    // zero-slice passes still upload nothing, so no GL texture record exists yet.
    Pass(0);
    EXPECT_EQ(1u, m_Uploads->GetRequestsIssued());
    EXPECT_EQ(0u, m_Uploads->GetRequestsWaiting());
    m_Uploads->WaitForReads();
    Pass(0);
    Pass(0);
    EXPECT_FALSE(m_Uploads->IsUploadComplete(ticket));
    EXPECT_EQ(nullptr, FindTextureGLES(texture));

    // The default 4 MB staging buffer is present while work is pending. Once the last upload
    // completes, the manager is idle: the buffer is freed and the counters reset to 0.
    EXPECT_EQ(4u * kMegabyte, m_Uploads->GetStagingBufferSize());
    Pass(1000);
    ASSERT_TRUE(m_Uploads->IsUploadComplete(ticket));
    const std::vector<uint8_t> pixels = ReadTexture(texture, 8, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100, bytes.end()), pixels);

    // Idle again once the last upload is done: the staging buffer goes and
    // the counters start over.
    EXPECT_EQ(0u, m_Uploads->GetStagingBufferSize());
    EXPECT_EQ(0u, m_Uploads->GetRequestsIssued());
    EXPECT_EQ(0u, m_Uploads->GetRequestsCompleted());
}

TEST_F(AsyncUploadManagerTest, TheStagingBufferGrowsForALargeRequestOnTheNextPassAndNeverUnderAReadInFlight)
{
    const std::string largePath = WriteResource("large.resS", Pattern(5000000, 2));
    // 5,000,000 bytes: 1250 x 1000 RGBA32.
    const AsyncUploadTicket large = File(Request(NewTexture(), largePath, 0, 1250, 1000));
    // The first pass asks for 5,000,000 bytes but keeps the default 4,194,304-byte buffer and
    // holds the request back. The next pass grows the buffer to 8,388,608 bytes, the next power of
    // two, and starts the read.
    Pass(0);
    EXPECT_EQ(4194304u, m_Uploads->GetStagingBufferSize());
    EXPECT_EQ(5000000u, m_Uploads->GetAskedStagingSize());
    EXPECT_EQ(0u, m_Uploads->GetRequestsIssued()) << "held back";
    Pass(0);
    EXPECT_EQ(8388608u, m_Uploads->GetStagingBufferSize());
    EXPECT_EQ(1u, m_Uploads->GetRequestsInFlight());

    // 12,000,000 bytes wait while the first is in flight (read, not uploaded).
    AsyncUploadRequest* larger = Request(NewTexture(), m_Root + "/absent.resS", 0, 3000, 1000);
    const AsyncUploadTicket largerTicket = File(larger);
    // The 12,000,000-byte request raises the asked size, but the buffer stays at 8 MB because a
    // read is in flight, so the request keeps waiting.
    Pass(0);
    EXPECT_EQ(12000000u, m_Uploads->GetAskedStagingSize());
    EXPECT_EQ(8388608u, m_Uploads->GetStagingBufferSize());
    EXPECT_EQ(1u, m_Uploads->GetRequestsWaiting());

    m_Uploads->WaitForReads();
    // The larger request reads a missing file; capturing the console keeps its failed-load line
    // out of the test output.
    ConsoleCapture quiet;
    Pass(1000);
    ASSERT_TRUE(m_Uploads->IsUploadComplete(large));
    // 16,777,216 is the next power of two above 12,000,000. The resize happens in the same pass
    // that handled the finished read.
    EXPECT_EQ(16777216u, m_Uploads->GetStagingBufferSize()) << "grown by the pass that ended the last read";
    EXPECT_EQ(12000000u, m_Uploads->GetLargestStagingSize());
    EXPECT_TRUE(PassUntilComplete(largerTicket));
}

TEST_F(AsyncUploadManagerTest, FailedReadsAndOversizedRequestsCompleteWithTheFailedLoadLine)
{
    const uint32_t texture = NewTexture();
    std::string text;
    AsyncUploadTicket missing, oversized;
    {
        ConsoleCapture console;
        missing = File(Request(texture, m_Root + "/absent.resS", 0, 4, 4));
        AsyncUploadRequest* huge = Request(NewTexture(), m_Root + "/absent.resS", 0, 4, 4);
        huge->name = "Huge";
        // Two regions whose sum passes 2^31 once the preparation's are added.
        huge->dataSize = 0x40000000;
        huge->extraSizes[0] = 0x40000000;
        huge->extraSizes[1] = 4;
        huge->flags = kAsyncUploadNeedsPreparation;
        huge->prepare = &InvertIntoExtraRegions;
        oversized = File(huge);
        EXPECT_TRUE(PassUntilComplete(missing));
        EXPECT_TRUE(PassUntilComplete(oversized));
        text = console.Text();
    }
    EXPECT_NE(std::string::npos, text.find("async texture load: failed to load Brick from " + m_Root + "/absent.resS\n")) << text;
    EXPECT_NE(std::string::npos, text.find("async texture load: failed to load Huge from " + m_Root + "/absent.resS\n")) << text;
    EXPECT_EQ(nullptr, FindTextureGLES(texture)) << "the texture keeps its previous content";
    // 4,194,304 is the default 4 MB buffer used for the 64-byte missing-file request.
    EXPECT_EQ(4194304u, m_Uploads->GetLargestStagingSize()) << "the oversized request asked for nothing";
    EXPECT_EQ(0u, m_Uploads->GetRequestsInFlight());
}

TEST_F(AsyncUploadManagerTest, EachDimensionTakesItsUploadAndAnUnknownOneFailsButCompletes)
{
    struct Case
    {
        int dimension;
        int depth;
        uint32_t target;
    };
    const Case cases[] = {
        { kTexDim3D, 2, GL_TEXTURE_3D },
        { kTexDimCube, 1, GL_TEXTURE_CUBE_MAP },
        { kTexDim2DArray, 3, GL_TEXTURE_2D_ARRAY },
        { kTexDimCubeArray, 2, GL_TEXTURE_CUBE_MAP_ARRAY },
        { 7, 1, 0 },
    };
    // 768 bytes cover the largest case, a cube array of depth 2 (12 images of 64 bytes). The 3D
    // case reads 128 bytes, the cube 384 and the 2D array 192.
    const std::string path = WriteResource("volumes.resS", Pattern(4 * 4 * 4 * 12, 3));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dimension);
        const uint32_t texture = NewTexture();
        LogCapture log;
        // Every case must complete, including dimension 7, which gets depth images under the
        // fixture's sizing and fails at upload with one log line.
        EXPECT_TRUE(PassUntilComplete(File(Request(texture, path, 0, 4, 4, c.dimension, c.depth))));
        const TextureGLES* record = FindTextureGLES(texture);
        if (c.target == 0)
        {
            EXPECT_EQ(nullptr, record);
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ("AsyncResourceUpload failed.", log.Entries()[0].message);
            continue;
        }
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
        const bool supported = c.dimension == kTexDim3D ? GetGraphicsCaps().supports3DTextures
            : c.dimension == kTexDim2DArray                ? (GetGraphicsCaps().shaderCaps & 0x400) != 0
            : c.dimension == kTexDimCubeArray              ? (GetGraphicsCaps().shaderCaps & 0x2000) != 0
                                                           : true;
        // Where the device caps lack support for the kind, the request completes without creating
        // a GL record.
        if (!supported)
        {
            EXPECT_EQ(nullptr, record) << "an unsupported kind counts as done without an upload";
            continue;
        }
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.target, record->target);
        EXPECT_EQ(4, record->width);
    }
}

TEST_F(AsyncUploadManagerTest, APreparedUploadTakesTheExtraRegionsForTheTextureAndItsAlternate)
{
    const std::vector<uint8_t> bytes = Pattern(4 * 4 * 4, 11);
    const std::string path = WriteResource("prepared.resS", bytes);
    const uint32_t texture = NewTexture();
    const uint32_t alternate = NewTexture();
    AsyncUploadRequest* request = Request(texture, path, 0, 4, 4);
    request->alternateTextureID = alternate;
    // Both extra regions are the size of the data. The texture takes the first (inverted) region
    // and the alternate takes the second, which holds the bytes as read.
    request->extraSizes[0] = request->extraSizes[1] = request->dataSize;
    request->flags = kAsyncUploadNeedsPreparation | kAsyncUploadAlternateCopy;
    request->prepare = &InvertIntoExtraRegions;
    ASSERT_TRUE(PassUntilComplete(File(request)));

    std::vector<uint8_t> inverted(bytes);
    for (uint8_t& b : inverted)
        b = uint8_t(~b);
    EXPECT_EQ(inverted, ReadTexture(texture, 4, 4));
    EXPECT_EQ(bytes, ReadTexture(alternate, 4, 4));

    // Without its preparation the upload fails, and still completes.
    AsyncUploadRequest* unprepared = Request(NewTexture(), path, 0, 4, 4);
    // The flag is set but prepare stays null, so the extra regions are never filled; the upload
    // logs one failure and the request still completes.
    unprepared->flags = kAsyncUploadNeedsPreparation;
    LogCapture log;
    EXPECT_TRUE(PassUntilComplete(File(unprepared)));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("AsyncResourceUpload failed.", log.Entries()[0].message);
}

TEST_F(AsyncUploadManagerTest, APassEndsAfterTheStopTextureAndSyncUploadReturnsOnlyOnceTheFlagChanged)
{
    // Two 64-byte textures sit at offsets 0 and 64 in the file.
    const std::string path = WriteResource("pair.resS", Pattern(2 * 4 * 4 * 4, 7));
    const uint32_t first = NewTexture();
    const uint32_t second = NewTexture();
    const AsyncUploadTicket firstTicket = File(Request(first, path, 0, 4, 4));
    const AsyncUploadTicket secondTicket = File(Request(second, path, 64, 4, 4));
    Pass(0);
    m_Uploads->WaitForReads();
    // Both reads have ended. A pass told to stop after the first texture uploads only that one,
    // even with a 1000 ms slice.
    Pass(1000, 4, first);
    EXPECT_TRUE(m_Uploads->IsUploadComplete(firstTicket));
    EXPECT_FALSE(m_Uploads->IsUploadComplete(secondTicket));
    Pass(1000);
    EXPECT_TRUE(m_Uploads->IsUploadComplete(secondTicket));

    // Filed but not read yet: the synchronous form reads, waits and uploads.
    const uint32_t third = NewTexture();
    AsyncUploadRequest* request = Request(third, path, 64, 4, 4);
    const AsyncUploadTicket thirdTicket = File(request);
    // expectedFlag is false, so the sync call returns once completed turns true. The third texture
    // reads offset 64, so its readback must equal the second texture's.
    m_Device->SyncAsyncResourceUpload(third, request, false, 4);
    EXPECT_TRUE(m_Uploads->IsUploadComplete(thirdTicket));
    EXPECT_TRUE(request->completed.load());
    EXPECT_EQ(ReadTexture(second, 4, 4), ReadTexture(third, 4, 4));

    // A request nobody filed cannot complete: the wait gives up at once.
    AsyncUploadRequest* unfiled = m_Uploads->AcquireRequest();
    // Nothing is queued or in flight for this request, so the sync call returns at once with
    // completed still false. The request goes back to the pool through ReturnUnfiledRequest
    // because it was never filed.
    m_Device->SyncAsyncResourceUpload(0, unfiled, false, 4);
    EXPECT_FALSE(unfiled->completed.load());
    m_Uploads->ReturnUnfiledRequest(*unfiled);
}

TEST_F(AsyncUploadManagerTest, RequestsFiledFromAnotherThreadWhilePassesRunAllCompleteThroughTheSlotRing)
{
    // 80 requests are more than the 32 read slots, so the slot ring has to wrap.
    const int kRequests = 80;
    const std::vector<uint8_t> bytes = Pattern(size_t(kRequests) * 64, 17);
    const std::string path = WriteResource("many.resS", bytes);
    std::vector<uint32_t> textures;
    for (int i = 0; i < kRequests; ++i)
        textures.push_back(NewTexture());

    std::vector<AsyncUploadTicket> tickets(kRequests);
    std::atomic<bool> filed(false);
    std::thread loader([&]() {
        for (int i = 0; i < kRequests; ++i)
            tickets[size_t(i)] = File(Request(textures[size_t(i)], path, uint64_t(i) * 64, 4, 4));
        filed.store(true);
    });
    // A small buffer (1 MB) and 1 ms slices: many passes, wrapping slots.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends once the loader has filed everything and nothing is waiting or in flight, or
    // after 20 seconds.
    while (std::chrono::steady_clock::now() < deadline)
    {
        Pass(1, 1);
        if (filed.load() && m_Uploads->GetRequestsWaiting() == 0 && m_Uploads->GetRequestsInFlight() == 0)
            break;
        m_Uploads->WaitForReads();
    }
    loader.join();
    for (int i = 0; i < kRequests; ++i)
        ASSERT_TRUE(m_Uploads->IsUploadComplete(tickets[size_t(i)])) << i;
    // Texture 77 must hold the file bytes at its own offset, 77·64 through 78·64.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 77 * 64, bytes.begin() + 78 * 64), ReadTexture(textures[77], 4, 4));
}

// The texture classes' stand-in: only the object at s_StreamingObject
// streams. The filler only compares addresses, so no object need exist.
const void* s_StreamingObject = nullptr;

bool FillForStreamingObject(Object& object, AsyncUploadRequest& request)
{
    // Only addresses are compared. The streamed request gets texture id 77 and a nonexistent path,
    // so it completes through the failed-read path.
    if (&object != s_StreamingObject)
        return false;
    request.textureID = 77;
    request.path = "/nonexistent/streamed.resS";
    request.dataSize = 64;
    request.name = "Streamed";
    return true;
}

TEST_F(AsyncUploadManagerTest, QueueUploadFilesThroughTheFillerAndThePlayerLoopStepUsesTheSettings)
{
    // Two aligned 16-byte blocks supply distinct addresses to use as objects; the filler never
    // dereferences them.
    alignas(16) static char storage[2][16];
    Object& streaming = *reinterpret_cast<Object*>(storage[0]);
    Object& other = *reinterpret_cast<Object*>(storage[1]);
    s_StreamingObject = storage[0];

    AsyncUploadTicket ticket = { 0, 0 };
    // With no filler installed, or for an object the filler rejects, QueueUpload returns false,
    // leaves the ticket untouched and queues nothing.
    EXPECT_FALSE(m_Uploads->QueueUpload(streaming, ticket)) << "no filler installed";
    m_Uploads->SetRequestFiller(&FillForStreamingObject);
    EXPECT_FALSE(m_Uploads->QueueUpload(other, ticket));
    EXPECT_EQ(0u, ticket.command);
    EXPECT_EQ(0u, m_Uploads->GetRequestsWaiting());
    ASSERT_TRUE(m_Uploads->QueueUpload(streaming, ticket));
    EXPECT_EQ(1u, m_Uploads->GetRequestsWaiting());

    // The settings are clamped to their ranges: -5 becomes 0 ms and 9000 becomes 2048 MB.
    m_Uploads->ApplySettings(-5, 9000);
    EXPECT_EQ(0, m_Uploads->GetTimeSliceMilliseconds());
    EXPECT_EQ(2048, m_Uploads->GetBufferSizeMegabytes());
    m_Uploads->ApplySettings(5, 1);

    GfxDevice* previous = GetGfxDevicePtr();
    // GetAsyncUploadSettingsAndApply passes on GetGfxDevice, so the test's device is installed for
    // the loop and the previous device is restored afterwards.
    SetGfxDevice(m_Device);
    ConsoleCapture console;
    for (int pass = 0; pass < 200 && !m_Uploads->IsUploadComplete(ticket); ++pass)
    {
        GetAsyncUploadSettingsAndApply();
        m_Uploads->WaitForReads();
    }
    SetGfxDevice(previous);
    EXPECT_TRUE(m_Uploads->IsUploadComplete(ticket));
    // A largest staging size of 1 MB shows the player-loop step used the stored buffer setting
    // rather than the 4 MB default.
    EXPECT_EQ(1048576u, m_Uploads->GetLargestStagingSize());
    EXPECT_NE(std::string::npos, console.Text().find("failed to load Streamed from /nonexistent/streamed.resS")) << console.Text();
}
}
