// Runs a fuzz target's inputs once each without libFuzzer, for CTest: the
// seeds its initialisation writes and every file of the folders or files
// named on the command line. A failing input aborts, which fails the test.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
bool ReplayFile(const std::string& path)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t read;
    while ((read = fread(chunk, 1, sizeof(chunk), in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    fclose(in);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

size_t ReplayPath(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    if (S_ISREG(info.st_mode))
        return ReplayFile(path) ? 1 : 0;
    size_t count = 0;
    if (DIR* folder = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(folder))
        {
            if (entry->d_name[0] != '.')
                count += ReplayPath(path + "/" + entry->d_name);
        }
        closedir(folder);
    }
    return count;
}
}

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] != '-')
            count += ReplayPath(argv[i]);
    }
    printf("%zu inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
