/*
 * Implements the global manager that holds the built game's scene list, feature flags, build GUID,
 * version, class and script hashes and graphics APIs. Transfer reads and writes these in a fixed
 * order. On reading, it checks the stored version against the oldest supported one, which may end
 * the process through a replaceable quit function, and it turns stored class numbers back into
 * type pointers and sorts them. After loading, AwakeFromLoad builds one level name per scene.
 * GetSceneIndex, ScenePathFromName and SceneNameFromPath map between the scene names and paths
 * that callers use.
 */
#include "Runtime/GameManagers/BuildSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Hash128Serialize.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringHelpers.h"
#include "Runtime/Utilities/Version.h"

namespace
{
// The oldest engine whose data this player reads.
const char* const kBuildSettingsOldestVersion = "5.0.0a1";

// The default quit function, also restored when SetQuitFunction is given null.
void BuildSettingsExitProcess(int exitCode)
{
    std::exit(exitCode);
}

BuildSettingsQuitFunction s_BuildSettingsQuit = &BuildSettingsExitProcess;

// Static, so GetScenePathAt can hand out a reference for out-of-range indices that stays valid.
const core::string& BuildSettingsEmptyString()
{
    static const core::string empty;
    return empty;
}

// The serialized form of buildGUID: "GUID" with "data[0]" ... "data[3]".
struct BuildSettingsSerializedGUID
{
    MIRUX_DECLARE_SERIALIZE(GUID)
    uint32_t data[4] = {0, 0, 0, 0};
};

// Four 32-bit words named data[0] to data[3], in that order.
template<class TransferFunction>
void BuildSettingsSerializedGUID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data[0], "data[0]");
    transfer.Transfer(data[1], "data[1]");
    transfer.Transfer(data[2], "data[2]");
    transfer.Transfer(data[3], "data[3]");
}

// A runtimeClassHashes entry as stored: the class number (-1 for no type)
// under the type name "Type*", then the hash.
struct BuildSettingsSerializedClassHash
{
    MIRUX_DECLARE_SERIALIZE(pair)
    int32_t classID = -1;
    Hash128 hash;
};

template<class TransferFunction>
void BuildSettingsSerializedClassHash::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(classID, "first", "Type*");
    transfer.Transfer(hash, "second");
}

// Copies the first 8 hash bytes into high and the next 8 into low in native byte order, so the
// comparison below orders by these integer values, not byte by byte.
void BuildSettingsHashHalves(const Hash128& hash, uint64_t& high, uint64_t& low)
{
    std::memcpy(&high, hash.bytes, sizeof(high));
    std::memcpy(&low, hash.bytes + sizeof(high), sizeof(low));
}

bool BuildSettingsClassHashLess(const BuildSettings::RuntimeClassHash& a, const BuildSettings::RuntimeClassHash& b)
{
    // std::less gives a total order on pointers, so entries are grouped by the address of their
    // type, not by class number.
    if (a.first != b.first)
        return std::less<const Type*>()(a.first, b.first);
    uint64_t a0, a1, b0, b1;
    BuildSettingsHashHalves(a.second, a0, a1);
    BuildSettingsHashHalves(b.second, b0, b1);
    if (a0 != b0)
        return a0 < b0;
    return a1 < b1;
}

// The lookup passes compare lengths first, then the letters A to Z
// without regard to case.
bool BuildSettingsNameEquals(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
}
}

Type BuildSettings::s_TypeRecord;

// The flags default to true except cluster rendering, and the version is "1.6.0" until a load
// overwrites it.
BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_BuildGUID{{0, 0, 0, 0}}
    , m_HasShadows(true)
    , m_HasSoftShadows(true)
    , m_HasLocalLightShadows(true)
    , m_EnableDynamicBatching(true)
    , m_IsDebugBuild(true)
    , m_UsesOnMouseEvents(true)
    , m_HasClusterRendering(false)
    , m_Reserved{0, 0, 0, 0, 0, 0, 0}
    , m_AuthToken(label)
    , m_Version("1.6.0", label)
    , m_GraphicsAPIs(label)
{
}

BuildSettings::~BuildSettings()
{
}

void BuildSettings::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BuildSettings>("BuildSettings", "", kClassID, kTypeNoFlags));
}

// Null restores process exit; returning the previous function lets a caller put it back.
BuildSettingsQuitFunction BuildSettings::SetQuitFunction(BuildSettingsQuitFunction quit)
{
    BuildSettingsQuitFunction previous = s_BuildSettingsQuit;
    s_BuildSettingsQuit = quit != nullptr ? quit : &BuildSettingsExitProcess;
    return previous;
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Level names are regenerated on every load, not read: three scenes give "level0" to "level2".
    m_LevelNames.resize(m_Scenes.size());
    for (size_t i = 0; i < m_LevelNames.size(); ++i)
        m_LevelNames[i] = FormatString("level%d", int(i));
}

const core::string& BuildSettings::GetScenePathAt(int index) const
{
    if (index < 0 || size_t(index) >= m_Scenes.size())
        return BuildSettingsEmptyString();
    return m_Scenes[size_t(index)];
}

core::string BuildSettings::GetLevelPathName(int index) const
{
    if (index < 0 || size_t(index) >= m_LevelNames.size())
        return core::string();
    return m_LevelNames[size_t(index)];
}

// A name without a slash is matched against each scene's file name without its extension, so
// "main" finds "Assets/Scenes/Main.mirux"; the first match in list order wins.
int BuildSettings::GetSceneIndex(const core::string& name) const
{
    if (name.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < m_Scenes.size(); ++i)
        {
            if (BuildSettingsNameEquals(DeletePathNameExtension(GetLastPathNameComponent(m_Scenes[i])), name))
                return int(i);
        }
        return -1;
    }

    // With a slash, a pass over full paths runs before a pass over SceneNameFromPath, so an exact
    // path wins over an earlier scene that matches only by name. "Scenes/Main" matches
    // "Assets/Scenes/Main.mirux" in the second pass.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (BuildSettingsNameEquals(m_Scenes[i], name))
            return int(i);
    }
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (BuildSettingsNameEquals(SceneNameFromPath(m_Scenes[i]), name))
            return int(i);
    }
    return -1;
}

void BuildSettings::CheckVersionCompatibility() const
{
    MiruxVersion stored;
    MiruxVersion oldest;
    ParseVersion(stored, m_Version.c_str());
    ParseVersion(oldest, kBuildSettingsOldestVersion);
    // A stored version equal to or newer than the oldest one passes.
    if (!VersionLess(stored, oldest))
        return;
    ErrorString("Incompatible build settings.");
    // If a replaced quit function returns, loading carries on.
    s_BuildSettingsQuit(1);
}

void BuildSettings::SortRuntimeClassHashes()
{
    // stable_sort keeps entries with equal type and hash in their stored order.
    std::stable_sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), &BuildSettingsClassHashLess);
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    // The remap pass returns before SetVersion and every field, since none of them holds an object
    // reference.
    Super::Transfer(transfer);
    // Nothing here references an object.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);

    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Transfer(m_BuildTags, "buildTags");

    // The GUID goes through a temporary of the serialized shape: filled from m_BuildGUID before
    // the transfer, and copied back only when reading.
    BuildSettingsSerializedGUID guid;
    std::memcpy(guid.data, m_BuildGUID.data, sizeof(guid.data));
    transfer.Transfer(guid, "buildGUID");
    if constexpr (TransferFunction::IsReading())
        std::memcpy(m_BuildGUID.data, guid.data, sizeof(guid.data));

    // Fourteen flag bytes; the reserved ones are carried, never used.
    transfer.TransferWithTypeString(m_Reserved[0], "m_Reserved0", "bool");
    transfer.TransferWithTypeString(m_Reserved[1], "m_Reserved1", "bool");
    transfer.TransferWithTypeString(m_Reserved[2], "m_Reserved2", "bool");
    transfer.TransferWithTypeString(m_Reserved[3], "m_Reserved3", "bool");
    transfer.TransferWithTypeString(m_Reserved[4], "m_Reserved4", "bool");
    transfer.TransferWithTypeString(m_Reserved[5], "m_Reserved5", "bool");
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.TransferWithTypeString(m_Reserved[6], "m_Reserved6", "bool");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    // kAlignBytesFlag on the last one-byte flag asks for alignment before the version string.
    transfer.Transfer(m_HasClusterRendering, "hasClusterRendering", kAlignBytesFlag);

    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    // The check runs right after the version is read and before the class hashes; with the default
    // quit function, an old file never gets past here.
    if constexpr (TransferFunction::IsReading())
        CheckVersionCompatibility();

    // Stored by class number, kept in memory by type identity.
    std::vector<BuildSettingsSerializedClassHash> classHashes;
    // On writing, each type becomes its persistent class number, or -1 for null.
    if constexpr (!TransferFunction::IsReading())
    {
        classHashes.resize(m_RuntimeClassHashes.size());
        for (size_t i = 0; i < classHashes.size(); ++i)
        {
            const Type* type = m_RuntimeClassHashes[i].first;
            classHashes[i].classID = type != nullptr ? type->GetPersistentTypeID() : -1;
            classHashes[i].hash = m_RuntimeClassHashes[i].second;
        }
    }
    transfer.TransferWithTypeString(classHashes, "runtimeClassHashes", "map");
    if constexpr (TransferFunction::IsReading())
    {
        TypeRegistry& registry = TypeRegistry::Get();
        m_RuntimeClassHashes.resize(classHashes.size());
        for (size_t i = 0; i < classHashes.size(); ++i)
        {
            const int32_t classID = classHashes[i].classID;
            const Type* type = nullptr;
            // -1 stays null, and a number with no registered type gets a placeholder from the
            // registry, so the entry is kept rather than dropped.
            if (classID != -1)
            {
                type = registry.FindTypeByPersistentID(classID);
                if (type == nullptr)
                    type = registry.GetTypeOrPlaceholder(classID);
            }
            m_RuntimeClassHashes[i] = RuntimeClassHash(type, classHashes[i].hash);
        }
        // Sorted with BuildSettingsClassHashLess after every read, since the in-memory order
        // follows type addresses and the stored order does not carry over.
        SortRuntimeClassHashes();
    }

    transfer.TransferWithTypeString(m_ScriptHashes, "scriptHashes", "map");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

BuildSettings* GetBuildSettings()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(ManagerContext::kBuildSettings));
}

// "Main" becomes "Assets/Main.mirux", while "assets/Main.MIRUX" comes back unchanged, since both
// checks ignore case. sizeof minus 1 leaves the terminator out of the suffix length.
core::string ScenePathFromName(const core::string& name)
{
    core::string path(kMemString);
    if (!BeginsWithCaseInsensitive(name.c_str(), "Assets/"))
        path = "Assets/";
    path += name;
    static const char kSceneExtension[] = ".mirux";
    if (!EndsWithCaseInsensitive(name.c_str(), name.size(), kSceneExtension, sizeof(kSceneExtension) - 1))
        path += kSceneExtension;
    return path;
}

// "Assets/Scenes/Main.mirux" becomes "Scenes/Main", while a path outside Assets only loses its
// extension; the first separator is cut from the name after the extension is gone.
core::string SceneNameFromPath(const core::string& path)
{
    core::string name = DeletePathNameExtension(path);
    if (BeginsWithCaseInsensitive(path.c_str(), "Assets/"))
        return GetPathAfterFirstSeparator(name);
    return name;
}
