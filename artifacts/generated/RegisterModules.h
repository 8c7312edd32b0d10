// The generated module list: RegisterModules calls the registrar of every
// engine module, in the engine's fixed module order. Each registrar adds one
// callback to the module record's arrays [1], [0] and [2], in that order
// (Runtime/Misc/ModuleCallbacks.h). Called only by EnsureModulesRegistered.
//
// Threading: main thread, once per process, at engine start.
#pragma once

void RegisterModules();

// The module registrars, in registration order.
void RegisterAnimationModule();
void RegisterAudioModule();
void RegisterCloudWebServicesModule();
void RegisterDirectorModule();
void RegisterParticleSystemModule();
void RegisterPhysicsModule();
void RegisterTerrainModule();
void RegisterTerrainPhysicsModule();
void RegisterTextRenderingModule();
void RegisterUIModule();
void RegisterConnectModule();
void RegisterAIModule();
void RegisterAnalyticsModule();
void RegisterIMGUIModule();
void RegisterImageDecoderModule();
void RegisterScreenCaptureModule();
void RegisterGameCenterModule();
void RegisterVRModule();
void RegisterAdsModule();
void RegisterVideoModule();
void RegisterWebRequestModule();
void RegisterJSONSerializeCallbacks();
void RegisterImageConversionModule();
