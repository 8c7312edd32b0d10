// The slots lower rooms leave for the scripting bridge: script strings, the
// binding of object wrappers, asynchronous operations' script objects,
// script execution order, the run-on-load methods, the component rules,
// the script heap's part in the unused-asset collection, the driven
// properties of rectangle transforms and the script instance of a script
// component produced for loading.
// ScriptingInitialize installs them; ScriptingShutdown removes them.
//
// Threading: main thread, while no other thread uses the slots.
#pragma once

void InstallScriptingHooks();
void RemoveScriptingHooks();
