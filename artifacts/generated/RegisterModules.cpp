#include "artifacts/generated/RegisterModules.h"

#include "Runtime/Misc/ModuleCallbacks.h"

// Every registrar adds one callback to arrays [1], [0] and [2], in that
// order. A module that publishes an object passes its own create and destroy
// steps when its room lands, and its registrar moves to that room.

void RegisterCloudWebServicesModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterParticleSystemModule()
{
    // Filled by the particle system module: ParticlesModule published as IParticleSystem.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterTerrainModule()
{
    // Filled by the terrain module: the terrain manager published as ITerrainManager.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterTerrainPhysicsModule()
{
    // Filled by the terrain physics module: TerrainPhysicsModule published as ITerrainPhysics.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterTextRenderingModule()
{
    // Filled by the text rendering module: TextRenderingModule published as TextRendering::ITextRendering, its hook and listeners, its cached fonts released on destroy.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterUIModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterConnectModule()
{
    // Filled by the connect module: the connect service and client, created once and shut down.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterAIModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterAnalyticsModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterIMGUIModule()
{
    // Filled by the immediate-mode GUI module: IMGUIModule published as IIMGUI and the GUI state.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterImageDecoderModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterScreenCaptureModule()
{
    // Filled by the screen capture module: CaptureScreenshotImplementation published as ICaptureScreenshot and its hook.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterVRModule()
{
    // Filled by the VR module: the VR device manager (label VR).
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterAdsModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterVideoModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterWebRequestModule()
{
    // Filled by the web request module: the web-request system initialised once with its per-frame hook, shut down on destroy.
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterImageConversionModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), nullptr, nullptr);
}

void RegisterModules()
{
    RegisterAnimationModule();
    RegisterAudioModule();
    RegisterCloudWebServicesModule();
    RegisterDirectorModule();
    RegisterParticleSystemModule();
    RegisterPhysicsModule();
    RegisterTerrainModule();
    RegisterTerrainPhysicsModule();
    RegisterTextRenderingModule();
    RegisterUIModule();
    RegisterConnectModule();
    RegisterAIModule();
    RegisterAnalyticsModule();
    RegisterIMGUIModule();
    RegisterImageDecoderModule();
    RegisterScreenCaptureModule();
    RegisterGameCenterModule();
    RegisterVRModule();
    RegisterAdsModule();
    RegisterVideoModule();
    RegisterWebRequestModule();
    RegisterJSONSerializeCallbacks();
    RegisterImageConversionModule();
}
