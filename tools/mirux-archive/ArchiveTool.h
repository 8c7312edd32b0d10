// mirux-archive: lists, extracts and packs archives with the engine's own
// archive reader and writer, so that what it writes is what the player reads.
//
//   mirux-archive list ARCHIVE
//   mirux-archive extract ARCHIVE FOLDER [NODE]
//   mirux-archive pack FOLDER ARCHIVE [--layout NAME]
//
// Errors go to standard error with exit code 1 (2 for a wrong command line).
// Extraction never writes outside FOLDER: a node whose path is absolute, has
// a ".." component, or leads through a symbolic link inside FOLDER is refused,
// and then nothing is extracted.
//
// Threading: main thread, with the engine started (InitMainThreadAndStatics).
#pragma once

#include "Runtime/Containers/CoreString.h"

enum ArchiveToolExitCode
{
    kArchiveToolOk = 0,
    kArchiveToolFailed = 1,
    kArchiveToolUsage = 2,
};

// argv[0] is the program name, argv[1] the command.
int RunArchiveTool(int argc, const char* const* argv);

int ListArchive(const char* archivePath);
// node null extracts every node.
int ExtractArchive(const char* archivePath, const char* folder, const char* node);
// layout null packs with the default layout ("lz4").
int PackFolder(const char* folder, const char* archivePath, const char* layout);

// True for a non-empty relative path none of whose components (split at '/'
// and '\\', which the file system reads as '/') is "..".
bool IsSafeArchiveNodePath(const char* path);
