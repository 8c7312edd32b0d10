// Program entry of the player.
#include <clocale>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Version.h"

int main(int argc, char** argv)
{
    setlocale(LC_NUMERIC, "C");
    ParseCommandLineOptions(argc, argv);
    InitMainThreadAndStatics();

    ConsolePrint("Initialize engine version: %s\n", GetMiruxVersion());

    ShutdownMainThreadAndStatics();
    return 0;
}
