// The storage every module's table of script classes and methods shares:
// one process-wide pointer, null until built; built zeroed under the script
// manager's label with the pointer published before the look-ups run (so a
// look-up that asks for the table sees it); rebuilt fresh when built again;
// freed by its release. The getter builds on first use and registers the
// table's public build and release functions (the ones it is given) with
// the runtime's initialise and clean-up lists, each added once, so the
// script manager rebuilds the table once the assemblies load.
//
// A table is a plain struct of ScriptingClass* and ScriptingMethod* slots;
// its module supplies the function that fills them, in order.
//
// Threading: built and released on the main thread; read-only afterwards
// from any attached thread.
//
//   typedef ScriptingClassTable<PhysicsModuleScriptingClasses, &FillPhysicsTable> PhysicsTable;
//   void BuildPhysicsModuleScriptingClasses() { PhysicsTable::Build(); }
//   const PhysicsModuleScriptingClasses& GetPhysicsModuleScriptingClasses()
//   {
//       return PhysicsTable::Get(&BuildPhysicsModuleScriptingClasses, &ReleasePhysicsModuleScriptingClasses);
//   }
//
// Include it only in the .cpp file that defines a table.
#pragma once

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"

template<class Table, void (*Fill)(Table&)>
class ScriptingClassTable
{
public:
    static void Build()
    {
        if (s_Table != nullptr)
            Release();
        s_Table = static_cast<Table*>(MIRUX_MALLOC(kMemScriptManager, sizeof(Table)));
        *s_Table = Table();
        Fill(*s_Table);
    }

    static void Release()
    {
        MIRUX_FREE(kMemScriptManager, s_Table);
        s_Table = nullptr;
    }

    static const Table& Get(ScriptingRuntimeCallback build, ScriptingRuntimeCallback release)
    {
        if (s_Table == nullptr)
        {
            Build();
            RegisterRuntimeInitializeAndCleanupCallbacks(build, release);
        }
        return *s_Table;
    }

    static const Table* IfBuilt() { return s_Table; }

private:
    static Table* s_Table;
};

template<class Table, void (*Fill)(Table&)>
Table* ScriptingClassTable<Table, Fill>::s_Table = nullptr;
