// Path helpers over engine strings. The separator is always '/'; a backslash
// is an ordinary character except for the two helpers that convert it. Every
// function is pure and thread-safe; results are new strings (label String)
// or pointers into the argument.
//
//   core::string path = AppendPathName(dataFolder, "level0");      // ".../Data/level0"
//   core::string parent = DeleteLastPathNameComponent("a/b/c");    // "a/b"
//   core::string ext = GetPathNameExtension("file.tar.gz");        // "gz"
#pragma once

#include <cstddef>
#include <vector>

#include "Runtime/Containers/CoreString.h"

// a and b joined by exactly one '/'; an empty part gives the other. Only one
// character is dropped when both sides bring a slash ("x//" and "/y" give "x//y").
core::string AppendPathName(const core::string& a, const core::string& b);
// name + "." + extension; name unchanged when the extension is empty.
core::string AppendPathNameExtension(const core::string& name, const core::string& extension);
// The text after the last '.' that follows the last '/', without the dot.
core::string GetPathNameExtension(const core::string& path);
// The path up to the last '.', unless there is none or it lies before the last '/'.
core::string DeletePathNameExtension(const core::string& path);
// The text after the last '/' (the whole path without one).
core::string GetLastPathNameComponent(const core::string& path);
// The parent path: "a/b/c" gives "a/b", "a//b" and "a/b/" give "a", "/a"
// gives "/", a single name and "/" give "". separators is the set of
// separator characters.
core::string DeleteLastPathNameComponent(const core::string& path, const char* separators = "/");
// The text after the first '/'; empty without one.
core::string GetPathAfterFirstSeparator(const core::string& path);
// Drops a single leading '/' (not one of "//") from a path of two or more characters.
core::string StripLeadingSeparator(const core::string& path);
// The non-empty pieces between separator characters of text[0, length).
std::vector<core::string> SplitPathComponents(const char* text, size_t length, char separator);
// Backslashes become slashes in all three; the old base is replaced by the
// new one. A path that does not begin with the old base comes back unchanged
// (backslashes converted).
core::string RebasePath(const core::string& path, const core::string& oldBase, const core::string& newBase);
// In place.
void ConvertBackslashesToSlashes(char* path);
// Anchored: when path begins with prefix, the text after it; otherwise path.
// Not anchored: the text after the first occurrence of prefix anywhere in
// path, or path when it does not occur. Slashes that follow the prefix are
// skipped too. A pointer into path.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
