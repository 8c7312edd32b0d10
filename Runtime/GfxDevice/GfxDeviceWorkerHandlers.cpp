// The worker's handlers of texture uploads beyond 2D, element and region
// copies, read-backs, context synchronisation, surface hints, dynamic
// batching and skinning. Each reads its payload with the writer's layout;
// a payload that cannot be read, or a count the fixed arrays cannot hold,
// sets the read error so that nothing after it is taken as commands.
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/GfxCommandReader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/Math/Matrix4x4.h"

bool GfxDeviceWorker::RunHandler(uint32_t id, GfxCommandReader& in, ThreadedStreamBuffer& /*stream*/)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        // Texture uploads: the data block, then the read position published
        // and the scratch given back.
        case kGfxCmdUploadTextureCube:
        case kGfxCmdUploadTexture3D:
        {
            const bool cube = id == kGfxCmdUploadTextureCube;
            int32_t r[8] = {};
            std::memcpy(r, in.Record(cube ? 28 : 32), cube ? 28 : 32);
            if (in.Failed() || r[1] < 0)
            {
                m_ReadError = true;
                break;
            }
            const uint32_t flags = uint32_t(cube ? r[6] : r[7]);
            const uint8_t* data = in.DataBlock(uint64_t(r[1]), (flags & 1) != 0);
            if (!in.Failed())
            {
                if (cube)
                    device.UploadTextureCube(uint32_t(r[0]), data, r[1], r[2], r[3], r[4], flags, r[5]);
                else
                    device.UploadTexture3D(uint32_t(r[0]), data, r[1], r[2], r[3], r[4], r[5], r[6], flags);
            }
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdUploadTexture2DArray:
        case kGfxCmdUploadTextureCubeArray:
        {
            const bool cubes = id == kGfxCmdUploadTextureCubeArray;
            const size_t recordSize = cubes ? 40 : 48;
            const uint8_t* record = in.Record(recordSize, 8);
            uint32_t texture;
            uint64_t size;
            int32_t v[7] = {};
            std::memcpy(&texture, record, 4);
            std::memcpy(&size, record + 8, 8);
            std::memcpy(v, record + 16, recordSize - 16);
            if (in.Failed() || size > uint64_t(INT_MAX))
            {
                m_ReadError = true;
                break;
            }
            const uint32_t flags = uint32_t(cubes ? v[4] : v[5]);
            const uint8_t* data = in.DataBlock(size, (flags & 1) != 0);
            if (!in.Failed())
            {
                if (cubes)
                    device.UploadTextureCubeArray(texture, data, int(size), v[0], v[1], v[2], v[3], flags, v[5]);
                else
                    device.UploadTexture2DArray(texture, data, int(size), v[0], v[1], v[2], v[3], v[4], flags, v[6]);
            }
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdUploadSizedTexture2D:
        {
            int32_t r[6];
            std::memcpy(r, in.Record(24), 24);
            if (in.Failed() || r[4] < 0)
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* data = r[4] != 0 ? in.DataBlock(uint64_t(r[4]), false) : nullptr;
            if (!in.Failed())
                device.UploadSizedTexture2D(uint32_t(r[0]), r[1], r[2], r[3], data, r[4], uint32_t(r[5]));
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdCopyTextureElement:
        {
            int32_t r[6];
            std::memcpy(r, in.Record(24), 24);
            if (!in.Failed())
                device.CopyTextureElement(uint32_t(r[0]), r[1], r[2], uint32_t(r[3]), r[4], r[5]);
            break;
        }
        case kGfxCmdCopyTextureRegion:
        {
            int32_t r[12];
            std::memcpy(r, in.Record(48), 48);
            if (!in.Failed())
                device.CopyTextureRegion(uint32_t(r[0]), r[1], r[2], r[3], r[4], r[5], r[6], uint32_t(r[7]), r[8], r[9], r[10], r[11]);
            break;
        }

        // Read-backs and the context: results stored before the done signal.
        case kGfxCmdReadbackImage:
        {
            const uint8_t* record = in.Record(40, 8);
            uint64_t image, answer;
            int32_t values[6];
            std::memcpy(&image, record, 8);
            std::memcpy(values, record + 8, 24);
            std::memcpy(&answer, record + 32, 8);
            bool* result = PointerOf<bool>(answer);
            const bool read = !in.Failed() &&
                device.ReadbackImage(PointerOf<void>(image), values[0], values[1], values[2], values[3], values[4], values[5]);
            if (result != nullptr)
                *result = read;
            m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdSynchronizeContextState:
        {
            uint64_t records[3];
            std::memcpy(records, in.Record(24, 8), 24);
            if (!in.Failed())
            {
                device.SynchronizeContextState();
                if (ClientRenderSurface* color = AsClient(records[1]))
                    color->realSurface = device.GetBackBufferColorSurface();
                if (ClientRenderSurface* depth = AsClient(records[2]))
                    depth->realSurface = device.GetBackBufferDepthSurface();
            }
            m_DoneSemaphore.Signal();
            break;
        }

        // Surface hints
        case kGfxCmdHintColorSurface: device.HintColorSurface(RealOf(in.Get64())); break;
        case kGfxCmdHintDepthSurface: device.HintDepthSurface(RealOf(in.Get64())); break;
        case kGfxCmdHintSurfaceRegion:
        {
            RenderSurfaceBase* surface = RealOf(in.Get64());
            const GfxViewport region = in.Get<GfxViewport>();
            if (!in.Failed())
                device.HintSurfaceRegion(surface, region);
            break;
        }
        case kGfxCmdHintSurfaceListRegion:
        {
            const int32_t count = in.Get<int32_t>();
            if (in.Failed() || count < 0 || count > int32_t(kGfxCmdMaxHintSurfaces))
            {
                m_ReadError = true;
                break;
            }
            RenderSurfaceHandle surfaces[kGfxCmdMaxHintSurfaces];
            for (int32_t i = 0; i < count; ++i)
                surfaces[i] = RealOf(in.Get64());
            const GfxViewport region = in.Get<GfxViewport>();
            if (!in.Failed())
                device.HintSurfaceListRegion(surfaces, count, region);
            break;
        }

        // Dynamic batching and skinning
        case kGfxCmdBeginDynamicBatching:
        {
            int32_t r[5];
            std::memcpy(r, in.Record(20), 20);
            if (!in.Failed())
                device.BeginDynamicBatching(uint32_t(r[0]), r[1], r[2], r[3], uint32_t(r[4]));
            break;
        }
        case kGfxCmdDynamicBatchMesh:
        {
            const uint8_t* record = in.Record(96, 8);
            Matrix4x4f matrix;
            int32_t counts[4];
            uint64_t sizes[2];
            std::memcpy(&matrix, record, 64);
            std::memcpy(counts, record + 64, 16);
            std::memcpy(sizes, record + 80, 16);
            if (in.Failed() || sizes[0] > 0xFFFFFFFFu || sizes[1] > 0xFFFFFFFFu)
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* data = in.DataBlock(sizes[0] + sizes[1], false);
            if (in.Failed())
                break;
            device.DynamicBatchMesh(matrix, counts[1] != 0 ? data : nullptr, counts[0], counts[1], counts[3] != 0 ? data + sizes[0] : nullptr, counts[2],
                counts[3]);
            in.Publish();
            break;
        }
        case kGfxCmdEndDynamicBatching: device.EndDynamicBatching(in.Get<int32_t>()); break;
        case kGfxCmdSkinOnGPU:
        {
            const uint8_t* record = in.Record(56, 8);
            uint64_t addresses[5];
            int32_t counts[2];
            uint32_t channels;
            std::memcpy(addresses, record, 40);
            std::memcpy(counts, record + 40, 8);
            std::memcpy(&channels, record + 48, 4);
            const bool flush = record[52] != 0;
            if (in.Failed())
                break;
            ThreadedGPUSkinPoseBuffer* pose = PointerOf<ThreadedGPUSkinPoseBuffer>(addresses[3]);
            device.SkinOnGPU(RealBuffer(PointerOf<GfxBuffer>(addresses[0])), int(int64_t(addresses[1])), RealBuffer(PointerOf<GfxBuffer>(addresses[2])),
                pose != nullptr ? pose->realBuffer : nullptr, RealBuffer(PointerOf<GfxBuffer>(addresses[4])), counts[0], counts[1], channels, flush);
            break;
        }
        case kGfxCmdUpdateSkinBonePoses:
        {
            const int32_t bones = in.Get<int32_t>();
            void* target = in.Pointer<void>();
            if (in.Failed() || bones < 0)
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* data = in.DataBlock(uint64_t(bones) * sizeof(Matrix4x4f), false);
            if (!in.Failed())
                device.UpdateSkinBonePoses(target, bones, reinterpret_cast<const Matrix4x4f*>(data));
            break;
        }

        default:
            return false;
    }
    return true;
}
