// Files and directories by path, over the virtual file system. Each function
// builds a FileEntryData for its path, which first goes through
// FileSystem::ToAbsolutePath unless stated otherwise, and asks the path's
// handler. Failures are false or zero results; only CreateDirectory prints
// (a console line).
//
// Threading: no state of its own; any thread.
//
//   if (!IsDirectoryCreated("Cache"))
//       CreateDirectoryRecursive("Cache/Shaders");
//   core::string text;
//   if (ReadFileToString(text, "boot.config")) ...
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Containers/CoreString.h"

// How GetFolderContentsAtPath names the elements it lists.
enum FolderContentsNaming
{
    kFolderContentsRelativeToDataFolder = 0,
    kFolderContentsRelativeToBasePath = 1,
    kFolderContentsFullPath = 2,
};

core::string PathToAbsolutePath(const core::string& path);
// Not resolved first.
bool IsAbsoluteFilePath(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
// Something exists there and it is not a directory.
bool IsFileCreated(const core::string& path);
// False for an empty path.
bool FileOrDirectoryExists(const core::string& path);

// True when a directory exists or was made; false when a file is in the way
// or the handler fails, which prints
// "CreateDirectory '<path>' failed: <error> (current dir: <data folder>)".
bool CreateDirectory(const core::string& path);
// Creates the missing parents first, outermost first.
bool CreateDirectoryRecursive(const core::string& path);
// Something there: true exactly when it is a directory.
bool CreateDirectoryAtPath(const char* path, bool recursive);
// Something there: true exactly when it is not a directory; else an empty file.
bool CreateFileAtPath(const char* path);
// False when nothing exists there.
bool DeleteFileAtPath(const char* path, bool recursive);
bool DeleteFileOrDirectory(const core::string& path);

uint64_t GetFileLength(const core::string& path);
bool SetFileFlagsAtPath(const core::string& path, uint32_t mask, uint32_t values);
// The path is used as given.
bool IsFileLocked(const core::string& path);
// What other holders' advisory locks say: a file that cannot be opened or
// whose exclusive lock a new open cannot take (two opens conflict even in one
// process), or a folder with such a file anywhere below. False when nothing
// is there. The same test as IsFileLocked, under the asset cache's name.
bool IsFileOrDirectoryInUse(const core::string& path);

// The whole file; on any failure the string is left empty.
bool ReadFileToString(core::string& out, const core::string& path);
// The path is used as given: size bytes at position.
bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size);
// Creates or truncates the file.
bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);

// Lists the directory (not recursively) into out, named by naming (base is
// the base path of kFolderContentsRelativeToBasePath). filterFlags are the
// local handler's enumeration filter bits. Always true.
bool GetFolderContentsAtPath(const core::string& path, uint32_t filterFlags, std::set<core::string>& out, FolderContentsNaming naming, const core::string& base = core::string());
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, FolderContentsNaming naming, const core::string& base = core::string());

core::string GetApplicationContentsPath();
// Stores the data folder, dropping the previous value.
void SetDataFolder(const core::string& path);
