// The engine's one persistent manager: files are named by their path names
// (compared without regard to ASCII letter case, kept as first spelled), and
// a path can be redirected to another file before loading starts.
//
// InitPersistentManager creates it at engine start (before any file is
// read), installs it for GetPersistentManager and registers the type-tree
// reader's primitive conversions; CleanupPersistentManager destroys it at
// shut-down.
//
// Threading: as PersistentManager; SetPathRemap takes no lock and is called
// at start-up before any loading.
//
//   InitPersistentManager();
//   PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
//   manager.SetPathRemap("library/mirux default resources", AppendPathName(bundle, "mirux default resources"));
//   const int32_t index = manager.InsertPathName("sharedassets0.assets", true);
//   CleanupPersistentManager();
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelIdentifier label = kMemManager);
    ~PathNamePersistentManager() override;

    // The identifier's path and the create flag; GUID and type are not used.
    int32_t InsertFileIdentifier(const SerializedFileExternalReference& file, bool create) override;
    // The index of the lower-cased path; a new path gets the next index when
    // create is set, -1 otherwise.
    int32_t InsertPathName(const core::string& path, bool create) override;
    // The path as first inserted; empty for an index with no path.
    core::string PathIDToPathName(int32_t fileIndex) override;
    // The path, a GUID of zeros and type 0.
    SerializedFileExternalReference PathIDToFileIdentifier(int32_t fileIndex) override;

    // Opens `replacement` whenever `path` is needed; an empty replacement
    // removes the entry.
    void SetPathRemap(const core::string& path, const core::string& replacement);

private:
    typedef std::map<core::string, int32_t, std::less<core::string>, stl_allocator<std::pair<const core::string, int32_t>, kMemManager> > PathIndex;

    PathIndex m_PathIndex;
    std::vector<core::string, stl_allocator<core::string, kMemManager> > m_PathNames;
};

// Engine start and shut-down (main thread, no other engine thread loading).
void InitPersistentManager();
void CleanupPersistentManager();
