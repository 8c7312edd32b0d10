// Where a test or benchmark executable finds the rest of the build: the
// folder `levels` steps above its own file (an executable in
// <build>/Runtime/Player is 3 steps below <build>).
//
//   const std::string build = ExecutableAncestorFolder(3);
//   ASSERT_TRUE(PathExists(build + "/Classes/Data/level0"));
#pragma once

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Empty when the executable's path cannot be read.
inline std::string ExecutableAncestorFolder(int levels)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    std::string folder(path, size_t(length));
    for (int i = 0; i < levels; ++i)
        folder = folder.substr(0, folder.rfind('/'));
    return folder;
}

inline bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}
