// The start-up every fuzz target shares: the engine's statics, a silent
// console (malformed inputs log on every run and printing would dominate the
// time), seeds written by the engine's own writers into "<executable>-corpus",
// and the allocation caps -rss_limit_mb=2048 -malloc_limit_mb=1024 unless the
// command line gives its own.
//
//     extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
//     {
//         return FuzzInitialize(argc, argv, WriteMySeeds);
//     }
#pragma once

#include <string>

// Called with the seed folder, already created.
typedef void (*FuzzSeedWriter)(const std::string& folder);

// Rewrites argc/argv for libFuzzer (the new arguments live for the process).
// The seed folder joins the corpus folders named, unless single input files
// are being run.
int FuzzInitialize(int* argc, char*** argv, FuzzSeedWriter writeSeeds);
