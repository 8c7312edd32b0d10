/*
 * Runs every benchmark registered in the linked files, between the engine's statics start and
 * shutdown, after command-line options are parsed.
 */
#include <benchmark/benchmark.h>

#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Utilities/CommandLine.h"

int main(int argc, char** argv)
{
    ParseCommandLineOptions(argc, argv);
    InitMainThreadAndStatics();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ShutdownMainThreadAndStatics();
    return 0;
}
