/*
 * Finds the engine's folders on Linux (the executable's folder, caches, documents and library) and
 * sets or clears a no-backup extended attribute on a path. Each folder is computed on first
 * request under one shared mutex and kept in a static buffer; a failed computation keeps nothing,
 * so the next call tries again. Caches and data folders follow the XDG variables when they hold
 * absolute paths, else fall back to the home folder, and every missing folder on the way is
 * created with mode 0700 before the path is handed out.
 */
#include "Platform/Device/FileLocations.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Runtime/Threads/Mutex.h"

namespace
{
const char kNoBackupAttributeName[] = "user.mirux.nobackup";
const char kLocationsFolderName[] = "Mirux";

// A path text computed once; until then (or while the platform gives none)
// every query computes it again.
struct CachedLocationPath
{
    char text[PATH_MAX];
    bool known;
};

CachedLocationPath s_BundleLocation;
CachedLocationPath s_CachesLocation;
CachedLocationPath s_DocumentsLocation;
CachedLocationPath s_LibraryLocation;

Mutex& FileLocationsMutex()
{
    static Mutex mutex;
    return mutex;
}

// Joins the segments into out; false when the result would not fit.
bool JoinLocationSegments(char (&out)[PATH_MAX], const char* const* segments, size_t count)
{
    size_t length = 0;
    out[0] = '\0';
    for (size_t i = 0; i < count; i++)
    {
        const char* segment = segments[i];
        const size_t segmentLength = strlen(segment);
        const bool needsSeparator = i != 0 && length != 0 && out[length - 1] != '/';
        if (length + (needsSeparator ? 1 : 0) + segmentLength >= PATH_MAX)
            return false;
        if (needsSeparator)
            out[length++] = '/';
        memcpy(out + length, segment, segmentLength);
        length += segmentLength;
        out[length] = '\0';
    }
    return true;
}

// $HOME, else the current user's home from the password database.
bool FindLocationHome(char (&out)[PATH_MAX])
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return JoinLocationSegments(out, &home, 1);

    passwd record;
    passwd* found = nullptr;
    // getpwuid_r fills its strings into this buffer; a failure, a missing entry or an empty home
    // folder all give false.
    char buffer[16384];
    if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return false;
    const char* directory = found->pw_dir;
    return JoinLocationSegments(out, &directory, 1);
}

// An XDG base folder: the variable when it holds an absolute path (relative
// values are invalid for XDG and ignored), else home + fallback.
bool FindXdgBaseFolder(char (&out)[PATH_MAX], const char* variable, const char* fallback)
{
    const char* value = getenv(variable);
    if (value != nullptr && value[0] == '/')
        return JoinLocationSegments(out, &value, 1);
    char home[PATH_MAX];
    if (!FindLocationHome(home))
        return false;
    const char* segments[] = { home, fallback };
    return JoinLocationSegments(out, segments, 2);
}

// Creates every missing folder of the path with mode 0700; existing ones are
// left as they are.
void CreateLocationFolders(const char* path)
{
    char partial[PATH_MAX];
    const size_t length = strlen(path);
    if (length >= sizeof(partial))
        return;
    memcpy(partial, path, length + 1);
    // Starting at 1 skips the leading "/" of an absolute path. For "/a/b" this calls mkdir on "/a"
    // at i = 2 and on "/a/b" at the terminator, restoring each byte after use; the first failure
    // other than EEXIST stops the walk.
    for (size_t i = 1; i <= length; i++)
    {
        if (partial[i] != '/' && partial[i] != '\0')
            continue;
        const char saved = partial[i];
        partial[i] = '\0';
        if (mkdir(partial, 0700) != 0 && errno != EEXIST)
            return;
        partial[i] = saved;
    }
}

bool ComputeBundleLocation(char (&out)[PATH_MAX])
{
    const char* overridden = getenv("MIRUX_BUNDLE_PATH");
    if (overridden != nullptr && overridden[0] != '\0')
        return JoinLocationSegments(out, &overridden, 1);

    // readlink does not terminate its result, so one byte is kept back for the terminator written
    // below.
    const ssize_t length = readlink("/proc/self/exe", out, sizeof(out) - 1);
    if (length <= 0)
        return false;
    out[length] = '\0';
    char* lastSeparator = strrchr(out, '/');
    if (lastSeparator == nullptr)
        return false;
    // The executable at the root keeps "/" as its folder.
    lastSeparator[lastSeparator == out ? 1 : 0] = '\0';
    return true;
}

bool ComputeCachesLocation(char (&out)[PATH_MAX])
{
    char base[PATH_MAX];
    if (!FindXdgBaseFolder(base, "XDG_CACHE_HOME", ".cache"))
        return false;
    const char* segments[] = { base, kLocationsFolderName };
    if (!JoinLocationSegments(out, segments, 2))
        return false;
    CreateLocationFolders(out);
    return true;
}

bool ComputeDataLocation(char (&out)[PATH_MAX], const char* folder)
{
    char base[PATH_MAX];
    if (!FindXdgBaseFolder(base, "XDG_DATA_HOME", ".local/share"))
        return false;
    // Documents and Library share the data base folder, as base, the locations folder name, then
    // the folder, for example "/home/u/.local/share" joined with those two names.
    const char* segments[] = { base, kLocationsFolderName, folder };
    if (!JoinLocationSegments(out, segments, 3))
        return false;
    CreateLocationFolders(out);
    return true;
}

bool ComputeDocumentsLocation(char (&out)[PATH_MAX])
{
    return ComputeDataLocation(out, "Documents");
}

bool ComputeLibraryLocation(char (&out)[PATH_MAX])
{
    return ComputeDataLocation(out, "Library");
}

const char* CachedLocation(CachedLocationPath& cache, bool (*compute)(char (&)[PATH_MAX]))
{
    // The lock is held across compute, so concurrent first calls compute once and folders are
    // created once. The returned pointer points into static storage and stays valid for the
    // process.
    Mutex::AutoLock lock(FileLocationsMutex());
    if (!cache.known)
        cache.known = compute(cache.text);
    return cache.known ? cache.text : nullptr;
}
}

const char* GetBundlePath()
{
    return CachedLocation(s_BundleLocation, ComputeBundleLocation);
}

const char* GetCachesPath()
{
    return CachedLocation(s_CachesLocation, ComputeCachesLocation);
}

const char* GetDocumentsPath()
{
    return CachedLocation(s_DocumentsLocation, ComputeDocumentsLocation);
}

const char* GetLibraryPath()
{
    return CachedLocation(s_LibraryLocation, ComputeLibraryLocation);
}

bool SetNoBackupFlag(const char* path, bool set)
{
    if (path == nullptr)
        return false;
    if (set)
    {
        const char value = 1;
        // A one-byte user attribute marks the path; clearing removes it, which fails and returns
        // false when the attribute is absent.
        return setxattr(path, kNoBackupAttributeName, &value, 1, 0) == 0;
    }
    return removexattr(path, kNoBackupAttributeName) == 0;
}
