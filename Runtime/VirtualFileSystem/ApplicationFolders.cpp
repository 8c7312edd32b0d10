/*
 * Builds the engine's folder paths from the platform's locations. The persistent and cache folders
 * are checked and created on every call, and come back empty when they cannot exist.
 */
#include "Runtime/VirtualFileSystem/ApplicationFolders.h"

#include "Platform/Device/FileLocations.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// The folder when it exists or could be made with its parents, else empty.
core::string ApplicationFolderExistingOrCreated(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return core::string();
    const core::string path(folder);
    // The check runs on every call, so a folder removed after an earlier call is made again.
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string();
}
}

core::string GetDataPath()
{
    const char* bundle = GetBundlePath();
    // A null bundle path is joined as an empty string.
    return AppendPathName(core::string(bundle != nullptr ? bundle : ""), "Data");
}

core::string GetPersistentDataPath()
{
    return ApplicationFolderExistingOrCreated(GetDocumentsPath());
}

core::string GetTemporaryCachePath()
{
    return ApplicationFolderExistingOrCreated(GetCachesPath());
}

core::string GetSharedFolderName()
{
    return core::string("Shared");
}
