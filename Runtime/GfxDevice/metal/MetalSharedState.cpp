/*
 * Gives the back end its single shared state and swaps the device in it, retaining the new one
 * before releasing the old.
 */
#include "Runtime/GfxDevice/metal/MetalSharedState.h"

#include "Platform/Metal/MetalDevice.h"

MetalSharedState& GetMetalSharedState()
{
    static MetalSharedState s_State;
    return s_State;
}

void SetMetalSharedDevice(MTLDevice* device)
{
    MetalSharedState& state = GetMetalSharedState();
    MTLDevice* previous = state.device;
    state.device = MTLRetain(device);
    MTLRelease(previous);
}
