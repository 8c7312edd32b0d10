/*
 * Tests the internal-call audit against the engine's built assemblies and small check fixtures.
 * They confirm the built folder declares enough externs before trusting an empty report. They
 * check that a nested class is named with "/" and an instance method lists no receiver, and that
 * the logged error carries the signature while the managed call stays invocable. They also check
 * that signatures use full type names and "&" for by-reference parameters.
 */
#include <gtest/gtest.h>

#include <string>

#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInternalCallCoverage.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts the method rows that carry the internal-call flag, without checking registration. This
// lets the first test tell an image that declares externs from one that merely opened.
int CountInternalCallsOfCoverageImage(ScriptingImage* image)
{
    const MonoTableInfo* methods = mono_image_get_table_info(image, MONO_TABLE_METHOD);
    const int rows = methods != nullptr ? mono_table_info_get_rows(methods) : 0;
    int count = 0;
    for (int row = 0; row < rows; ++row)
        count += (mono_metadata_decode_row_col(methods, row, MONO_METHOD_IMPLFLAGS) & kScriptingMethodImplInternalCall) != 0 ? 1 : 0;
    return count;
}
}

// An empty or missing folder would pass the scan: the engine's assemblies
// must be there first, the core module with its internal calls.
TEST(InternalCallCoverage, EveryExternOfTheBuiltAssembliesIsRegistered)
{
    // MiruxEngine.dll only has to open. The core module must also declare more than 100 externs
    // before an empty scan result is taken as meaningful.
    const struct
    {
        const char* file;
        bool declaresInternalCalls;
    } required[] = {
        {"MiruxEngine.dll", false},
        {"MiruxEngine.CoreModule.dll", true},
    };
    for (const auto& assembly : required)
    {
        const std::string path = std::string(ScriptingHost::ManagedFolder()) + "/" + assembly.file;
        ScriptingImage* image = ScriptingOpenAssemblyImage(path.c_str());
        // ASSERT_NE leaves the test on the first missing assembly, so the scan below never runs
        // against an incomplete folder.
        ASSERT_NE(nullptr, image) << path;
        if (assembly.declaresInternalCalls)
        {
            EXPECT_LT(100, CountInternalCallsOfCoverageImage(image)) << path;
        }
    }
    // Every entry fails the test and is printed, including an entry saying an assembly could not
    // be loaded.
    for (const core::string& signature : FindUnregisteredInternalCalls(ScriptingHost::ManagedFolder()))
        ADD_FAILURE() << "not registered: " << signature.c_str();
}

TEST(InternalCallCoverage, AnUnregisteredExternIsNamedWithItsNestedClassAndNoInstance)
{
    // Registering Missing by its bare name hides it from the audit, so only the nested class's
    // AlsoMissing remains for the size check of one.
    ScriptingAddInternalCall("MiruxTests.Fixture.Unregistered::Missing", nullptr);
    const std::string folder = std::string(ScriptingHost::ChecksFolder()) + "/Fixture";
    const std::vector<core::string> missing = FindUnregisteredInternalCalls(folder.c_str());
    ASSERT_EQ(1u, missing.size());
    // The nested class is joined with "/", and the method declares no parameters, so the list is
    // "()" even though no instance is listed.
    EXPECT_STREQ("MiruxTests.Fixture.Unregistered/Nested::AlsoMissing()", missing[0].c_str());
}

// The start-up audit names the call Mono's exception cannot; the call itself
// keeps raising MissingMethodException.
TEST(InternalCallCoverage, TheAuditLogsOneLinePerMissingCallWhichRaisesAtEveryCall)
{
    const std::string path = std::string(ScriptingHost::ChecksFolder()) + "/MissingCall/MiruxTests.MissingCall.dll";
    ScriptingImage* image = ScriptingOpenAssemblyImage(path.c_str());
    ASSERT_NE(nullptr, image);

    LogCapture capture;
    // The fixture holds exactly one unregistered extern, so the call returns one and logs one
    // error line.
    EXPECT_EQ(1, ReportUnregisteredInternalCalls(image));
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeError, entries[0].type);
    EXPECT_NE(std::string::npos, entries[0].message.find("MiruxEngine.Test::Missing(System.Int32,MiruxEngine.Vector3&)")) << entries[0].message;

    ScriptingClass* test = ScriptingClassFromName(image, "MiruxEngine", "Test");
    ASSERT_NE(nullptr, test);
    // Reporting registers nothing, so the managed method CallTwice is invoked after the audit with
    // its missing call still unregistered, and its int result is checked.
    ScriptingInvocation calls(ScriptingFindMethod(test, "CallTwice", 0));
    EXPECT_EQ(2, calls.InvokeReturnInt());
}

TEST(InternalCallCoverage, ASignatureCarriesFullTypeNamesAndByReferenceMarks)
{
    ScriptingClass* transform = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Transform");
    ASSERT_NE(nullptr, transform);
    ScriptingMethod* transformPoint = ScriptingFindMethod(transform, "INTERNAL_CALL_TransformPoint", 3);
    ASSERT_NE(nullptr, transformPoint);
    // The Transform appears in the list because it is a declared parameter, not a receiver, and
    // both Vector3 parameters are by reference, so each carries "&".
    EXPECT_STREQ("MiruxEngine.Transform::INTERNAL_CALL_TransformPoint(MiruxEngine.Transform,MiruxEngine.Vector3&,MiruxEngine.Vector3&)",
        ScriptingInternalCallSignature(transformPoint).c_str());

    ScriptingClass* gameObject = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "GameObject");
    ASSERT_NE(nullptr, gameObject);
    ScriptingMethod* inChildren = ScriptingFindMethod(gameObject, "GetComponentInChildren", 2);
    ASSERT_NE(nullptr, inChildren);
    // Framework types appear under their full names, such as System.Boolean, never as language
    // aliases.
    EXPECT_STREQ("MiruxEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)", ScriptingInternalCallSignature(inChildren).c_str());
}
