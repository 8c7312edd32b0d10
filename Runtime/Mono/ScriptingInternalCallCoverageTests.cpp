/*
 * Checks that every internal call declared by the built assemblies has a native function, and that
 * a missing extern inside a nested class is reported under its full nested name.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/ScriptingInternalCallCoverage.h"

TEST(InternalCallCoverage, EveryExternOfTheBuiltAssembliesIsRegistered)
{
    // Each unregistered name is its own non-fatal failure, so one run lists all of them.
    for (const core::string& name : FindUnregisteredInternalCalls(ScriptingHost::ManagedFolder()))
        ADD_FAILURE() << "not registered: " << name.c_str();
}

TEST(InternalCallCoverage, AnUnregisteredExternIsNamedWithItsNestedClass)
{
    // The fixture declares both externs; registering Missing, even with no function, leaves
    // AlsoMissing as the one name reported.
    ScriptingAddInternalCall("MiruxTests.Fixture.Unregistered::Missing", nullptr);
    const std::string folder = std::string(ScriptingHost::ChecksFolder()) + "/Fixture";
    const std::vector<core::string> missing = FindUnregisteredInternalCalls(folder.c_str());
    ASSERT_EQ(1u, missing.size());
    EXPECT_STREQ("MiruxTests.Fixture.Unregistered/Nested::AlsoMissing", missing[0].c_str());
}
