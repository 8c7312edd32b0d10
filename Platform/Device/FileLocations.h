// Where the application may read and write on this machine, and the mark that
// keeps a file out of backups.
//
// Linux stand-ins for the device's folders:
//   bundle    - $MIRUX_BUNDLE_PATH when set and not empty, else the folder of
//               the running executable;
//   caches    - $XDG_CACHE_HOME/Mirux (default ~/.cache/Mirux);
//   documents - $XDG_DATA_HOME/Mirux/Documents (default ~/.local/share/...);
//   library   - $XDG_DATA_HOME/Mirux/Library.
// '~' is $HOME, else the password database's home of the current user. The
// caches, documents and library folders are created (mode 0700) when first
// asked for, as the device always has them.
//
// Threading: any thread. Each path is computed on first use and then kept for
// the life of the process; a query that finds no path keeps nothing and asks
// again next time. Limits: a path longer than PATH_MAX - 1 bytes counts as no
// path. The texts are owned here and never freed.
//
//   const char* caches = GetCachesPath();   // null when there is none
//   if (caches != nullptr) ...
//   SetNoBackupFlag("/path/to/file", true);
#pragma once

// Each returns null when the platform gives no path.
const char* GetBundlePath();
const char* GetCachesPath();
const char* GetDocumentsPath();
const char* GetLibraryPath();

// Sets (set true; value 1) or removes (set false) the extended attribute
// "user.mirux.nobackup" of the path, links followed; true when the system
// call succeeded (removing an attribute that is not there fails).
bool SetNoBackupFlag(const char* path, bool set);
