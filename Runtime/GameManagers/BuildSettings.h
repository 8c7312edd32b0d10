// Build settings: the project-wide manager (manager slot 10) that tells the
// player what was built: the scenes in build order and their run-time file
// names ("level0", "level1", ...), the plug-ins to preload, the enabled VR
// devices, build tags and identity, rendering switches fixed at build time,
// the engine version the data was made with, class and script hashes and the
// preferred graphics interfaces. Loaded once with the global managers and
// read, never changed, afterwards. It also turns a scene name given by a
// script or the loader into a build index.
//
// Data made by an engine older than "5.0.0a1" cannot be played: reading such
// a stored version logs "Incompatible build settings." and ends the process
// with exit code 1 through the build settings' quit function (std::exit
// unless replaced; tests replace it). m_AuthToken is kept for the file format
// only; it is never logged or shown.
//
// Threading: main thread only, like every manager.
//
//   BuildSettings* settings = GetBuildSettings();
//   if (settings != nullptr && settings->GetSceneCount() > 0)
//   {
//       const core::string& first = settings->GetScenePathAt(0);
//       const int index = settings->GetSceneIndex("Levels/Intro");   // -1 when unknown
//       const core::string fileName = settings->GetLevelPathName(index);
//   }
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Utilities/Guid.h"
#include "Runtime/Utilities/Hash128.h"

// What ends the process when the stored data is too old; given the exit code.
typedef void (*BuildSettingsQuitFunction)(int exitCode);

class BuildSettings : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 141 };

    typedef std::pair<const Type*, Hash128> RuntimeClassHash;
    typedef std::pair<Hash128, Hash128> ScriptHash;

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Fills the level names from the scene list ("level%d").
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Scenes in build order; the position is the build index.
    size_t GetSceneCount() const { return m_Scenes.size(); }
    // The path of the scene at a build index; empty outside the list.
    const core::string& GetScenePathAt(int index) const;
    // The build index of a scene named by a script or the loader, or -1.
    int GetSceneIndex(const core::string& name) const;
    // The run-time file name of a scene ("level%d"); empty outside the list.
    core::string GetLevelPathName(int index) const;

    const std::vector<core::string>& GetScenes() const { return m_Scenes; }
    const std::vector<core::string>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const std::vector<core::string>& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    const std::vector<core::string>& GetBuildTags() const { return m_BuildTags; }
    const MiruxGUID& GetBuildGUID() const { return m_BuildGUID; }
    const core::string& GetVersion() const { return m_Version; }
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    // Ordered by type identity, then by the hash's two 64-bit halves.
    const std::vector<RuntimeClassHash>& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const std::vector<ScriptHash>& GetScriptHashes() const { return m_ScriptHashes; }

    bool HasShadows() const { return m_HasShadows; }
    bool HasSoftShadows() const { return m_HasSoftShadows; }
    bool HasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    bool IsDebugBuild() const { return m_IsDebugBuild; }
    bool GetUsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    bool HasClusterRendering() const { return m_HasClusterRendering; }

    // Replaces what ends the process on incompatible data; null restores
    // std::exit. Returns the previous function.
    static BuildSettingsQuitFunction SetQuitFunction(BuildSettingsQuitFunction quit);

private:
    // Logs and quits when the stored m_Version is older than the oldest
    // data this player reads.
    void CheckVersionCompatibility() const;
    void SortRuntimeClassHashes();

    std::vector<core::string> m_Scenes;
    std::vector<core::string> m_LevelNames;
    std::vector<core::string> m_PreloadedPlugins;
    std::vector<core::string> m_EnabledVRDevices;
    std::vector<core::string> m_BuildTags;
    MiruxGUID m_BuildGUID;
    std::vector<RuntimeClassHash> m_RuntimeClassHashes;
    std::vector<ScriptHash> m_ScriptHashes;
    bool m_HasShadows;
    bool m_HasSoftShadows;
    bool m_HasLocalLightShadows;
    bool m_EnableDynamicBatching;
    bool m_IsDebugBuild;
    bool m_UsesOnMouseEvents;
    bool m_HasClusterRendering;
    uint8_t m_Reserved[7];
    core::string m_AuthToken;
    core::string m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;
};

// The instance in manager slot 10, or null before the global managers load.
BuildSettings* GetBuildSettings();

// "Assets/" in front unless the name begins with it, ".mirux" after unless it
// ends with it; both tests ignore the case of A to Z.
core::string ScenePathFromName(const core::string& name);
// The path without its extension and, when it begins with "Assets/" (any
// case), without everything up to and including the first "/".
core::string SceneNameFromPath(const core::string& path);
