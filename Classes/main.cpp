// Program entry of the player: the engine starts without graphics on the
// Data folder beside the executable (or under $MIRUX_BUNDLE_PATH), reports
// its version, and stops. The graphics device and the frame loop arrive with
// the application shell.
#include <clocale>

#include "Platform/Device/FileLocations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Player/EngineStart.h"
#include "Runtime/Utilities/CommandLine.h"

int main(int argc, char** argv)
{
    setlocale(LC_NUMERIC, "C");
    ParseCommandLineOptions(argc, argv);
    InitMainThreadAndStatics();

    const char* bundlePath = GetBundlePath();
    if (!EngineStartWithoutGraphics(bundlePath != nullptr ? bundlePath : "."))
        return 1;
    InitializeEngineGraphics();

    PlayerCleanup(true);
    ShutdownMainThreadAndStatics();
    return 0;
}
