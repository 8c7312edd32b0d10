// The device client's state objects, fixed-function state, transforms,
// viewport and scissor, render surfaces and targets, and read-backs. Each
// setter updates the client's copy first, then records or forwards.
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Assumes the handle points at a ClientRenderSurface, such as the ones AllocRenderSurface returns.
// The cast is unchecked, so passing a surface that did not come from this client reads the wrong
// memory.
ClientRenderSurface* AsClient(RenderSurfaceHandle handle)
{
    return static_cast<ClientRenderSurface*>(handle);
}
}

// Maps a client handle to the real device's surface. A null handle maps to null rather than being
// dereferenced. A surface allocated while serializing keeps the zero realSurface from
// AllocRenderSurface's memset, so it also maps to null.
RenderSurfaceBase* GfxDeviceClient::RealSurface(RenderSurfaceHandle handle) const
{
    return handle != nullptr ? AsClient(handle)->realSurface : nullptr;
}

// ---- State objects ----

template<class Record, class Desc>
Record* GfxDeviceClient::FindOrCreateState(std::map<std::vector<uint8_t>, Record*>& map, const Desc& desc, uint32_t command)
{
    // The map key is the descriptor's raw bytes. Two descriptors count as one state exactly when
    // all sizeof(Desc) bytes are equal, and then the existing record is returned without writing
    // or forwarding anything.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&desc);
    std::vector<uint8_t> key(bytes, bytes + sizeof(Desc));
    // lower_bound serves both as the lookup and as the insertion hint. On a miss, the insert at
    // found places the new key at that position without a second search.
    auto found = map.lower_bound(key);
    if (found != map.end() && found->first == key)
        return found->second;
    // The record is owned by the map from here on. realState starts null and is filled only by the
    // direct-mode branch below.
    Record* record = MIRUX_NEW(Record, kMemGfxDevice)();
    record->desc = desc;
    record->realState = nullptr;
    map.insert(found, std::make_pair(std::move(key), record));
    if (m_Serializing)
    {
        // While serializing, the record's own address goes into the stream and is submitted at
        // once. It is written ahead of any later Set call that names the same record.
        WriteCommand(command);
        WritePointer(record);
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
    {
        // The command value chooses the real create method, and any command other than the first
        // three falls through to CreateRasterState. The record and descriptor are reinterpreted as
        // the matching concrete types so the right realState field is written.
        if (command == kGfxCmdCreateBlendState)
            reinterpret_cast<ClientBlendState*>(record)->realState = m_RealDevice->CreateBlendState(reinterpret_cast<const GfxBlendState&>(desc));
        else if (command == kGfxCmdCreateDepthState)
            reinterpret_cast<ClientDepthState*>(record)->realState = m_RealDevice->CreateDepthState(reinterpret_cast<const GfxDepthState&>(desc));
        else if (command == kGfxCmdCreateStencilState)
            reinterpret_cast<ClientStencilState*>(record)->realState = m_RealDevice->CreateStencilState(reinterpret_cast<const GfxStencilState&>(desc));
        else
            reinterpret_cast<ClientRasterState*>(record)->realState = m_RealDevice->CreateRasterState(reinterpret_cast<const GfxRasterState&>(desc));
    }
    // In both modes the caller gets the client record, never the real device's state object.
    return record;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    // The handle is the client record reinterpreted, so equal descriptors yield the same pointer
    // on every call and handles can be compared by address.
    return reinterpret_cast<DeviceBlendState*>(FindOrCreateState(m_BlendStates, state, kGfxCmdCreateBlendState));
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(FindOrCreateState(m_DepthStates, state, kGfxCmdCreateDepthState));
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(FindOrCreateState(m_StencilStates, state, kGfxCmdCreateStencilState));
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(FindOrCreateState(m_RasterStates, state, kGfxCmdCreateRasterState));
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    // A null handle is recorded as a null pointer, or is forwarded as a null real state in direct
    // mode.
    const ClientBlendState* record = reinterpret_cast<const ClientBlendState*>(state);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetBlendState);
        WritePointer(record);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBlendState(record != nullptr ? record->realState : nullptr);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    const ClientDepthState* record = reinterpret_cast<const ClientDepthState*>(state);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetDepthState);
        WritePointer(record);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetDepthState(record != nullptr ? record->realState : nullptr);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const ClientStencilState* record = reinterpret_cast<const ClientStencilState*>(state);
    // The reference is stored on the client and in the current record before dispatch, so
    // m_CurrentRecord must be non-null when this is called.
    m_StencilRef = stencilRef;
    m_CurrentRecord->stencilRef = stencilRef;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetStencilState);
        WritePointer(record);
        // Layout: the record pointer followed by a 32-bit reference value.
        Write<int32_t>(stencilRef);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetStencilState(record != nullptr ? record->realState : nullptr, stencilRef);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    const ClientRasterState* record = reinterpret_cast<const ClientRasterState*>(state);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetRasterState);
        WritePointer(record);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetRasterState(record != nullptr ? record->realState : nullptr);
}

// Only the client's copies change here; no command is written and nothing is forwarded to the real
// device.
void GfxDeviceClient::SetStencilReference(int stencilRef)
{
    m_StencilRef = stencilRef;
    m_CurrentRecord->stencilRef = stencilRef;
}

// ---- Fixed-function state ----

// The recorded form of a setter with one 32-bit argument, or the direct call.
#define CLIENT_RECORD_OR_FORWARD_1(command, type, value, forward) \
    do                                                               \
    {                                                                \
        if (m_Serializing)                                           \
        {                                                            \
            WriteCommand(command);                                   \
            Write<type>(value);                                      \
        }                                                            \
        else if (m_RealDevice != nullptr)                            \
        {                                                            \
            m_RealDevice->forward;                                   \
        }                                                            \
    } while (0)

// Same pattern as CLIENT_RECORD_OR_FORWARD_1 but with no payload after the command. When neither
// serializing nor a real device is present, the call is silently dropped. The do/while(0) lets
// either macro stand as one statement after an if.
#define CLIENT_RECORD_OR_FORWARD_0(command, forward) \
    do                                                  \
    {                                                   \
        if (m_Serializing)                              \
            WriteCommand(command);                      \
        else if (m_RealDevice != nullptr)               \
            m_RealDevice->forward;                      \
    } while (0)

void GfxDeviceClient::InvalidateState()
{
    // The base class resets the client-side copy first, then the command or forwarded call does
    // the same on the other side.
    GfxDevice::InvalidateState();
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdInvalidateState, InvalidateState());
}

int GfxDeviceClient::GetPlatformCapsFlag()
{
    // Answered immediately and never recorded, because it returns a value; without a real device
    // it reports 0.
    return m_RealDevice != nullptr ? m_RealDevice->GetPlatformCapsFlag() : 0;
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    // Cached before dispatch so the client can answer with this value without a round trip.
    m_MaxBufferedFrames = frames;
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetMaxBufferedFrames, int32_t, frames, SetMaxBufferedFrames(frames));
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Marks surfaces with content state 1 before recording. Colour targets are marked when bit 0
    // of clearFlags is set, and depth when either bit 1 or bit 2 is set. For example, flags 3 mark
    // both, while flags 4 mark only depth.
    MarkActiveSurfaces(1, (clearFlags & 1) != 0, (clearFlags & 6) != 0);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdClear);
        // Fixed 28-byte payload: flags at offset 0, the 16-byte colour at 4, depth at 20 and
        // stencil at 24. It is written as one block and submitted at once.
        uint8_t payload[28];
        std::memcpy(payload, &clearFlags, 4);
        std::memcpy(payload + 4, &color, 16);
        std::memcpy(payload + 20, &depth, 4);
        std::memcpy(payload + 24, &stencil, 4);
        WriteBytes(payload, sizeof(payload));
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // Unchanged values return early, so repeated calls with the same flag write no command.
    if (m_BuiltinParams.invertProjectionMatrix == invert)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetInvertProjectionMatrix, uint32_t, invert ? 1u : 0u, SetInvertProjectionMatrix(invert));
}

void GfxDeviceClient::InsertBlendBarrier()
{
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdInsertBlendBarrier, InsertBlendBarrier());
}

int GfxDeviceClient::GetJobWorkerCount()
{
    // Without a real device, the base class's answer is used instead of a fixed number.
    return m_RealDevice != nullptr ? m_RealDevice->GetJobWorkerCount() : GfxDevice::GetJobWorkerCount();
}

int GfxDeviceClient::GetMaxInstanceCount()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetMaxInstanceCount() : GfxDevice::GetMaxInstanceCount();
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // The client keeps its own copy, which CopyBuiltinParamStateFrom on another device can read
    // back through GetSRGBWrite.
    m_SRGBWrite = enable;
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetSRGBWrite, uint32_t, enable ? 1u : 0u, SetSRGBWrite(enable));
}

void GfxDeviceClient::SetUserFrontFaceInverted(bool inverted)
{
    // The value and the builtinParamsChanged flag are set together on the client before the call
    // is recorded or forwarded.
    m_BuiltinParams.userFrontFaceInverted = inverted;
    m_BuiltinParams.builtinParamsChanged = true;
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetUserFrontFaceInverted, uint32_t, inverted ? 1u : 0u, SetUserFrontFaceInverted(inverted));
}

void GfxDeviceClient::SetForcedCullMode(int cullMode)
{
    m_BuiltinParams.forcedCullMode = cullMode;
    m_BuiltinParams.builtinParamsChanged = true;
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetForcedCullMode, int32_t, cullMode, SetForcedCullMode(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    // Cached on the client before dispatch.
    m_Wireframe = wireframe;
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetWireframe, uint32_t, wireframe ? 1u : 0u, SetWireframe(wireframe));
}

void GfxDeviceClient::SetInvertFrontFace(bool invert)
{
    // Unlike SetUserFrontFaceInverted, no client copy is kept; the value exists only in the stream
    // or on the real device.
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetInvertFrontFace, uint32_t, invert ? 1u : 0u, SetInvertFrontFace(invert));
}

void GfxDeviceClient::SetDepthBias(float bias, float slopeBias)
{
    // The base class stores the bias on the client side; the record then holds the two floats in
    // argument order.
    GfxDevice::SetDepthBias(bias, slopeBias);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetDepthBias);
        Write<float>(bias);
        Write<float>(slopeBias);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetDepthBias(bias, slopeBias);
}

void GfxDeviceClient::NotifyPluginsOfDeviceEvent(int event)
{
    // A plain pass-through with one 32-bit argument and no client state.
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdNotifyPluginsOfDeviceEvent, int32_t, event, NotifyPluginsOfDeviceEvent(event));
}

// ---- Transforms and stereo ----

#define CLIENT_RECORD_MATRIX(command, matrix, forward) \
    do                                                    \
    {                                                     \
        if (m_Serializing)                                \
        {                                                 \
            WriteCommand(command);                        \
            WriteBytes(&(matrix), sizeof(Matrix4x4f));    \
        }                                                 \
        else if (m_RealDevice != nullptr)                 \
        {                                                 \
            m_RealDevice->forward;                        \
        }                                                 \
    } while (0)

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The base class updates the client's matrix first. The command then carries the whole matrix
    // as raw sizeof(Matrix4x4f) bytes.
    GfxDevice::SetWorldMatrix(matrix);
    CLIENT_RECORD_MATRIX(kGfxCmdSetWorldMatrix, matrix, SetWorldMatrix(matrix));
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    CLIENT_RECORD_MATRIX(kGfxCmdSetViewMatrix, matrix, SetViewMatrix(matrix));
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    CLIENT_RECORD_MATRIX(kGfxCmdSetProjectionMatrix, matrix, SetProjectionMatrix(matrix));
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    // The product is computed on each side rather than sent: the base class computes the client's
    // copy, and the command carries no payload.
    GfxDevice::UpdateViewProjectionMatrix();
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdUpdateViewProjectionMatrix, UpdateViewProjectionMatrix());
}

void GfxDeviceClient::SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix)
{
    // Record layout: eye and type as 32-bit integers, then the matrix bytes.
    GfxDevice::SetStereoMatrix(eye, type, matrix);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetStereoMatrix);
        Write<int32_t>(eye);
        Write<int32_t>(type);
        WriteBytes(&matrix, sizeof(matrix));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetStereoMatrix(eye, type, matrix);
}

void GfxDeviceClient::UpdateStereoViewProjection(int eye)
{
    GfxDevice::UpdateStereoViewProjection(eye);
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdUpdateStereoViewProjection, int32_t, eye, UpdateStereoViewProjection(eye));
}

void GfxDeviceClient::SetStereoViewport(int eye, const GfxViewport& viewport)
{
    // Record layout: a 32-bit eye index followed by the raw viewport bytes.
    GfxDevice::SetStereoViewport(eye, viewport);
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetStereoViewport);
        Write<int32_t>(eye);
        WriteBytes(&viewport, sizeof(viewport));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetStereoViewport(eye, viewport);
}

void GfxDeviceClient::SetStereoConstants(const Vector4f* constants)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetStereoConstants);
        // constants must point at no fewer than two Vector4f, because exactly two are copied into
        // the stream.
        WriteBytes(constants, 2 * sizeof(Vector4f));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetStereoConstants(constants);
}

void GfxDeviceClient::LinkStereoConstantBuffers(int left, int right, int target, int size)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdLinkStereoConstantBuffers);
        // The record is 24 bytes. left, right and target sit at offsets 0, 4 and 8; bytes 12 to 15
        // are not written here.
        uint8_t* record = static_cast<uint8_t*>(WriteRecord8(24));
        if (record == nullptr)
            return;
        // The size is sign-extended to 64 bits. For example, 256 is stored as 256, while -1 is
        // stored with all 64 bits set.
        const uint64_t size64 = uint64_t(int64_t(size));
        std::memcpy(record, &left, 4);
        std::memcpy(record + 4, &right, 4);
        std::memcpy(record + 8, &target, 4);
        std::memcpy(record + 16, &size64, 8);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->LinkStereoConstantBuffers(left, right, target, size);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    // Unchanged modes return early without recording anything.
    if (m_BuiltinParams.singlePassStereo == mode)
        return;
    GfxDevice::SetSinglePassStereo(mode);
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetSinglePassStereo, int32_t, mode, SetSinglePassStereo(mode));
}

void GfxDeviceClient::SaveStereoConstants()
{
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdSaveStereoConstants, SaveStereoConstants());
}

void GfxDeviceClient::RestoreStereoConstants()
{
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdRestoreStereoConstants, RestoreStereoConstants());
}

void GfxDeviceClient::SetStereoActiveEye(int eye)
{
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetStereoActiveEye, int32_t, eye, SetStereoActiveEye(eye));
}

void GfxDeviceClient::FinishStereoEye()
{
    // A 32-bit zero follows the command, even though the forwarded call takes no argument.
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdFinishStereoEye, uint32_t, 0u, FinishStereoEye());
}

void GfxDeviceClient::SetStereoTarget(int target)
{
    // The base class keeps the client's stereo target before the value is recorded or forwarded.
    GfxDevice::SetStereoTarget(target);
    CLIENT_RECORD_OR_FORWARD_1(kGfxCmdSetStereoTarget, int32_t, target, SetStereoTarget(target));
}

void GfxDeviceClient::CopyBuiltinParamStateFrom(const GfxDevice& other)
{
    // Copying from itself is a no-op, which also avoids clearing its own active targets.
    if (&other == this)
        return;
    GfxDevice::CopyBuiltinParamStateFrom(other);
    // The other device's built-in parameters carry over, but this client's active-target tracking
    // is emptied. As a result, MarkActiveSurfaces and the GetActiveRender queries see no targets
    // until SetRenderTargetsImpl runs again.
    for (ClientRenderSurface*& surface : m_ActiveColor)
        surface = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveTargetCount = 0;
    // GetSRGBWrite is called through const_cast on the const reference.
    m_SRGBWrite = const_cast<GfxDevice&>(other).GetSRGBWrite();
}

// ---- Viewport and scissor ----

void GfxDeviceClient::SetViewport(const GfxViewport& viewport)
{
    // Both the client-only copy and the base device's viewport field are updated before dispatch.
    m_ClientViewport = viewport;
    m_Viewport = viewport;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetViewport);
        WriteBytes(&viewport, sizeof(viewport));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetViewport(viewport);
}

void GfxDeviceClient::SetScissorRect(const GfxViewport& rect)
{
    m_ClientScissor = rect;
    // 1 while a scissor rectangle is set; DisableScissor sets it back to 0.
    m_ScissorState = 1;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetScissorRect);
        WriteBytes(&rect, sizeof(rect));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdDisableScissor, DisableScissor());
}

// ---- Render surfaces ----

void GfxDeviceClient::MarkActiveSurfaces(int state, bool colors, bool depth)
{
    // Outside a frame, no surface state changes. Inside, colour slots are bounded by both
    // m_ActiveTargetCount and the array size. Clear passes state 1 and BeforeDrawCall passes state
    // 2.
    if (!m_Stats.IsInsideFrame())
        return;
    if (colors)
        for (int i = 0; i < m_ActiveTargetCount && i < kMaxSupportedRenderTargets; ++i)
            if (m_ActiveColor[i] != nullptr)
                m_ActiveColor[i]->contentState = state;
    if (depth && m_ActiveDepth != nullptr)
        m_ActiveDepth->contentState = state;
}

void GfxDeviceClient::BeforeDrawCall()
{
    // Marks every active colour surface and the depth surface with state 2, regardless of which
    // were cleared.
    MarkActiveSurfaces(2, true, true);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colorSurface)
{
    // The client record is allocated 16-byte aligned and zero-filled, so realSurface, contentState
    // and backBuffer start out empty. Only the sample count and dimension are given non-zero
    // defaults.
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(MIRUX_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
    std::memset(surface, 0, sizeof(ClientRenderSurface));
    surface->samples = 1;
    surface->dim = kTexDim2D;
    surface->colorSurface = colorSurface;
    // While serializing, the record pointer and flag are written without submitting, and
    // realSurface stays null. In direct mode, a real surface is allocated at once and linked to
    // the record.
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdAllocRenderSurface);
        WritePointer(surface);
        WriteBool(colorSurface);
    }
    else if (m_RealDevice != nullptr)
        surface->realSurface = m_RealDevice->AllocRenderSurface(colorSurface);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // Null surfaces are ignored in both modes.
    if (surface == nullptr)
        return;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDeallocRenderSurface);
        WritePointer(surface);
        // While serializing, only the command is written; the client record is not freed on this
        // path.
        return;
    }
    // In direct mode, the real surface is released first when there is one. The client record is
    // then freed with kMemGfxThread, the label it was allocated with.
    if (m_RealDevice != nullptr && AsClient(surface)->realSurface != nullptr)
        m_RealDevice->DeallocRenderSurface(AsClient(surface)->realSurface);
    FreeWithLabel(surface, kMemGfxThread);
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCreateColorRenderSurface);
        WritePointer(surface);
        Write<int32_t>(format);
        // Reports true while serializing without knowing whether creation will succeed.
        return true;
    }
    RenderSurfaceBase* real = AsClient(surface)->realSurface;
    if (m_RealDevice == nullptr || real == nullptr)
        return false;
    // The base description is copied from the client record onto the real surface before creation,
    // so the real device builds from the client's current settings. Without a real device or
    // linked surface, the result is false.
    std::memcpy(real, surface, sizeof(RenderSurfaceBase));
    return m_RealDevice->CreateColorRenderSurfacePlatform(real, format);
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCreateDepthRenderSurface);
        WritePointer(surface);
        Write<int32_t>(depthFormat);
        return true;
    }
    RenderSurfaceBase* real = AsClient(surface)->realSurface;
    if (m_RealDevice == nullptr || real == nullptr)
        return false;
    // Same description copy as the colour path, then depth creation on the real surface.
    std::memcpy(real, surface, sizeof(RenderSurfaceBase));
    return m_RealDevice->CreateDepthRenderSurfacePlatform(real, depthFormat);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDestroyRenderSurface);
        WritePointer(surface);
    }
    else if (m_RealDevice != nullptr && RealSurface(surface) != nullptr)
        m_RealDevice->DestroyRenderSurfacePlatform(RealSurface(surface));
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    ClientRenderSurface* to = AsClient(destination);
    const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
    // Only the RenderSurfaceBase part plus extraValue and contentState are copied, so the
    // destination keeps its own realSurface link.
    std::memcpy(static_cast<RenderSurfaceBase*>(to), static_cast<const RenderSurfaceBase*>(from), sizeof(RenderSurfaceBase));
    to->extraValue = from->extraValue;
    to->contentState = from->contentState;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCopyRenderSurfaceDesc);
        WritePointer(destination);
        WritePointer(source);
    }
    else if (m_RealDevice != nullptr && to->realSurface != nullptr && from->realSurface != nullptr)
        m_RealDevice->CopyRenderSurfaceDesc(to->realSurface, from->realSurface);
}

void GfxDeviceClient::RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t previousTextureID)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdRebindRenderSurfaceTextureID);
        WritePointer(surface);
        Write<uint32_t>(previousTextureID);
        return;
    }
    RenderSurfaceBase* real = RealSurface(surface);
    if (m_RealDevice == nullptr || real == nullptr)
        return;
    // As with creation, the client's base description is copied onto the real surface before the
    // real device rebinds it.
    std::memcpy(real, surface, sizeof(RenderSurfaceBase));
    m_RealDevice->RebindRenderSurfaceTextureID(real, previousTextureID);
}

void GfxDeviceClient::SetRenderSurfacePlatformOption(RenderSurfaceHandle surface, int value)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetRenderSurfacePlatformOption);
        // 16-byte record: the surface address widened to 64 bits at offset 0, and the value at
        // offset 8.
        uint8_t* record = static_cast<uint8_t*>(WriteRecord8(16));
        if (record == nullptr)
            return;
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(surface));
        std::memcpy(record, &address, 8);
        std::memcpy(record + 8, &value, 4);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetRenderSurfacePlatformOption(RealSurface(surface), value);
}

void GfxDeviceClient::GenerateMips(RenderSurfaceHandle surface)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdGenerateMips);
        // While serializing, the raw client handle is written. In direct mode, it is mapped
        // through RealSurface first, so an unlinked or null handle is forwarded as null.
        WritePointer(surface);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->GenerateMips(RealSurface(surface));
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdResolveColorSurface);
        WritePointer(source);
        // Source then destination, both written as client handles.
        WritePointer(destination);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ResolveColorSurface(RealSurface(source), RealSurface(destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdResolveDepthIntoTexture);
        // Two 64-bit slots hold the colour and depth client handles, in that order.
        uint64_t* record = static_cast<uint64_t*>(WriteRecord8(16));
        if (record == nullptr)
            return;
        record[0] = uint64_t(reinterpret_cast<uintptr_t>(color));
        record[1] = uint64_t(reinterpret_cast<uintptr_t>(depth));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ResolveDepthIntoTexture(RealSurface(color), RealSurface(depth));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle surface)
{
    // Null surfaces are ignored before any client state is touched.
    if (surface == nullptr)
        return;
    // The client copy is updated first: loadAction becomes kSurfaceDontCare and the content state
    // is reset to 0.
    surface->loadAction = kSurfaceDontCare;
    AsClient(surface)->contentState = 0;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDiscardContents);
        WritePointer(surface);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->DiscardContents(RealSurface(surface));
}

void GfxDeviceClient::HintColorSurface(RenderSurfaceHandle surface)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdHintColorSurface);
        WritePointer(surface);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->HintColorSurface(RealSurface(surface));
}

void GfxDeviceClient::HintDepthSurface(RenderSurfaceHandle surface)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdHintDepthSurface);
        WritePointer(surface);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->HintDepthSurface(RealSurface(surface));
}

void GfxDeviceClient::HintSurfaceRegion(RenderSurfaceHandle surface, const GfxViewport& region)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdHintSurfaceRegion);
        WritePointer(surface);
        // The region is written as a whole GfxViewport value after the surface pointer.
        Write<GfxViewport>(region);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->HintSurfaceRegion(RealSurface(surface), region);
}

void GfxDeviceClient::HintSurfaceListRegion(const RenderSurfaceHandle* surfaces, int count, const GfxViewport& region)
{
    // A pass's colour targets and its depth: the reader's array holds no more.
    if (count < 0 || count > int(kGfxCmdMaxHintSurfaces) || (surfaces == nullptr && count != 0))
    {
        // An out-of-range count, or a null array with a non-zero count, logs an error and writes
        // or forwards nothing.
        ErrorString(FormatString("HintSurfaceListRegion: Invalid surface count %d (at most %d)", count, int(kGfxCmdMaxHintSurfaces)).c_str());
        return;
    }
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdHintSurfaceListRegion);
        // Record layout: a 32-bit count, then that many surface pointers, then the region. The
        // reader's layout therefore depends on count.
        Write<int32_t>(count);
        for (int i = 0; i < count; ++i)
            WritePointer(surfaces[i]);
        Write<GfxViewport>(region);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // The count check above keeps the mapping loop within this fixed-size array.
    RenderSurfaceHandle real[kGfxCmdMaxHintSurfaces];
    for (int i = 0; i < count; ++i)
        real[i] = RealSurface(surfaces[i]);
    m_RealDevice->HintSurfaceListRegion(real, count, region);
}

void GfxDeviceClient::ClearActiveSurfaceFlags()
{
    // Resets every colour slot, not just the first m_ActiveTargetCount as MarkActiveSurfaces does,
    // plus the depth surface.
    for (ClientRenderSurface* surface : m_ActiveColor)
        if (surface != nullptr)
            surface->contentState = 0;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->contentState = 0;
}

void GfxDeviceClient::ClearSurfaceFlag(RenderSurfaceHandle surface, uint32_t)
{
    // The second argument is ignored, and the whole content state is reset to 0.
    if (surface != nullptr)
        AsClient(surface)->contentState = 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetBackBufferColorDepthSurface);
        WritePointer(color);
        WritePointer(depth);
        // Submitted at once while serializing.
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBackBufferColorDepthSurface(RealSurface(color), RealSurface(depth));
    // Afterwards, the client keeps copies of the base descriptions. A null argument leaves the
    // previous copy in place, but both records are still flagged as back buffers.
    if (color != nullptr)
        std::memcpy(static_cast<RenderSurfaceBase*>(&m_ClientBackBufferColor), color, sizeof(RenderSurfaceBase));
    if (depth != nullptr)
        std::memcpy(static_cast<RenderSurfaceBase*>(&m_ClientBackBufferDepth), depth, sizeof(RenderSurfaceBase));
    m_ClientBackBufferColor.backBuffer = true;
    m_ClientBackBufferDepth.backBuffer = true;
}

RenderSurfaceBase* GfxDeviceClient::ResolveRenderSurfaceHandle(RenderSurfaceHandle handle)
{
    // Gives the real surface for a client handle, or null for a null or unlinked one.
    return RealSurface(handle);
}

// ---- Render targets ----

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // Clamps colorCount to the range 0 to kMaxSupportedRenderTargets. A negative count becomes 0
    // and a larger one becomes the limit; slots past the count stay null.
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets : setup.colorCount);
    ClientRenderSurface* colors[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = AsClient(setup.color[i]);
    ClientRenderSurface* depth = AsClient(setup.depth);

    // Inside a frame, an old surface that leaves its slot with a non-zero content state is set to
    // 3. Comparison is per slot, so a surface that moves from slot 0 to slot 1 still counts as
    // leaving slot 0. A surface kept in the same slot keeps its state.
    if (m_Stats.IsInsideFrame())
    {
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
            if (m_ActiveColor[i] != nullptr && m_ActiveColor[i] != colors[i] && m_ActiveColor[i]->contentState != 0)
                m_ActiveColor[i]->contentState = 3;
        if (m_ActiveDepth != nullptr && m_ActiveDepth != depth && m_ActiveDepth->contentState != 0)
            m_ActiveDepth->contentState = 3;
    }
    // The tracked set is replaced wholesale, nulls included, so later marks and queries see only
    // the new targets.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = colors[i];
    m_ActiveDepth = depth;
    m_ActiveTargetCount = count;

    // The size check runs only when the first colour surface exists and is not a back buffer and a
    // depth surface is set. A mismatch is logged, but the targets are still set.
    if (colors[0] != nullptr && !colors[0]->backBuffer && depth != nullptr && (colors[0]->width != depth->width || colors[0]->height != depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");

    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetRenderTargets);
        // The whole setup is copied byte for byte with its client handles and submitted at once.
        void* record = WriteRecord8(sizeof(RenderTargetSetup));
        if (record != nullptr)
            std::memcpy(record, &setup, sizeof(setup));
        SubmitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // In direct mode, slots past the count are cleared. An in-range slot that is null or has no
    // real surface falls back to the real back-buffer colour surface, and depth falls back the
    // same way. For example, a setup with count 1 and a null color[0] renders into the real back
    // buffer.
    RenderTargetSetup real = setup;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        if (i >= count)
            real.color[i] = nullptr;
        else
            real.color[i] = colors[i] != nullptr && colors[i]->realSurface != nullptr ? colors[i]->realSurface : m_RealDevice->GetBackBufferColorSurface();
    }
    real.depth = depth != nullptr && depth->realSurface != nullptr ? depth->realSurface : m_RealDevice->GetBackBufferDepthSurface();
    m_RealDevice->SetRenderTargets(real);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    // Out-of-range indices give null instead of reading past the array.
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return nullptr;
    return m_ActiveColor[index];
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    return m_ActiveTargetCount;
}

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    const ClientRenderSurface* color = m_ActiveColor[0];
    if (color == nullptr)
        return 0;
    // The client's width is preferred, and the real surface's width is used only when the client's
    // is 0. For example, client 0 with real 1920 gives 1920, while client 512 gives 512 whatever
    // the real width is.
    if (color->width != 0 || color->realSurface == nullptr)
        return color->width;
    return color->realSurface->width;
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    const ClientRenderSurface* color = m_ActiveColor[0];
    if (color == nullptr)
        return 0;
    // Same preference as the width: the client's height first, then the real surface's when it is
    // 0.
    if (color->height != 0 || color->realSurface == nullptr)
        return color->height;
    return color->realSurface->height;
}

bool GfxDeviceClient::IsActiveRenderTargetBackBuffer() const
{
    // False when no colour target is active.
    return m_ActiveColor[0] != nullptr && m_ActiveColor[0]->backBuffer;
}

// ---- Read-backs ----

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, uint8_t* destination)
{
    // In direct mode, the real device answers, and false is returned when there is none.
    if (!m_Serializing)
        return m_RealDevice != nullptr && m_RealDevice->CaptureScreenshot(x, y, width, height, destination);
    // While serializing, the capture needs a worker and the current queue set to the first
    // record's stream. Otherwise it returns false without writing anything.
    if (m_Worker == nullptr || m_CurrentQueue != m_Records[0].stream)
        return false;
    // result lives in this stack frame and its address goes into the stream. The wait on the
    // worker's done semaphore before returning keeps that address valid until the answer has been
    // written.
    bool result = false;
    WriteCommand(kGfxCmdCaptureScreenshot);
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(32));
    if (record == nullptr)
        return false;
    // 32-byte record: x, y, width and height as 32-bit integers at offsets 0 to 15, the pixel
    // destination address at 16 and the result address at 24. destination must stay valid until
    // the wait returns.
    const int32_t values[4] = { x, y, width, height };
    std::memcpy(record, values, 16);
    const uint64_t pixels = uint64_t(reinterpret_cast<uintptr_t>(destination));
    const uint64_t answer = uint64_t(reinterpret_cast<uintptr_t>(&result));
    std::memcpy(record + 16, &pixels, 8);
    std::memcpy(record + 24, &answer, 8);
    SubmitCommands();
    WaitForWorker(m_Worker->GetDoneSemaphore());
    return result;
}

bool GfxDeviceClient::ReadbackImage(void* image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    if (!m_Serializing)
        return m_RealDevice != nullptr && m_RealDevice->ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    if (m_Worker == nullptr || m_CurrentQueue != m_Records[0].stream)
        return false;
    bool result = false;
    WriteCommand(kGfxCmdReadbackImage);
    // 40-byte record: the image address at 0, the six 32-bit integers at 8 to 31, and the result
    // address at 32. The same stack-result wait as CaptureScreenshot applies.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(40));
    if (record == nullptr)
        return false;
    const uint64_t target = uint64_t(reinterpret_cast<uintptr_t>(image));
    const int32_t values[6] = { x, y, width, height, destinationX, destinationY };
    const uint64_t answer = uint64_t(reinterpret_cast<uintptr_t>(&result));
    std::memcpy(record, &target, 8);
    std::memcpy(record + 8, values, 24);
    std::memcpy(record + 32, &answer, 8);
    SubmitCommands();
    WaitForWorker(m_Worker->GetDoneSemaphore());
    return result;
}

void GfxDeviceClient::SynchronizeContextState()
{
    if (!m_Serializing)
    {
        if (m_RealDevice == nullptr)
            return;
        m_RealDevice->SynchronizeContextState();
        // After the real device synchronizes, the back-buffer records are relinked to the real
        // device's current back-buffer surfaces.
        m_ClientBackBufferColor.realSurface = m_RealDevice->GetBackBufferColorSurface();
        m_ClientBackBufferDepth.realSurface = m_RealDevice->GetBackBufferDepthSurface();
        return;
    }
    // The worker refreshes the back-buffer records, so the call waits even
    // though nothing is returned.
    if (m_Worker == nullptr || m_CurrentQueue != m_Records[0].stream)
        return;
    WriteCommand(kGfxCmdSynchronizeContextState);
    // 24-byte record: a zero word, then the addresses of the colour and depth back-buffer records.
    uint64_t* record = static_cast<uint64_t*>(WriteRecord8(24));
    if (record == nullptr)
        return;
    record[0] = 0;
    record[1] = uint64_t(reinterpret_cast<uintptr_t>(&m_ClientBackBufferColor));
    record[2] = uint64_t(reinterpret_cast<uintptr_t>(&m_ClientBackBufferDepth));
    SubmitCommands();
    WaitForWorker(m_Worker->GetDoneSemaphore());
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), x, y, width, height);
        return;
    }
    // The grab is submitted but not waited on, so the call returns before the copy happens.
    WriteCommand(kGfxCmdGrabIntoRenderTexture);
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(32));
    if (record == nullptr)
        return;
    // 32-byte record: the colour and depth client handles as 64-bit values, then x, y, width and
    // height as 32-bit integers.
    const uint64_t surfaces[2] = { uint64_t(reinterpret_cast<uintptr_t>(color)), uint64_t(reinterpret_cast<uintptr_t>(depth)) };
    const int32_t values[4] = { x, y, width, height };
    std::memcpy(record, surfaces, 16);
    std::memcpy(record + 16, values, 16);
    SubmitCommands();
}

// ---- Random-write targets ----

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, uint32_t textureID)
{
    // Only a single flag is kept; any texture or buffer binding sets it, and
    // ClearRandomWriteTargets clears it. The index and IDs are not tracked on the client.
    m_RandomWriteTargetsBound = true;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetRandomWriteTargetTexture);
        Write<int32_t>(index);
        Write<uint32_t>(textureID);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetRandomWriteTargetTexture(index, textureID);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, int32_t bufferID)
{
    m_RandomWriteTargetsBound = true;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetRandomWriteTargetBuffer);
        Write<int32_t>(index);
        Write<int32_t>(bufferID);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetRandomWriteTargetBuffer(index, bufferID);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsBound = false;
    // Clears the client flag before recording or forwarding the clear.
    CLIENT_RECORD_OR_FORWARD_0(kGfxCmdClearRandomWriteTargets, ClearRandomWriteTargets());
}

bool GfxDeviceClient::HasRandomWriteTargets() const
{
    // True only when the caps bit 0x8000 is set and some target has been bound since the last
    // clear.
    return (GetGraphicsCaps().shaderCaps & 0x8000) != 0 && m_RandomWriteTargetsBound;
}

// ---- Queries answered by the real device ----

bool GfxDeviceClient::IsRenderTextureSizeSupported(int a, int b) const
{
    // Without a real device, the base class's answer is used.
    return m_RealDevice != nullptr ? m_RealDevice->IsRenderTextureSizeSupported(a, b) : GfxDevice::IsRenderTextureSizeSupported(a, b);
}

int GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

bool GfxDeviceClient::IsOperational() const
{
    // A client without a real device is never reported operational.
    return m_RealDevice != nullptr && m_RealDevice->IsOperational();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    if (m_RealDevice == nullptr)
        return nullptr;
    // The real device is called directly from this thread even while serializing, with no command
    // written. The call is bracketed by taking and releasing thread ownership.
    AcquireThreadOwnership();
    void* native = m_RealDevice->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return native;
}

void* GfxDeviceClient::GetNativeTexturePointer(uint32_t textureID)
{
    if (m_RealDevice == nullptr)
        return nullptr;
    // Same direct call under thread ownership as GetNativeGfxDevice, for one texture ID.
    AcquireThreadOwnership();
    void* native = m_RealDevice->GetNativeTexturePointer(textureID);
    ReleaseThreadOwnership();
    return native;
}

void GfxDeviceClient::SetActiveDisplay(int display)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetActiveDisplay);
        Write<int32_t>(display);
        // Submitted at once while serializing.
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetActiveDisplay(display);
}

// ---- Asynchronous uploads ----

void GfxDeviceClient::AsyncResourceUpload(int timeSliceMilliseconds, int bufferSizeMegabytes, uint32_t stopTextureID)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdAsyncResourceUpload);
        Write<int32_t>(timeSliceMilliseconds);
        Write<int32_t>(bufferSizeMegabytes);
        Write<uint32_t>(stopTextureID);
        // The three values are written in argument order and submitted at once.
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->AsyncResourceUpload(timeSliceMilliseconds, bufferSizeMegabytes, stopTextureID);
}

void GfxDeviceClient::SyncAsyncResourceUpload(uint32_t textureID, void* data, bool flag, int value)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSyncAsyncResourceUpload);
        // Layout: the texture ID, then a 16-byte record holding the data address and the flag as a
        // 64-bit 0 or 1, then the 32-bit value. The whole command is submitted at once.
        Write<uint32_t>(textureID);
        uint64_t* record = static_cast<uint64_t*>(WriteRecord8(16));
        if (record == nullptr)
            return;
        record[0] = uint64_t(reinterpret_cast<uintptr_t>(data));
        record[1] = flag ? 1u : 0u;
        Write<int32_t>(value);
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SyncAsyncResourceUpload(textureID, data, flag, value);
}
