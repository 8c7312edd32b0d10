/*
 * Tests ScriptingInvocation and ScriptingArguments against methods of the check assembly's Calls
 * class. They cover exception logging and turning it off, passing ints, structs and out arguments,
 * refusing or trimming mismatched argument counts, and method lookup by assembly and class name.
 * They also cover how argument copies own their values and the limit of twelve arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Only exception entries are kept, so other output captured in the log cannot change the counts
// checked.
std::vector<LogCapture::Entry> ExceptionEntries(const LogCapture& log)
{
    std::vector<LogCapture::Entry> entries;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeException)
            entries.push_back(entry);
    }
    return entries;
}

// Assumes a non-null boxed int32, so it is used only where a result is expected.
int32_t Unboxed(ScriptingObject* boxed)
{
    return *static_cast<int32_t*>(ScriptingObjectUnbox(boxed));
}
}

TEST(ScriptingInvocation, ThrowingCallReturnsNullAndLogsOneEntryForItsObject)
{
    ConsoleCapture console;
    LogCapture log;
    ScriptingInvocation invocation(ScriptingHost::ChecksMethod("Calls", "Throws"));
    // The identifier is used only for logging, so the log entry's instanceID must echo it.
    invocation.SetInstanceID(-1234);
    ScriptingObject* exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(exception)));

    // Exactly one exception entry must appear: Invoke logs the throw once and returns it without
    // rethrowing.
    const std::vector<LogCapture::Entry> entries = ExceptionEntries(log);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(-1234, entries[0].instanceID);
    EXPECT_EQ(0x20100, entries[0].mode);
    EXPECT_EQ("InvalidOperationException: thrown on purpose", entries[0].message);
    EXPECT_EQ("currently not available on vx2qrt", entries[0].file);
    EXPECT_EQ(-1, entries[0].line);
}

TEST(ScriptingInvocation, WithLoggingOffAThrowIsOnlyReturned)
{
    LogCapture log;
    ScriptingInvocation invocation(ScriptingHost::ChecksMethod("Calls", "Throws"));
    invocation.SetLogException(false);
    ScriptingObject* exception = nullptr;
    // With logging off, the exception is still returned, and the null result reads as false.
    EXPECT_FALSE(invocation.InvokeReturnBool(&exception));
    EXPECT_NE(nullptr, exception);
    EXPECT_TRUE(ExceptionEntries(log).empty());

    ScriptingInvocation integer(ScriptingHost::ChecksMethod("Calls", "ThrowsInt"));
    integer.SetLogException(false);
    // No exception pointer is passed. Invoke's local slot still catches the throw, and 0 comes
    // back.
    EXPECT_EQ(0, integer.InvokeReturnInt());
}

TEST(ScriptingInvocation, ArgumentsReachTheMethodByKind)
{
    ScriptingInvocation add(ScriptingHost::ChecksMethod("Calls", "Add"));
    add.Arguments().AddInt(40);
    add.Arguments().AddInt(2);
    EXPECT_EQ(42, add.InvokeReturnInt());

    // The layout of MiruxTests.Pair.
    struct Pair
    {
        int32_t a, b;
    } pair = { 3, 4 };
    ScriptingInvocation sum(ScriptingHost::ChecksMethod("Calls", "SumStruct"));
    sum.Arguments().AddStruct(&pair);
    EXPECT_EQ(7, sum.InvokeReturnInt());

    int32_t out = 0;
    ScriptingInvocation outCall(ScriptingHost::ChecksMethod("Calls", "Out"));
    // The method writes through the stored address, which puts 7 into the local out.
    outCall.Arguments().AddOutArgument(&out);
    outCall.Invoke();
    EXPECT_EQ(7, out);
}

TEST(ScriptingInvocation, MismatchedCountsAreRefusedOrTrimmed)
{
    ScriptingMethod* increment = ScriptingHost::ChecksMethod("Calls", "Increment");
    // Increment's parameter count differs from this single argument, so InvokeIfArgumentsMatch
    // refuses the call and returns null.
    ScriptingInvocation extra(increment);
    extra.Arguments().AddInt(1);
    EXPECT_EQ(nullptr, extra.InvokeIfArgumentsMatch(nullptr));

    ScriptingInvocation trimmed(ScriptingHost::ChecksMethod("Calls", "AddOne"));
    trimmed.Arguments().AddInt(1);
    trimmed.Arguments().AddInt(99);
    trimmed.AdjustArgumentsToMethod();
    EXPECT_EQ(1, trimmed.Arguments().GetCount());
    // After trimming, AddOne receives only 1, and the boxed result is 2.
    EXPECT_EQ(2, Unboxed(trimmed.InvokeIfArgumentsMatch(nullptr)));

    // An unknown class leaves the method null, and Invoke then returns null without raising.
    ScriptingInvocation absent("MiruxTests.Checks.dll", "MiruxTests", "NoSuchClass", "Nothing");
    EXPECT_EQ(nullptr, absent.GetMethod());
    EXPECT_EQ(nullptr, absent.Invoke());
    ScriptingInvocation byName("MiruxTests.Checks.dll", "MiruxTests", "Calls", "Nothing");
    EXPECT_NE(nullptr, byName.GetMethod());
}

TEST(ScriptingArguments, CopiesPointAtTheirOwnValuesAndShareReferences)
{
    int32_t structValue = 5;
    ScriptingArguments source;
    source.AddInt(11);
    source.AddStruct(&structValue);
    source.AddBoolean(true);

    // The copy gets its own storage for the int and the boolean but keeps the struct pointer. That
    // is why argument 0 differs by address and argument 1 equals &structValue.
    ScriptingArguments copy(source);
    ASSERT_EQ(3, copy.GetCount());
    EXPECT_NE(source.GetArgument(0), copy.GetArgument(0));
    EXPECT_EQ(11, *static_cast<int32_t*>(copy.GetArgument(0)));
    EXPECT_EQ(&structValue, copy.GetArgument(1));
    EXPECT_EQ(1, *static_cast<uint8_t*>(copy.GetArgument(2)));

    *static_cast<int32_t*>(source.GetArgument(0)) = 99;
    // Writing 99 into the source's int after copying leaves the copy at 11.
    EXPECT_EQ(11, *static_cast<int32_t*>(copy.GetArgument(0)));

    ScriptingArguments assigned;
    assigned = copy;
    // Self-assignment must leave all three arguments in place.
    assigned = assigned;
    EXPECT_EQ(3, assigned.GetCount());
    EXPECT_EQ(11, *static_cast<int32_t*>(assigned.GetArgument(0)));
}

TEST(ScriptingArguments, AThirteenthArgumentIsRefusedWithAnError)
{
    LogCapture log;
    ScriptingArguments arguments;
    // Thirteen adds run against a limit of twelve. The last add is dropped, index 11 holds 11, and
    // exactly one error is logged.
    for (int i = 0; i < 13; ++i)
        arguments.AddInt(i);
    EXPECT_EQ(12, arguments.GetCount());
    EXPECT_EQ(11, *static_cast<int32_t*>(arguments.GetArgument(11)));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
}
