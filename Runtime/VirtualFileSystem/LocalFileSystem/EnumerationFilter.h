// The filter flags of directory enumeration (FileSystemHandler::Enumerate),
// shared by every handler that lists entries. A hidden element is one whose
// name begins with '.'.
//
//   if (!IsSkippedByEnumerationFilter(name, isDirectory, name[0] == '.', filter))
//       list.push_back(info);
#pragma once

#include <cstdint>

enum FileEnumerationFilter : uint32_t
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipOtherFiles = 8,
    kEnumerateSkipOtherDirectories = 16,
    // Names beginning with '.', "cvs" in any case, names ending with '~'.
    kEnumerateSkipVersionControlAndBackups = 32,
    // Files (not directories) ending with ".tmp" in any case.
    kEnumerateSkipTemporaryFiles = 64,
};

// True when the element named name (the last component of its path) is to
// be left out; filter 0 keeps everything.
bool IsSkippedByEnumerationFilter(const char* name, bool isDirectory, bool isHidden, uint32_t filter);
