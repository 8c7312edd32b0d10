// The storage of module class tables: built once by its getter with one
// registration of build and release, rebuilt fresh, and a missing required
// entry logged without stopping the build.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingClassTable.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct ClassTableTestSlots
{
    ScriptingClass* object;
    ScriptingClass* missing;
    ScriptingMethod* missingMethod;
};

int s_ClassTableTestFills = 0;

void FillClassTableTestSlots(ClassTableTestSlots& table)
{
    ++s_ClassTableTestFills;
    table.object = ScriptingRequireClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object");
    table.missing = ScriptingRequireClass("MiruxEngine.CoreModule.dll", "MiruxEngine", "NoSuchClassForTheTableTest");
    table.missingMethod = ScriptingRequireMethod("MiruxEngine.CoreModule.dll", "MiruxEngine", "Object", "NoSuchMethodForTheTableTest");
}

typedef ScriptingClassTable<ClassTableTestSlots, &FillClassTableTestSlots> ClassTableTestTable;

void BuildClassTableTestSlots()
{
    ClassTableTestTable::Build();
}

void ReleaseClassTableTestSlots()
{
    ClassTableTestTable::Release();
}

const ClassTableTestSlots& GetClassTableTestSlots()
{
    return ClassTableTestTable::Get(&BuildClassTableTestSlots, &ReleaseClassTableTestSlots);
}

TEST(ScriptingClassTable, TheGetterBuildsAndRegistersOnceAndAMissingEntryIsLoggedAndLeftEmpty)
{
    ASSERT_EQ(nullptr, ClassTableTestTable::IfBuilt());
    // A repeated run finds build and release registered already.
    static bool s_RegisteredBefore = false;
    const int registered = GetScriptingRuntimeInitializeCallbackCount() + (s_RegisteredBefore ? 0 : 1);
    s_RegisteredBefore = true;
    const int fills = s_ClassTableTestFills;
    LogCapture log;
    const ClassTableTestSlots& first = GetClassTableTestSlots();
    const ClassTableTestSlots& second = GetClassTableTestSlots();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(fills + 1, s_ClassTableTestFills);
    EXPECT_EQ(registered, GetScriptingRuntimeInitializeCallbackCount());

    EXPECT_NE(nullptr, first.object);
    EXPECT_EQ(nullptr, first.missing);
    EXPECT_EQ(nullptr, first.missingMethod);
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Unable to find type [MiruxEngine.CoreModule.dll]MiruxEngine.NoSuchClassForTheTableTest", log.Entries()[0].message);
    EXPECT_EQ("Unable to find method NoSuchMethodForTheTableTest in [MiruxEngine.CoreModule.dll]MiruxEngine.Object", log.Entries()[1].message);

    // The table's own build, registered elsewhere too, stays one entry; a
    // second build starts from a fresh table; a release empties the slot.
    RegisterRuntimeInitializeAndCleanupCallbacks(&BuildClassTableTestSlots, &ReleaseClassTableTestSlots);
    BuildClassTableTestSlots();
    EXPECT_EQ(fills + 2, s_ClassTableTestFills);
    EXPECT_EQ(registered, GetScriptingRuntimeInitializeCallbackCount());
    ReleaseClassTableTestSlots();
    EXPECT_EQ(nullptr, ClassTableTestTable::IfBuilt());
}
}
