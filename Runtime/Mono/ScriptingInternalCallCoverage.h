// Whether every internal call the script assemblies declare has a native
// function: an unregistered extern does not fail at load, it raises a
// MissingMethodException naming nothing when first called. This walks the
// method tables of every assembly of a folder and lists the methods flagged
// as internal calls whose names were never given to ScriptingAddInternalCall.
//
// Threading: main thread, with the runtime started; the assemblies are
// loaded into the root domain.
//
//   std::vector<core::string> missing = FindUnregisteredInternalCalls("Data/Managed");
#pragma once

#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Mono/ScriptingTypes.h"

// "Namespace.Class::Method", nested classes joined with "/".
core::string ScriptingInternalCallName(ScriptingMethod* method);
// In file-name order of the folder's ".dll" files, then method order. An
// assembly that cannot be opened is listed as "<file>: not a loadable assembly".
std::vector<core::string> FindUnregisteredInternalCalls(const char* folder);
