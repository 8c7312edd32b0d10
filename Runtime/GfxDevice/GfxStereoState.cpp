/*
 * Keeps a CPU copy of the two stereo constant blocks and mirrors every write to the installed
 * ISinglePassStereoImpl. Matrices set per eye are kept by slot, and the upload step writes them at
 * fixed byte offsets. Eye Both goes to the mono block at the left-eye offset. Left and right go to
 * the per-eye block, with the right eye 64 bytes further for a matrix and 16 for a vector.
 * Initialize binds the device that projection adjustment reads and registers both blocks, so it
 * belongs before the setters.
 */
#include "Runtime/GfxDevice/GfxStereoState.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinConstantBufferNames.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Byte offsets into each 1088-byte block. Each matrix entry takes 128 bytes: the left eye first,
// then the right at +64. The camera position is two 16-byte vectors at 1024, and the scale-offset
// is two more at 1056, ending exactly at 1088.
enum
{
    kMonoBlock = 0,
    kPerEyeBlock = 1,
    kOffsetProjection = 0,
    kOffsetView = 128,
    kOffsetInverseView = 256,
    kOffsetViewProjection = 384,
    kOffsetType16 = 512,
    kOffsetType17 = 640,
    kOffsetType4 = 768,
    kOffsetCameraToWorld = 896,
    kOffsetCameraPosition = 1024,
    kOffsetScaleOffset = 1056,
    kStereoSlotBoth = 2,
};

// Multiplies into a copy, so out may alias lhs or rhs.
void StereoMultiply(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    Matrix4x4f result = lhs;
    result *= rhs;
    out = result;
}

// Left and Both share store 0; only Right uses store 1.
int StereoStoreEye(int eye)
{
    return eye == kStereoEyeRight ? 1 : 0;
}
}

DefaultGfxDeviceImpl& DefaultGfxDeviceImpl::Get()
{
    // One function-local instance, shared by every state that has no implementation installed.
    static DefaultGfxDeviceImpl impl;
    return impl;
}

GfxStereoState::GfxStereoState()
    : m_Saved(false), m_Enabled(0), m_ActiveSlot(kStereoSlotBoth), m_Impl(&DefaultGfxDeviceImpl::Get()), m_Device(nullptr)
{
    // Zeroed blocks mean that a block never written holds zeros, and that a restore before any
    // save copies zeros back.
    std::memset(m_Blocks, 0, sizeof(m_Blocks));
    std::memset(m_SavedBlocks, 0, sizeof(m_SavedBlocks));
    std::memset(m_Viewports, 0, sizeof(m_Viewports));
}

void GfxStereoState::Initialize(GfxDevice& device)
{
    m_Device = &device;
    // Mono: the whole target for both eyes; per eye: the left and right halves.
    const Vector4f scaleOffset[2][2] = {
        { Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f) },
        { Vector4f(0.5f, 1.0f, 0.0f, 0.0f), Vector4f(0.5f, 1.0f, 0.5f, 0.0f) },
    };
    // Writes both blocks' scale-offset pairs at 1056 and 1072. For example, the per-eye right
    // entry is (0.5, 1, 0.5, 0): half the width, shifted half a target to the right.
    for (int block = 0; block < 2; ++block)
        for (int eye = 0; eye < 2; ++eye)
            std::memcpy(m_Blocks[block] + kOffsetScaleOffset + eye * 16, &scaleOffset[block][eye], sizeof(Vector4f));
    const BuiltinConstantBufferNameIds& names = GetBuiltinConstantBufferNameIds();
    m_Impl->RegisterConstantBlock(kMonoBlock, names.stereoGlobals.index, kStereoConstantBlockSize, m_Blocks[kMonoBlock]);
    m_Impl->RegisterConstantBlock(kPerEyeBlock, names.stereoGlobalsLeftRight.index, kStereoConstantBlockSize, m_Blocks[kPerEyeBlock]);
    m_ActiveSlot = kStereoSlotBoth;
}

// Maps a StereoMatrixType to its store slot. Slot 7 is kept for the device-adjusted projection,
// and unknown types give -1.
int GfxStereoState::MatrixSlot(int type)
{
    switch (type)
    {
        case kStereoMatrixProjection: return 0;
        case kStereoMatrixView: return 1;
        case kStereoMatrixViewProjection: return 2;
        case kStereoMatrixType4: return 3;
        case kStereoMatrixCameraToWorld: return 4;
        case kStereoMatrixType16: return 5;
        case kStereoMatrixType17: return 6;
        default: return -1;
    }
}

// Starts from a copy, then lets the underlying device (or else the bound one) rewrite it in place
// for the clip-space convention and the projection-inversion flag. With neither device, out stays
// a plain copy.
void GfxStereoState::AdjustProjection(const Matrix4x4f& projection, Matrix4x4f& out) const
{
    out = projection;
    GfxDevice* underlying = GetUnderlyingGfxDevicePtr();
    GfxDevice* device = underlying != nullptr ? underlying : m_Device;
    if (device != nullptr)
        device->CalculateDeviceProjectionMatrix(out, GetGraphicsCaps().usesOpenGLClipSpace, m_Device->GetBuiltinParamValues().invertProjectionMatrix);
}

void GfxStereoState::Upload(int eye, int offsetEye0, const Matrix4x4f& matrix)
{
    const int block = eye == kStereoEyeBoth ? kMonoBlock : kPerEyeBlock;
    // For example, a right-eye view goes to block 1 at 128 + 64 = 192, while a Both view goes to
    // block 0 at 128.
    const int offset = offsetEye0 + (eye == kStereoEyeRight ? 64 : 0);
    std::memcpy(m_Blocks[block] + offset, matrix.GetPtr(), sizeof(Matrix4x4f));
    m_Impl->UploadMatrix(block, offset, matrix);
}

void GfxStereoState::UploadVector(int eye, int offsetEye0, const Vector4f& vector)
{
    const int block = eye == kStereoEyeBoth ? kMonoBlock : kPerEyeBlock;
    // For example, the right-eye camera position lands at 1024 + 16 = 1040.
    const int offset = offsetEye0 + (eye == kStereoEyeRight ? 16 : 0);
    std::memcpy(m_Blocks[block] + offset, &vector, sizeof(Vector4f));
    m_Impl->UploadVector(block, offset, vector);
}

void GfxStereoState::SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix)
{
    const int e = StereoStoreEye(eye);
    const int slot = MatrixSlot(type);
    // View-projection is derived and cannot be set, so the store step is skipped for it and for
    // unknown types.
    if (slot < 0 || type == kStereoMatrixViewProjection)
        ErrorString("Trying to set an unsupported stereo matrix.");
    else
    {
        m_Matrices[e][slot] = matrix;
        // Slot 0 keeps the matrix as given. Slot 7 keeps the device-adjusted one, which is what
        // gets uploaded and what view-projection products use.
        if (type == kStereoMatrixProjection)
            AdjustProjection(matrix, m_Matrices[e][kDeviceProjectionSlot]);
        else if (type == kStereoMatrixView)
        {
            // With stereo enabled, a shared view is copied into both eye stores, and both eyes'
            // view-projections are rebuilt into the per-eye block. View-projection is rebuilt only
            // here, so a projection set after the view is not in the product until the next
            // rebuild.
            if (eye == kStereoEyeBoth && m_Enabled != 0)
            {
                m_Matrices[0][1] = matrix;
                m_Matrices[1][1] = matrix;
                UpdateStereoViewProjection(kStereoEyeLeft);
                UpdateStereoViewProjection(kStereoEyeRight);
            }
            else
                UpdateStereoViewProjection(eye);
        }
    }

    // The upload step sends each type to its own offset in the block that the eye selects.
    switch (type)
    {
        case kStereoMatrixProjection:
            Upload(eye, kOffsetProjection, m_Matrices[e][kDeviceProjectionSlot]);
            break;
        case kStereoMatrixView:
        {
            Matrix4x4f inverse;
            matrix.InvertGeneral3D(inverse);
            Upload(eye, kOffsetView, matrix);
            Upload(eye, kOffsetInverseView, inverse);
            Upload(eye, kOffsetViewProjection, m_Matrices[e][2]);
            break;
        }
        case kStereoMatrixCameraToWorld:
            Upload(eye, kOffsetCameraToWorld, matrix);
            // Elements 12 to 14 (the translation in column-major storage) are uploaded as a point
            // with w = 1.
            UploadVector(eye, kOffsetCameraPosition, Vector4f(matrix[12], matrix[13], matrix[14], 1.0f));
            break;
        case kStereoMatrixType4:
            Upload(eye, kOffsetType4, matrix);
            break;
        case kStereoMatrixType16:
            Upload(eye, kOffsetType16, matrix);
            break;
        case kStereoMatrixType17:
            Upload(eye, kOffsetType17, matrix);
            break;
        default:
            ErrorString("Invalid param to SetStereoMatrix()");
            break;
    }
}

void GfxStereoState::GetStereoMatrix(int eye, int type, Matrix4x4f& out) const
{
    // Unlike the setter, this accepts view-projection (slot 2). Eye Both reads store 0.
    const int slot = MatrixSlot(type);
    if (slot < 0)
    {
        ErrorString("Trying to get an unsupported stereo matrix.");
        return;
    }
    out = m_Matrices[StereoStoreEye(eye)][slot];
}

void GfxStereoState::UpdateStereoViewProjection(int eye)
{
    const int e = StereoStoreEye(eye);
    // The device-adjusted projection (slot 7) times the view (slot 1) goes into slot 2, using
    // whatever projection that store last received.
    StereoMultiply(m_Matrices[e][kDeviceProjectionSlot], m_Matrices[e][1], m_Matrices[e][2]);
    Upload(eye, kOffsetViewProjection, m_Matrices[e][2]);
}

void GfxStereoState::SetStereoViewport(int eye, const GfxViewport& viewport, int stereoTarget)
{
    const int e = StereoStoreEye(eye);
    m_Viewports[e] = viewport;
    // The viewport is applied at once only while stereo target 1 is active and the store matches
    // the active slot. SetStereoTarget sets that slot to 0 there, so only a left or Both viewport
    // applies immediately.
    if (stereoTarget == 1 && e == m_ActiveSlot)
        m_Impl->ApplyViewport(viewport);
}

void GfxStereoState::SetStereoConstants(const Vector4f* constants)
{
    m_Impl->SetStereoConstants(constants);
    // Reads two vectors, so the caller must pass at least two.
    m_Constants[0] = constants[0];
    m_Constants[1] = constants[1];
    // Active slot 2 (both eyes) uploads the first constant.
    m_Impl->UploadStereoConstants(m_Constants[m_ActiveSlot == kStereoSlotBoth ? 0 : m_ActiveSlot]);
}

void GfxStereoState::SetStereoTarget(int target, int previousTarget, const GfxViewport& currentViewport)
{
    // Target 1 starts on the left viewport. Returning to 0 from 1 restores the caller's viewport.
    // Any other target only selects slot 0.
    if (target == 1)
    {
        m_Impl->ApplyViewport(m_Viewports[0]);
        m_ActiveSlot = 0;
    }
    else if (target == 0)
    {
        if (previousTarget == 1)
            m_Impl->ApplyViewport(currentViewport);
        m_ActiveSlot = kStereoSlotBoth;
    }
    else
        m_ActiveSlot = 0;
}

void GfxStereoState::SaveStereoConstants()
{
    // Snapshots only the constant blocks; matrices, viewports and constants are not saved.
    std::memcpy(m_SavedBlocks, m_Blocks, sizeof(m_Blocks));
    m_Saved = true;
}

void GfxStereoState::RestoreStereoConstants()
{
    // Restores the last snapshot (zeros if none was taken) and hands the implementation both
    // blocks at once.
    std::memcpy(m_Blocks, m_SavedBlocks, sizeof(m_Blocks));
    m_Impl->RestoreConstants(m_Blocks);
    m_Saved = false;
}
