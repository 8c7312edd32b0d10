// The archive tool starts the engine as the player does, so that it reads and
// writes archives through the engine's own file system.
#include <cstdio>

#include "ArchiveTool.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Utilities/CommandLine.h"

int main(int argc, char** argv)
{
    // Standard output carries listings; the engine's own messages join the tool's errors.
    SetConsoleOutputStream(stderr);
    ParseCommandLineOptions(argc, argv);
    InitMainThreadAndStatics();
    const int result = RunArchiveTool(argc, argv);
    ShutdownMainThreadAndStatics();
    return result;
}
