#include "fuzz/FuzzSupport.h"

#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Misc/MainThreadAndStatics.h"

namespace
{
bool FuzzQuietConsole(int, const char*, va_list)
{
    return false;
}

bool FuzzHasFlag(int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; i++)
    {
        if (strncmp(argv[i], flag, strlen(flag)) == 0)
            return true;
    }
    return false;
}

bool FuzzIsRegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Seeds join the corpus folders named (after them, so new inputs go to the
// first one named), but not a run over single input files.
bool FuzzNeedsSeeds(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
    {
        if (argv[i][0] != '-' && FuzzIsRegularFile(argv[i]))
            return false;
    }
    return true;
}
}

int FuzzInitialize(int* argc, char*** argv, FuzzSeedWriter writeSeeds)
{
    InitMainThreadAndStatics();
    SetConsoleCallback(FuzzQuietConsole);

    static std::vector<std::string> added;
    if (FuzzNeedsSeeds(*argc, *argv))
    {
        added.push_back(std::string((*argv)[0]) + "-corpus");
        mkdir(added.back().c_str(), 0755);
        writeSeeds(added.back());
    }
    if (!FuzzHasFlag(*argc, *argv, "-rss_limit_mb="))
        added.push_back("-rss_limit_mb=2048");
    if (!FuzzHasFlag(*argc, *argv, "-malloc_limit_mb="))
        added.push_back("-malloc_limit_mb=1024");

    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    // Flags first: libFuzzer reads every argument after them as a corpus
    // folder, and writes new inputs to the first folder given.
    for (std::string& argument : added)
    {
        if (argument[0] == '-')
            arguments.insert(arguments.begin() + 1, &argument[0]);
        else
            arguments.push_back(&argument[0]);
    }
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}
