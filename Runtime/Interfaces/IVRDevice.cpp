#include "Runtime/Interfaces/IVRDevice.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
IVRDevice* s_IVRDevice = nullptr;

// The device outlives the module callbacks; it goes when the statics are released.
void CleanupIVRDevice(void*)
{
    MIRUX_DELETE(s_IVRDevice, kMemVR);
    s_IVRDevice = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_IVRDeviceRegistration(nullptr, &CleanupIVRDevice, 0);
}

IVRDevice* GetIVRDevice()
{
    return s_IVRDevice;
}

void SetIVRDevice(IVRDevice* value)
{
    s_IVRDevice = value;
}
