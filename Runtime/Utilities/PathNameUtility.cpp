/*
 * Joins, splits and trims '/'-separated paths held in engine strings. Each function builds a new
 * string from its arguments, except the in-place backslash conversion and SkipPathPrefix, which
 * returns a pointer into its argument. The two extension helpers share one private search for the
 * dot of the last component, and RebasePath reuses AppendPathName to attach the remainder to the
 * new base. No function keeps state between calls.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

core::string AppendPathName(const core::string& a, const core::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    core::string result(kMemString);
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    const bool aEndsWithSlash = a.back() == '/';
    const bool bStartsWithSlash = b[0] == '/';
    // Both sides bring a slash, so b's first character is skipped: "a/" + "/b" gives "a/b", and
    // "/" + "/" gives "/" because the rest of b is empty.
    if (aEndsWithSlash && bStartsWithSlash)
        result.append(b.c_str() + 1, b.size() - 1);
    else
    {
        if (!aEndsWithSlash && !bStartsWithSlash)
            result.push_back('/');
        result.append(b);
    }
    return result;
}

core::string AppendPathNameExtension(const core::string& name, const core::string& extension)
{
    if (extension.empty())
        return name;
    core::string result(kMemString);
    result.reserve(name.size() + extension.size() + 1);
    result.append(name);
    result.push_back('.');
    result.append(extension);
    return result;
}

// Position of the last '.' after the last '/', or npos.
static size_t PathNameUtilityExtensionDot(const core::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == core::string::npos)
        return dot;
    // A dot inside a directory name does not count: in "dir.x/file" the slash at 5 follows the dot
    // at 3, so there is no extension.
    const size_t slash = path.rfind('/');
    if (slash != core::string::npos && slash > dot)
        return core::string::npos;
    return dot;
}

core::string GetPathNameExtension(const core::string& path)
{
    const size_t dot = PathNameUtilityExtensionDot(path);
    return dot == core::string::npos ? core::string() : path.substr(dot + 1);
}

core::string DeletePathNameExtension(const core::string& path)
{
    const size_t dot = PathNameUtilityExtensionDot(path);
    return dot == core::string::npos ? path : path.substr(0, dot);
}

core::string GetLastPathNameComponent(const core::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == core::string::npos ? path : path.substr(slash + 1);
}

core::string DeleteLastPathNameComponent(const core::string& path, const char* separators)
{
    const char* text = path.c_str();
    size_t i = path.size();
    // The last character that is not a separator.
    while (i > 0 && strchr(separators, text[i - 1]) != nullptr)
        i--;
    if (i == 0)
        return core::string();
    // The last separator before it.
    while (i > 0 && strchr(separators, text[i - 1]) == nullptr)
        i--;
    if (i == 0)
        return core::string();
    // The last character before that separator run that is not a separator.
    while (i > 0 && strchr(separators, text[i - 1]) != nullptr)
        i--;
    // Only separators lie before the last name, so the parent is the root: "/a" and "//a" both
    // give "/".
    if (i == 0)
        return core::string("/");
    // Trace of "/a/b//": the first loop stops after 'b' at i=4, the second stops at i=3 on the '/'
    // before it, and the third stops at i=2 after 'a', giving "/a".
    return path.substr(0, i);
}

core::string GetPathAfterFirstSeparator(const core::string& path)
{
    const size_t slash = path.find('/');
    return slash == core::string::npos ? core::string() : path.substr(slash + 1);
}

core::string StripLeadingSeparator(const core::string& path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

std::vector<core::string> SplitPathComponents(const char* text, size_t length, char separator)
{
    std::vector<core::string> pieces;
    size_t start = 0;
    // i runs up to length inclusive so the final piece is flushed; the i == length test comes
    // first, so text[length] is never read.
    for (size_t i = 0; i <= length; i++)
    {
        if (i == length || text[i] == separator)
        {
            // Empty pieces from doubled, leading or trailing separators are dropped: "//a/bc///d/"
            // gives a, bc and d.
            if (i > start)
                pieces.push_back(core::string(text + start, i - start, kMemString));
            start = i + 1;
        }
    }
    return pieces;
}

core::string RebasePath(const core::string& path, const core::string& oldBase, const core::string& newBase)
{
    core::string from(path);
    core::string base(oldBase);
    core::string to(newBase);
    ConvertBackslashesToSlashes(from);
    ConvertBackslashesToSlashes(base);
    ConvertBackslashesToSlashes(to);
    if (from.size() < base.size() || memcmp(from.c_str(), base.c_str(), base.size()) != 0)
        return from;
    // The remainder starts with its own '/' or is empty, and AppendPathName joins it with one
    // slash: "/old/base/file" under "/new" gives "/new/file", and the base itself gives "/new".
    return AppendPathName(to, from.substr(base.size()));
}

void ConvertBackslashesToSlashes(char* path)
{
    if (path == nullptr)
        return;
    for (char* c = path; *c != '\0'; c++)
    {
        if (*c == '\\')
            *c = '/';
    }
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    const char* rest = nullptr;
    if (anchored)
    {
        if (strnlen(path, prefixLength) == prefixLength && memcmp(path, prefix, prefixLength) == 0)
            rest = path + prefixLength;
    }
    else
    {
        const size_t pathLength = strlen(path);
        // The first condition keeps pathLength - prefixLength from wrapping when the prefix is
        // longer than the path.
        for (size_t i = 0; prefixLength <= pathLength && i <= pathLength - prefixLength; i++)
        {
            if (memcmp(path + i, prefix, prefixLength) == 0)
            {
                rest = path + i + prefixLength;
                break;
            }
        }
    }
    if (rest == nullptr)
        return path;
    // "/data//level0" gives "level0", and a path equal to the prefix gives the empty string at its
    // terminator.
    while (*rest == '/')
        rest++;
    return rest;
}
