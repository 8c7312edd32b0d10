// Whether every internal call the script assemblies declare has a native
// function. Mono resolves an unregistered extern only when it is called and
// then raises a MissingMethodException that names nothing, so the script
// manager audits the loaded assemblies at start-up and logs each missing
// call by its signature string, "MiruxEngine.Test::Missing(System.Int32,
// MiruxEngine.Vector3&)": the registered name, then the parameters' full
// type names, "&" for by-reference ones, "()" without parameters; the
// instance of an instance method is not listed. A call counts as
// registered under its whole signature string or under its bare name.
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
// The name followed by the parameter list.
core::string ScriptingInternalCallSignature(ScriptingMethod* method);
// The signature strings of the image's unregistered internal calls, in method order.
std::vector<core::string> FindUnregisteredInternalCallsInImage(ScriptingImage* image);
// In file-name order of the folder's ".dll" files, then method order. An
// assembly that cannot be opened is listed as "<file>: not a loadable assembly".
std::vector<core::string> FindUnregisteredInternalCalls(const char* folder);
// Logs one error per unregistered internal call of the image; the count.
int ReportUnregisteredInternalCalls(ScriptingImage* image);
