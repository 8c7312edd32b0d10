// The data tool starts the engine as the player does and registers the
// classes it knows, so that it builds and reads objects through the engine's
// own classes and passes.
#include <cstdio>

#include "DataTool.h"
#include "DataToolClasses.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Utilities/CommandLine.h"

int main(int argc, char** argv)
{
    // Standard output carries dumps; the engine's own messages join the tool's errors.
    SetConsoleOutputStream(stderr);
    ParseCommandLineOptions(argc, argv);
    InitMainThreadAndStatics();
    RegisterDataToolClasses();
    InitializeDataToolClasses();
    const int result = RunDataTool(argc, argv);
    CleanupDataToolClasses();
    ShutdownMainThreadAndStatics();
    return result;
}
