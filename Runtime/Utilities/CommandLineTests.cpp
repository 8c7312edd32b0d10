/*
 * Tests the process command-line store: each case hands ParseCommandLineOptions its own argument
 * vector, then checks switch lookups, a switch's value list and first value, the batch-mode and
 * interactive flags, and the stack-trace kinds set by -stackTraceLogType. The CommandLineTest
 * fixture records argc/argv, batch mode and every log type's stack-trace kind before each test,
 * and restores them afterwards, so tests can parse freely. Parse keeps the vector in a member
 * because the parser stores the pointers it is given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Every test parses its own arguments; the process's own are parsed again
// afterwards, and the stack-trace kinds and batch mode put back.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These are the pointers of the vector parsed last, which TearDown hands back to the
        // parser.
        m_SavedArgc = GetCommandLineArgc();
        m_SavedArgv = GetCommandLineArgv();
        m_SavedBatchMode = IsBatchMode();
        for (int type = 0; type < kLogTypeCount; ++type)
            m_SavedKinds[type] = GetStackTraceKind(LogType(type));
    }

    void TearDown() override
    {
        // Parsing again comes first because parsing can itself set batch mode and the stack-trace
        // kinds; the explicit restores after it overwrite whatever it derived.
        ParseCommandLineOptions(m_SavedArgc, m_SavedArgv);
        SetBatchMode(m_SavedBatchMode);
        for (int type = 0; type < kLogTypeCount; ++type)
            SetStackTraceKind(LogType(type), m_SavedKinds[type]);
    }

    // The arguments must outlive the parse: they are kept, not copied.
    void Parse(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        // The count comes from the vector's size, and data() is the pointer GetCommandLineArgv
        // later returns, as ArgumentsAreKeptNotCopied checks.
        ParseCommandLineOptions(int(m_Arguments.size()), m_Arguments.data());
    }

    // Converts to std::string so EXPECT_EQ can compare against plain vectors and print both sides.
    static std::vector<std::string> Values(const char* name)
    {
        std::vector<std::string> values;
        for (const core::string& value : GetCommandLineArgumentValues(name))
            values.push_back(value.c_str());
        return values;
    }

    std::vector<const char*> m_Arguments;
    int m_SavedArgc = 0;
    const char* const* m_SavedArgv = nullptr;
    bool m_SavedBatchMode = false;
    StackTraceKind m_SavedKinds[kLogTypeCount];
};

TEST_F(CommandLineTest, Values_FollowTheFirstOccurrenceUpToTheNextSwitch)
{
    struct ValuesCase
    {
        const char* name;
        std::vector<const char*> arguments;
        const char* query;
        std::vector<std::string> expected;
    };
    // A value list starts after the first occurrence and ends at the first empty argument or
    // switch; "-5", "-" and "-0.5" count as values, while "--" and a dash followed by a byte above
    // 0x7F end the list.
    const ValuesCase cases[] = {
        {"negative numbers are values", {"player", "-offset", "-5", "7", "-next"}, "offset", {"-5", "7"}},
        {"only the first occurrence", {"player", "-name", "a", "-name", "b"}, "name", {"a"}},
        {"next argument is a switch", {"player", "-force-gfx-jobs", "-x", "native"}, "force-gfx-jobs", {}},
        {"empty argument right after the switch", {"player", "-v", "", "after"}, "v", {}},
        {"empty argument ends the list", {"player", "-v", "a", "", "b"}, "v", {"a"}},
        {"lone dash and negative fraction", {"player", "-v", "-", "-0.5", "-\xC3\xA9", "x"}, "v", {"-", "-0.5"}},
        {"dash punctuation is a switch", {"player", "-v", "a", "--", "b"}, "v", {"a"}},
        {"switch name folds case", {"player", "-LogFile", "out.txt"}, "logfile", {"out.txt"}},
        {"switch at the end", {"player", "-v"}, "v", {}},
        {"absent switch", {"player", "v", "a"}, "v", {}},
        {"a value that looks like the switch", {"player", "x", "-v", "v"}, "v", {"v"}},
        {"program path takes part", {"-v", "a"}, "v", {"a"}},
        {"non-ASCII is not folded", {"player", "-\xC3\x84", "a"}, "\xC3\xA4", {}},
    };
    for (const ValuesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Parse(c.arguments);
        EXPECT_EQ(c.expected, Values(c.query));
        // GetCommandLineArgumentValue gives the first value, or an empty string when the list is
        // empty.
        EXPECT_EQ(c.expected.empty() ? std::string() : c.expected[0], GetCommandLineArgumentValue(c.query).c_str());
    }
}

TEST_F(CommandLineTest, HasCommandLineArgument_MatchesDashAndWholeNameIgnoringAsciiCase)
{
    // Index 0 is searched too; "--double" matches the name "-double"; "-nameX" does not match
    // "name" because whole names are compared; non-ASCII bytes match exactly and are not
    // case-folded.
    Parse({"-programpath", "-BATCHMODE", "plain", "--double", "-nameX", "-é"});
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(HasCommandLineArgument("BatchMode"));
    EXPECT_TRUE(HasCommandLineArgument("programpath"));
    EXPECT_TRUE(HasCommandLineArgument("-double"));
    EXPECT_TRUE(HasCommandLineArgument("é"));
    EXPECT_FALSE(HasCommandLineArgument("plain"));
    EXPECT_FALSE(HasCommandLineArgument("double"));
    EXPECT_FALSE(HasCommandLineArgument("name"));
    EXPECT_FALSE(HasCommandLineArgument("É"));
    EXPECT_FALSE(HasCommandLineArgument(""));
    // A null name gives false here and an empty value list below.
    EXPECT_FALSE(HasCommandLineArgument(nullptr));
    EXPECT_TRUE(Values(nullptr).empty());
}

TEST_F(CommandLineTest, Flags_BatchModeTestRunsAndAutomation)
{
    struct FlagsCase
    {
        std::vector<const char*> arguments;
        bool batchMode;
        bool interactive;
    };
    // Only "-batchmode" sets batch mode; "-runTests", "-runEditorTests" and "-automated" end the
    // interactive session without setting it; "-runtest" matches none of them.
    const FlagsCase cases[] = {
        {{"player"}, false, true},
        {{"player", "-BATCHMODE"}, true, false},
        {{"player", "batchmode"}, false, true},
        {{"player", "-runTests"}, false, false},
        {{"player", "-RUNEDITORTESTS"}, false, false},
        {{"player", "-runTests", "-runEditorTests"}, false, false},
        {{"player", "-automated"}, false, false},
        {{"player", "-runtest"}, false, true},
    };
    for (const FlagsCase& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        Parse(c.arguments);
        EXPECT_EQ(c.batchMode, IsBatchMode());
        EXPECT_EQ(c.interactive, IsInteractiveSession());
    }

    // SetBatchMode overrides what parsing derived, and IsInteractiveSession follows it both ways.
    Parse({"player"});
    SetBatchMode(true);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());
    SetBatchMode(false);
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLineTest, StackTraceLogType_SetsEveryKindOnExactValues)
{
    struct KindCase
    {
        std::vector<const char*> arguments;
        int expected;  // -1: the kinds stay as they were
    };
    // Only the exact-case values "Full", "None" and "ScriptOnly" change anything, and each sets
    // every log type at once. The value must be the argument right after the switch, so an empty
    // or switch-like argument there leaves the later "Full" unread.
    const KindCase cases[] = {
        {{"player", "-stackTraceLogType", "Full"}, kStackTraceNotSupported},
        {{"player", "-STACKTRACELOGTYPE", "Full"}, kStackTraceNotSupported},
        {{"player", "-stackTraceLogType", "None"}, kStackTraceNone},
        {{"player", "-stackTraceLogType", "ScriptOnly"}, kStackTraceScript},
        {{"player", "-stackTraceLogType", "full"}, -1},
        {{"player", "-stackTraceLogType", "Full "}, -1},
        {{"player", "-stackTraceLogType"}, -1},
        {{"player", "-stackTraceLogType", "", "Full"}, -1},
        {{"player", "-stackTraceLogType", "-x", "Full"}, -1},
        {{"player", "stackTraceLogType", "Full"}, -1},
    };
    // A pattern that no case produces, so "unchanged" is visible.
    const StackTraceKind pattern[kLogTypeCount] = {kStackTraceNone, kStackTraceScript, kStackTraceNotSupported, kStackTraceScript, kStackTraceNone};
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.arguments[1]) + " " + (c.arguments.size() > 2 ? c.arguments[2] : ""));
        // Each case starts from the same pattern, so no kinds left by the previous case can pass
        // as a result.
        for (int type = 0; type < kLogTypeCount; ++type)
            SetStackTraceKind(LogType(type), pattern[type]);
        Parse(c.arguments);
        for (int type = 0; type < kLogTypeCount; ++type)
            EXPECT_EQ(c.expected < 0 ? int(pattern[type]) : c.expected, int(GetStackTraceKind(LogType(type)))) << "type " << type;
    }
}

TEST_F(CommandLineTest, NothingParsed_EverySwitchIsAbsent)
{
    struct EmptyCase
    {
        const char* name;
        int argc;
        const char* const* argv;
    };
    // The count of -3 must keep the parser from reading this one real argument.
    static const char* const kOneArgument[] = {"-batchmode", nullptr};
    const EmptyCase cases[] = {
        {"no arguments", 0, nullptr},
        {"negative count", -3, kOneArgument},
        {"null vector with a count", 4, nullptr},
    };
    for (const EmptyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Called directly instead of through Parse because argv may be null.
        ParseCommandLineOptions(c.argc, c.argv);
        // All three inputs leave an argument count of 0, as if nothing had been passed.
        EXPECT_EQ(0, GetCommandLineArgc());
        EXPECT_FALSE(HasCommandLineArgument("batchmode"));
        EXPECT_TRUE(Values("batchmode").empty());
        EXPECT_STREQ("", GetCommandLineArgumentValue("batchmode").c_str());
        EXPECT_FALSE(IsBatchMode());
        EXPECT_TRUE(IsInteractiveSession());
    }
}

TEST_F(CommandLineTest, NullEntryReadsAsAnEmptyArgument)
{
    // The null entry ends the value list the way an empty argument does, yet the scan goes on past
    // it and still finds "-w".
    Parse({"player", "-v", "a", nullptr, "b", "-w"});
    EXPECT_EQ((std::vector<std::string>{"a"}), Values("v"));
    EXPECT_TRUE(HasCommandLineArgument("w"));
}

TEST_F(CommandLineTest, ArgumentsAreKeptNotCopied)
{
    char value[] = "first";
    Parse({"player", "-v", value});
    // The change is made after parsing and is still seen through the stored pointer.
    value[0] = 'F';
    EXPECT_STREQ("First", GetCommandLineArgumentValue("v").c_str());
    EXPECT_EQ(m_Arguments.data(), GetCommandLineArgv());
    EXPECT_EQ(3, GetCommandLineArgc());
}
}
