/*
 * Keeps the process's argument vector, without copying it, in file-local statics and answers each
 * switch query by scanning it again. ParseCommandLineOptions must run first: it sets the count and
 * caches the batch, test-run and automated flags and the stack-trace setting. A lookup finds the
 * first argument equal to the switch, ignoring case, then reads the following arguments until one
 * is not a value.
 */
#include "Runtime/Utilities/CommandLine.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
int s_CommandLineArgc = 0;
const char* const* s_CommandLineArgv = nullptr;
bool s_CommandLineBatchMode = false;
bool s_CommandLineTestRun = false;
bool s_CommandLineAutomated = false;

// A null entry inside the vector reads as an empty argument.
const char* CommandLineArgumentAt(int index)
{
    const char* argument = s_CommandLineArgv[index];
    return argument != nullptr ? argument : "";
}

bool IsCommandLineSwitch(const char* argument, const char* name)
{
    // The whole rest of the argument must match, so "-batchmodeX" is not "batchmode".
    return argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

// Index of the first argument that is the switch, or -1.
int FindCommandLineSwitch(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < s_CommandLineArgc; ++i)
    {
        if (IsCommandLineSwitch(CommandLineArgumentAt(i), name))
            return i;
    }
    return -1;
}

// Negative numbers ("-5", "-0.5") and a lone "-" are values; an empty argument ends the list.
bool IsCommandLineValue(const char* argument)
{
    if (argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    // "x", "-" and "-5" are values; "-x" is not, so it ends the list as the next switch.
    return argument[1] == '\0' || (argument[1] >= '0' && argument[1] <= '9');
}

// The first value of the switch without allocating (start-up runs before the allocators exist).
const char* FirstCommandLineValue(const char* name)
{
    const int index = FindCommandLineSwitch(name);
    // A switch in last position has no first value.
    if (index < 0 || index + 1 >= s_CommandLineArgc)
        return nullptr;
    const char* value = CommandLineArgumentAt(index + 1);
    return IsCommandLineValue(value) ? value : nullptr;
}
}

void ParseCommandLineOptions(int argc, const char* const* argv)
{
    // A count of zero or less, or a null vector, stores a count of 0, so every lookup finds
    // nothing and argv is never read.
    s_CommandLineArgc = (argc > 0 && argv != nullptr) ? argc : 0;
    s_CommandLineArgv = argv;

    s_CommandLineBatchMode = HasCommandLineArgument("batchmode");
    s_CommandLineTestRun = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests");
    s_CommandLineAutomated = HasCommandLineArgument("automated");

    // Any other value leaves the stack-trace setting unchanged. This comparison is case-sensitive,
    // unlike switch names.
    if (const char* kind = FirstCommandLineValue("stackTraceLogType"))
    {
        if (strcmp(kind, "None") == 0)
            SetStackTraceKindForAll(kStackTraceNone);
        else if (strcmp(kind, "ScriptOnly") == 0)
            SetStackTraceKindForAll(kStackTraceScript);
        else if (strcmp(kind, "Full") == 0)
            SetStackTraceKindForAll(kStackTraceNotSupported);
    }
}

bool HasCommandLineArgument(const char* name)
{
    return FindCommandLineSwitch(name) >= 0;
}

CommandLineValues GetCommandLineArgumentValues(const char* name)
{
    CommandLineValues values;
    const int index = FindCommandLineSwitch(name);
    if (index < 0)
        return values;
    // For example, "-a 1 -2 -b" gives "1" and "-2" for a.
    for (int i = index + 1; i < s_CommandLineArgc; ++i)
    {
        const char* argument = CommandLineArgumentAt(i);
        if (!IsCommandLineValue(argument))
            break;
        values.push_back(core::string(argument));
    }
    return values;
}

core::string GetCommandLineArgumentValue(const char* name)
{
    const char* value = FirstCommandLineValue(name);
    // An absent switch and a switch with no value both give "".
    return core::string(value != nullptr ? value : "");
}

int GetCommandLineArgc()
{
    return s_CommandLineArgc;
}

const char* const* GetCommandLineArgv()
{
    return s_CommandLineArgv;
}

bool IsBatchMode()
{
    return s_CommandLineBatchMode;
}

void SetBatchMode(bool batchMode)
{
    // Only the cached flag changes; HasCommandLineArgument("batchmode") still scans the arguments.
    s_CommandLineBatchMode = batchMode;
}

bool IsInteractiveSession()
{
    return !(s_CommandLineBatchMode || s_CommandLineTestRun || s_CommandLineAutomated);
}
