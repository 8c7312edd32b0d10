/*
 * Holds the process-wide manager table and fills it at start-up. Each slot index maps to a class
 * name, and FindManagerClasses resolves those names to registered types. The two loading passes
 * then read the object with local identifier slot + 1 from the global managers file into that
 * slot. Both passes skip a slot whose class is null, so a pass run before FindManagerClasses loads
 * nothing and reports success. The accessors check the slot and answer null for anything outside
 * 0-27; the setter logs such a slot and leaves the table alone.
 */
#include "Runtime/GameManagers/ManagerContext.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Zero-initialised static storage: the table is empty before any constructor runs.
ManagerContext s_ManagerContext;

// Indexed by slot, so entry i must name the class of the Slot value i. FindManagerClasses, the
// first-pass error text and GetManagerClassName all read it by slot.
const char* const kManagerContextClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface",
    "NavMeshProjectSettings", "Physics2DSettings", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "MiruxAnalyticsManager", "MiruxConnectSettings", "CrashReportManager",
    "PerformanceReportingManager", "OcclusionCullingSettings", "RenderSettings", "LightmapSettings",
    "NavMeshSettings",
};

bool IsManagerSlotInRange(int slot)
{
    // Both ends are checked: -1 and 28 fail, while 0 and 27 pass.
    return slot >= 0 && slot < ManagerContext::kManagerCount;
}

// Loads (file, slot + 1) through a reference, so an object already in memory is reused.
Object* LoadManagerFromFile(const core::string& path, int slot)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // Without a persistent manager the load answers null, which the first pass reports as a failed
    // load of that slot.
    if (manager == nullptr)
        return nullptr;
    // The slot is widened to 64 bits before the + 1, so slot 0 asks for local identifier 1.
    const int32_t instanceID = manager->GetInstanceIDFromPathAndLocalID(path, int64_t(slot) + 1);
    // A missing file or identifier yields null here, as the tests of a missing file and a missing
    // object expect.
    return PPtr<Object>::FromInstanceID(instanceID).Dereference();
}
}

ManagerContext& GetManagerContext()
{
    return s_ManagerContext;
}

const char* GetManagerClassName(int slot)
{
    return IsManagerSlotInRange(slot) ? kManagerContextClassNames[slot] : nullptr;
}

Object* GetManagerFromContext(int slot)
{
    // The pointer is handed back as stored, with no class check; a slot never set reads null.
    return IsManagerSlotInRange(slot) ? s_ManagerContext.m_Managers[slot] : nullptr;
}

bool IsManagerSet(int slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void SetManagerInContext(int slot, Object* manager)
{
    if (!IsManagerSlotInRange(slot))
    {
        // The table is left untouched; only the log records the attempt.
        ErrorString(FormatString("Manager slot %d is out of range", slot).c_str());
        return;
    }
    s_ManagerContext.m_Managers[slot] = manager;
}

void FindManagerClasses()
{
    TypeRegistry& registry = TypeRegistry::Get();
    // Overwrites all 28 entries on each call, so a name not registered resets its slot's class to
    // null.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        s_ManagerContext.m_ManagerClasses[slot] = registry.FindTypeByName(kManagerContextClassNames[slot]);
}

// Stops at the first failure. Slots earlier in kFirstPassSlots stay loaded and later ones are not
// touched.
core::string LoadGlobalManagers(const core::string& managersPath)
{
    // The managers the engine needs before graphics start, in dependency order.
    static const int kFirstPassSlots[] = {
        ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
        ManagerContext::kGraphicsSettings, ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager,
    };
    for (int slot : kFirstPassSlots)
    {
        const Type* expected = s_ManagerContext.m_ManagerClasses[slot];
        // A manager class this build does not contain leaves its entry empty;
        // a manager that is missing or of the wrong class is fatal.
        if (expected == nullptr)
        {
            // Clears any pointer left from before, so the slot reads as unset afterwards.
            s_ManagerContext.m_Managers[slot] = nullptr;
            continue;
        }
        Object* manager = LoadManagerFromFile(managersPath, slot);
        // A wrong class is not kept: typed getters cast the slot's object
        // without checking.
        const bool valid = manager != nullptr && manager->IsDerivedFrom(expected);
        // A refused slot is cleared before the error returns; the refused object itself stays
        // loaded.
        s_ManagerContext.m_Managers[slot] = valid ? manager : nullptr;
        if (!valid)
        {
            // For example, a bad slot 6 gives "Failed to load GraphicsSettings (internal index
            // #6)." followed by the two hint lines.
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                kManagerContextClassNames[slot], slot);
        }
    }
    return core::string();
}

core::string LoadManagerAssets(const core::string& managersPath, const core::string& assetsPath, uint32_t slotMask)
{
    // Bit i of the mask selects slot i. Only slots 0-23 are visited, so bits 24 and up are
    // ignored.
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        // A slot left out of the mask keeps whatever pointer it already held.
        if ((slotMask & (1u << slot)) == 0 || s_ManagerContext.m_ManagerClasses[slot] == nullptr)
            continue;
        // Unlike the first pass there is no class check and no error: a selected slot with no
        // object in the file becomes null.
        s_ManagerContext.m_Managers[slot] = LoadManagerFromFile(managersPath, slot);
    }

    // The assets file opens with its PreloadData; the class comes with scene loading.
    const Type* preloadDataType = TypeRegistry::Get().FindTypeByName("PreloadData");
    // Slot 0 maps to local identifier 1, the PreloadData object at the head of the assets file.
    Object* preloadData = preloadDataType != nullptr ? LoadManagerFromFile(assetsPath, 0) : nullptr;
    // The global managers loaded above stay in the table when this check fails.
    if (preloadData == nullptr || !preloadData->IsDerivedFrom(preloadDataType))
        return core::string("PreloadData is missing. It should always be there.");

    // A nonzero result counts as failure; the managers loaded above are kept.
    if (GetPersistentManager().LoadFileCompletelyAndIntegrate(assetsPath) != 0)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}
