// The engine's standard folders, as the script properties and the cloud
// services ask for them.
//
// Threading: any thread (over the platform's cached locations).
//
//   const core::string level = AppendPathName(GetDataPath(), "level0");
//   const core::string saves = GetPersistentDataPath();   // empty when none
#pragma once

#include "Runtime/Containers/CoreString.h"

// The application's contents folder joined with "Data".
core::string GetDataPath();
// The user's Documents folder, created with its missing parents when absent;
// empty when the platform gives none or it cannot be created.
core::string GetPersistentDataPath();
// The same over the user's Caches folder.
core::string GetTemporaryCachePath();
// "Shared", a relative folder name, whether or not the folder exists.
core::string GetSharedFolderName();
