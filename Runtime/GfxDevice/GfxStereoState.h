// The device's single-pass stereo state: per-eye matrices, viewports and the
// two 1088-byte eye constant blocks that a single-pass stereo implementation
// uploads. The default implementation (DefaultGfxDeviceImpl) does nothing,
// so without a VR layer the uploads only reach the blocks kept here.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4f.h"

class GfxDevice;

// These are the values callers pass as type. MatrixSlot maps them to store slots, so the numbers
// need not be contiguous.
enum StereoMatrixType
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,     // derived; get only
    kStereoMatrixType4 = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixType16 = 16,
    kStereoMatrixType17 = 17,
};

// Both is stored with Left. 1088 is where the scale-offset pair that starts at 1056 ends.
enum
{
    kStereoEyeLeft = 0,
    kStereoEyeRight = 1,
    kStereoEyeBoth = 2,
    kStereoConstantBlockSize = 1088,
};

// Receives every block write. Block 0 is mono and block 1 is per eye; byteOffset indexes into the
// 1088-byte block given to RegisterConstantBlock.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() {}
    virtual void ApplyViewport(const GfxViewport& viewport) = 0;
    virtual void SetStereoConstants(const Vector4f* constants) = 0;
    virtual void UploadStereoConstants(const Vector4f& constant) = 0;
    virtual void Reserved4() = 0;
    virtual void RegisterConstantBlock(int block, int nameID, int size, const void* data) = 0;
    virtual void RestoreConstants(const void* blocks) = 0;
    virtual void UploadMatrix(int block, int byteOffset, const Matrix4x4f& matrix) = 0;
    virtual void UploadVector(int block, int byteOffset, const Vector4f& vector) = 0;
    virtual void Reserved9() = 0;
};

// Every hook is empty, so without an installed implementation only the CPU copies change.
class DefaultGfxDeviceImpl : public ISinglePassStereoImpl
{
public:
    void ApplyViewport(const GfxViewport&) override {}
    void SetStereoConstants(const Vector4f*) override {}
    void UploadStereoConstants(const Vector4f&) override {}
    void Reserved4() override {}
    void RegisterConstantBlock(int, int, int, const void*) override {}
    void RestoreConstants(const void*) override {}
    void UploadMatrix(int, int, const Matrix4x4f&) override {}
    void UploadVector(int, int, const Vector4f&) override {}
    void Reserved9() override {}

    static DefaultGfxDeviceImpl& Get();
};

class GfxStereoState
{
public:
    GfxStereoState();

    // The device construction step: scale-and-offset vectors, the blocks
    // registered with the implementation, slot 2 active.
    void Initialize(GfxDevice& device);

    // Null installs the shared default, so m_Impl is never null.
    void SetImplementation(ISinglePassStereoImpl* impl) { m_Impl = impl != nullptr ? impl : &DefaultGfxDeviceImpl::Get(); }
    ISinglePassStereoImpl& GetImplementation() { return *m_Impl; }

    void SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix);
    void GetStereoMatrix(int eye, int type, Matrix4x4f& out) const;
    void UpdateStereoViewProjection(int eye);
    void SetStereoViewport(int eye, const GfxViewport& viewport, int stereoTarget);
    void SetStereoConstants(const Vector4f* constants);
    void SetStereoTarget(int target, int previousTarget, const GfxViewport& currentViewport);
    void SaveStereoConstants();
    void RestoreStereoConstants();

    bool IsEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    int GetActiveSlot() const { return m_ActiveSlot; }
    // No range check: block must be 0 (mono) or 1 (per eye).
    const uint8_t* GetBlock(int block) const { return m_Blocks[block]; }
    // eye & 1 maps Both (2) to store 0, matching how eyes are stored.
    const GfxViewport& GetViewport(int eye) const { return m_Viewports[eye & 1]; }

private:
    // Slots 0 to 6 come from MatrixSlot; slot 7 holds the device-adjusted projection.
    enum { kMatrixSlotCount = 8, kDeviceProjectionSlot = 7 };

    static int MatrixSlot(int type);
    void AdjustProjection(const Matrix4x4f& projection, Matrix4x4f& out) const;
    void Upload(int eye, int offsetEye0, const Matrix4x4f& matrix);
    void UploadVector(int eye, int offsetEye0, const Vector4f& vector);

    // The CPU mirror of what the implementation was sent: index 0 is mono, 1 is per eye.
    uint8_t m_Blocks[2][kStereoConstantBlockSize];
    uint8_t m_SavedBlocks[2][kStereoConstantBlockSize];
    bool m_Saved;
    GfxViewport m_Viewports[2];
    Vector4f m_Constants[2];
    // The first index is the eye store: 0 for left or both, 1 for right.
    Matrix4x4f m_Matrices[2][kMatrixSlotCount];
    // Read only to decide whether a shared view is copied into both eye stores.
    int32_t m_Enabled;
    // Set to 0 or 2 (both) by SetStereoTarget and Initialize. It picks which stored viewport and
    // which constant apply.
    int32_t m_ActiveSlot;
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Device;
};
