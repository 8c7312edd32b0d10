// The OpenGL ES device's built-in constant buffers: the transform matrices
// and the two-eye camera data in two 1088-byte stereo blocks that shaders
// read, the stereo target modes with their eye selection and eye mask, and
// the per-eye scissor rectangles.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Byte offsets in a stereo block; eye 1 is 64 bytes on for matrices and 16
// for vectors.
const int kBlockProjection = 0;
// Each offset steps by 128 bytes, room for two 64-byte matrices, one per eye.
const int kBlockView = 128;
const int kBlockInverseView = 256;
const int kBlockViewProjection = 384;
const int kBlockKind16 = 512;
const int kBlockKind17 = 640;
const int kBlockKind4 = 768;
const int kBlockKind5 = 896;
// Camera positions are 16-byte vectors, with eye 1 at 1040.
const int kBlockCameraPosition = 1024;
const int kMatrixBytes = 64;

// Quad-buffered back buffers (desktop enums).
const GLenum kGLBackLeft = 0x0402;
const GLenum kGLBackRight = 0x0403;
}

// Keeps the CPU copy and the uniform buffer in step. SetStereoMatrix, the save and restore pair
// and SetupStereoDrawConstants all read the CPU copy. Callers keep offset plus size inside the
// block.
void GfxDeviceGLES::WriteStereoBlock(int block, int offset, const void* data, int size)
{
    std::memcpy(reinterpret_cast<uint8_t*>(m_StereoBlocks[block]) + offset, data, size_t(size));
    m_UniformBuffers.SetData(m_StereoBufferIndex[block], offset, data, size);
}

// ---- Matrices ----

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // The world matrix writes no block; it only marks the matrices dirty.
    m_MatricesDirty = true;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    // The base call runs first because it fills the builtin matrix that is copied into block 0 at
    // eye 0's slot.
    WriteStereoBlock(0, kBlockProjection, m_BuiltinParams.matrices[kBuiltinMatrixProjection].GetPtr(), kMatrixBytes);
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    WriteStereoBlock(0, kBlockView, m_BuiltinParams.matrices[kBuiltinMatrixView].GetPtr(), kMatrixBytes);
    WriteStereoBlock(0, kBlockInverseView, m_BuiltinParams.matrices[kBuiltinMatrixInvView].GetPtr(), kMatrixBytes);
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    WriteStereoBlock(0, kBlockViewProjection, m_BuiltinParams.matrices[kBuiltinMatrixViewProj].GetPtr(), kMatrixBytes);
}

void GfxDeviceGLES::SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix)
{
    int offset = 0;
    switch (type)
    {
        case kStereoMatrixProjection: offset = kBlockProjection; break;
        case kStereoMatrixView: offset = kBlockView; break;
        case kStereoMatrixType4: offset = kBlockKind4; break;
        case kStereoMatrixCameraToWorld: offset = kBlockKind5; break;
        case kStereoMatrixType16: offset = kBlockKind16; break;
        case kStereoMatrixType17: offset = kBlockKind17; break;
        // An unknown type logs an error and returns before the base class or any block is updated.
        default:
            ErrorString("Invalid param to SetStereoMatrix()");
            return;
    }
    GfxDevice::SetStereoMatrix(eye, type, matrix);
    // Both eyes write the mono block; one eye its half of the side-by-side one.
    const int block = eye == kStereoEyeBoth ? 0 : 1;
    const int slot = eye == kStereoEyeRight ? 1 : 0;
    const int eyeOffset = slot * kMatrixBytes;
    Matrix4x4f value = matrix;
    if (type == kStereoMatrixProjection)
    {
        // Only the block gets the device form (clip-space convention and inversion applied); the
        // base class receives the raw matrix.
        CalculateDeviceProjectionMatrix(value, GetGraphicsCaps().usesOpenGLClipSpace, m_BuiltinParams.invertProjectionMatrix);
        WriteStereoBlock(block, offset + eyeOffset, value.GetPtr(), kMatrixBytes);
        return;
    }
    WriteStereoBlock(block, offset + eyeOffset, value.GetPtr(), kMatrixBytes);
    // The view-projection uses the projection already in this eye's slot. Setting the projection
    // first gives a matching product, and a later projection change does not update it.
    if (type == kStereoMatrixView)
    {
        Matrix4x4f inverse;
        value.InvertGeneral3D(inverse);
        WriteStereoBlock(block, kBlockInverseView + eyeOffset, inverse.GetPtr(), kMatrixBytes);
        Matrix4x4f projection;
        std::memcpy(projection.GetPtr(), reinterpret_cast<const uint8_t*>(m_StereoBlocks[block]) + kBlockProjection + eyeOffset, kMatrixBytes);
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(&projection, &value, &viewProjection);
        WriteStereoBlock(block, kBlockViewProjection + eyeOffset, viewProjection.GetPtr(), kMatrixBytes);
    }
    else if (type == kStereoMatrixCameraToWorld)
    {
        // The translation column, m[12] to m[14], is stored as a position with w = 1.
        const float* m = value.GetPtr();
        const float position[4] = { m[12], m[13], m[14], 1.0f };
        WriteStereoBlock(block, kBlockCameraPosition + slot * 16, position, 16);
    }
}

// ---- Stereo targets and eyes ----

void GfxDeviceGLES::SetStereoViewport(int eye, const GfxViewport& viewport)
{
    GfxDevice::SetStereoViewport(eye, viewport);
    // The current mode is reapplied with itself as previous. Mode 1 then moves GL to the left
    // eye's viewport, and mode 0 is skipped.
    const int mode = m_BuiltinParams.stereoTarget;
    if (mode != 0)
        ApplyStereoTarget(mode, mode);
}

void GfxDeviceGLES::SetStereoConstants(const Vector4f* rects)
{
    // A null pointer changes nothing, not even the scissor switch.
    if (rects == nullptr)
        return;
    // Scissoring is on from here; GL's switch follows with the rectangle.
    if (!m_ScissorEnabled)
    {
        m_Driver.Enable(kGLESCapScissorTest);
        m_ScissorEnabled = true;
    }
    // The float rectangles are truncated to ints, so 10.7 becomes 10. Index 0 is the left eye and
    // 1 the right.
    for (int eye = 0; eye < 2; ++eye)
        m_StereoScissor[eye] = GfxViewport{ int32_t(rects[eye].x), int32_t(rects[eye].y), int32_t(rects[eye].z), int32_t(rects[eye].w) };
    // For kStereoEyeBoth and the left eye, rectangle 0 is applied.
    const GfxViewport& current = m_StereoScissor[m_CurrentEye == kStereoEyeRight ? 1 : 0];
    m_Scissor = current;
    GetFramebuffers().SetScissor(current);
}

void GfxDeviceGLES::LinkStereoConstantBuffers(int leftNameID, int rightNameID, int targetNameID, int size)
{
    m_UniformBuffers.LinkAliases(leftNameID, rightNameID, targetNameID, size);
}

void GfxDeviceGLES::SetSinglePassStereo(int mask)
{
    // Only stored here; SetupStereoDrawConstants reads it.
    m_StereoEyeMask = mask;
}

void GfxDeviceGLES::SaveStereoConstants()
{
    // Only block 1 is saved. Restore copies it back and hands the whole block to the uniform
    // buffers again.
    std::memcpy(m_SavedStereoBlock, m_StereoBlocks[1], kStereoBlockSize);
    m_StereoConstantsSaved = true;
}

void GfxDeviceGLES::RestoreStereoConstants()
{
    std::memcpy(m_StereoBlocks[1], m_SavedStereoBlock, kStereoBlockSize);
    m_UniformBuffers.Add(GetStereoBufferNameID(1), kStereoBlockSize, m_StereoBlocks[1]);
    m_StereoConstantsSaved = false;
}

void GfxDeviceGLES::SetStereoTarget(int target)
{
    const int previous = m_BuiltinParams.stereoTarget;
    // Repeating the same target does nothing: no reapply and no dirty mark.
    if (target == previous)
        return;
    m_BuiltinParams.stereoTarget = target;
    ApplyStereoTarget(target, previous);
    MarkTransformDirty();
}

void GfxDeviceGLES::ApplyStereoTarget(int target, int previous)
{
    if (target == 0)
    {
        // The mono viewport goes back to GL only when leaving mode 1, because SetViewport skips GL
        // during that mode.
        if (previous == 1)
            GetFramebuffers().SetViewport(m_Viewport);
        m_CurrentEye = kStereoEyeBoth;
    }
    else if (target == 1)
    {
        // Mode 1 starts on the left eye's viewport. Every other nonzero mode selects the left eye
        // without touching the viewport.
        GetFramebuffers().SetViewport(m_Stereo.GetViewport(kStereoEyeLeft));
        m_CurrentEye = kStereoEyeLeft;
    }
    else
        m_CurrentEye = kStereoEyeLeft;
}

void GfxDeviceGLES::SwitchStereoEye()
{
    // The eye alternates, and from kStereoEyeBoth it goes to the left eye.
    m_CurrentEye = m_CurrentEye == kStereoEyeLeft ? kStereoEyeRight : kStereoEyeLeft;
    GetFramebuffers().SetViewport(m_Stereo.GetViewport(m_CurrentEye));
    if (m_ScissorEnabled)
        GetFramebuffers().SetScissor(m_StereoScissor[m_CurrentEye]);
    m_UniformBuffers.Upload(m_CurrentEye, false);
}

void GfxDeviceGLES::SetStereoActiveEye(int eye)
{
    // Only a quad-buffered back buffer has a left and a right half.
    if (!GetGraphicsCaps().hasStereoQuadBuffer)
        return;
    const GLenum buffer = eye == kStereoEyeRight ? kGLBackRight : kGLBackLeft;
    // On desktop levels that have glDrawBuffer, that call is used; otherwise a one-entry
    // glDrawBuffers. If neither exists, nothing is sent.
    if (IsDesktopGLESLevel(m_Level) && m_Driver.gl.glDrawBuffer != nullptr)
        m_Driver.gl.glDrawBuffer(buffer);
    else if (m_Driver.gl.glDrawBuffers != nullptr)
        m_Driver.gl.glDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::FinishStereoEye()
{
    GetFramebuffers().InvalidateBackBuffer(false, true);
}

void GfxDeviceGLES::SetupStereoDrawConstants()
{
    const int mode = m_BuiltinParams.stereoTarget;
    // Only modes 2 and 3 with one eye masked out are affected.
    if ((mode != 2 && mode != 3) || m_StereoEyeMask == 3)
        return;
    // The eye left out of the mask got zeros for the draw; its values come back.
    const int hidden = (m_StereoEyeMask & 1) != 0 ? 1 : 0;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(m_StereoBlocks[1]);
    // Only the projection and view-projection of the hidden eye are uploaded again from the CPU
    // copy.
    for (int offset : { kBlockProjection, kBlockViewProjection })
    {
        const int at = offset + hidden * kMatrixBytes;
        m_UniformBuffers.SetData(m_StereoBufferIndex[1], at, block + at, kMatrixBytes);
    }
}
