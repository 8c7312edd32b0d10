/*
 * Decides whether enumeration leaves out one element. A nonzero filter first tests the single skip
 * bit for the element's kind (hidden or other, file or directory), then the name rules.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"

#include <cstring>

#include "Runtime/Utilities/StringHelpers.h"

bool IsSkippedByEnumerationFilter(const char* name, bool isDirectory, bool isHidden, uint32_t filter)
{
    // Filter 0 keeps everything without looking at the name.
    if (filter == 0)
        return false;
    uint32_t kindBit;
    if (isDirectory)
        kindBit = isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipOtherDirectories;
    else
        kindBit = isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipOtherFiles;
    if (filter & kindBit)
        return true;

    const size_t length = strlen(name);
    // A name such as "notes~" or "CVS" is skipped under this bit even when it is a directory, and
    // the leading '.' rule applies to files and directories alike.
    if ((filter & kEnumerateSkipVersionControlAndBackups)
        && (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~')))
        return true;
    if ((filter & kEnumerateSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return true;
    return false;
}
