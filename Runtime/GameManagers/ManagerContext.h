// The manager table: one process-wide record of 28 slots, each holding the
// game manager of one class (0-23 the global managers, loaded from the
// global managers file at start-up; 24-27 the level managers of the active
// scene) and the class expected in it, found by name once the classes are
// registered (null when the class is not part of the build).
//
// In the global managers file the manager of slot i is the object with
// local identifier i + 1. Start-up runs two passes: LoadGlobalManagers (the
// six managers needed before graphics, checked against their classes) and
// LoadManagerAssets (every global manager whose class exists, then the
// manager assets file through its PreloadData object). Both return their
// error text, empty on success; the caller reports it and stops.
//
// LoadManagerAssets reads the assets file's PreloadData (local identifier 1)
// only once that class is registered by the scene-loading layer; until then
// it answers "PreloadData is missing. It should always be there.". With the
// class registered it loads the assets file completely; loading the
// preload data's own list first arrives with the PreloadData class.
//
// Threading: written at start-up and by scene activation, read everywhere,
// all on the main thread. Slot numbers outside 0-27 answer null / false and
// are ignored by the setter.
//
//   FindManagerClasses();
//   core::string error = LoadGlobalManagers("globalgamemanagers");
//   if (!error.empty()) ... stop the start-up
//   BuildSettings* settings = static_cast<BuildSettings*>(GetManagerFromContext(ManagerContext::kBuildSettings));
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

class Object;
class Type;

struct ManagerContext
{
    enum Slot
    {
        kPlayerSettings = 0,
        kInputManager = 1,
        kTagManager = 2,
        kAudioManager = 3,
        kScriptMapper = 4,
        kMonoManager = 5,
        kGraphicsSettings = 6,
        kTimeManager = 7,
        kDelayedCallManager = 8,
        kPhysicsManager = 9,
        kBuildSettings = 10,
        kQualitySettings = 11,
        kResourceManager = 12,
        kNetworkManager = 13,
        kMasterServerInterface = 14,
        kNavMeshProjectSettings = 15,
        kPhysics2DSettings = 16,
        kClusterInputManager = 17,
        kRuntimeInitializeOnLoadManager = 18,
        kCloudWebServicesManager = 19,
        kMiruxAnalyticsManager = 20,
        kMiruxConnectSettings = 21,
        kCrashReportManager = 22,
        kPerformanceReportingManager = 23,
        kOcclusionCullingSettings = 24,
        kRenderSettings = 25,
        kLightmapSettings = 26,
        kNavMeshSettings = 27,

        kGlobalManagerCount = 24,
        kManagerCount = 28,
    };

    // The mask of LoadManagerAssets that names every global slot.
    static constexpr uint32_t kAllGlobalManagersMask = (1u << kGlobalManagerCount) - 1u;

    Object* m_Managers[kManagerCount];
    const Type* m_ManagerClasses[kManagerCount];
};

ManagerContext& GetManagerContext();
// The class name expected in a slot ("PlayerSettings" ...); null outside 0-27.
const char* GetManagerClassName(int slot);

Object* GetManagerFromContext(int slot);
bool IsManagerSet(int slot);
void SetManagerInContext(int slot, Object* manager);

// Looks every slot's class up by name in the type registry.
void FindManagerClasses();

// Loads slots 0, 1, 10, 6, 11, 18 from (path, slot + 1); each must be of its
// slot's expected class. Error text, empty on success.
core::string LoadGlobalManagers(const core::string& managersPath);
// Loads every global slot in `slotMask` whose class exists (null when not
// loaded), then the manager assets file. Error text, empty on success.
core::string LoadManagerAssets(const core::string& managersPath, const core::string& assetsPath, uint32_t slotMask);
