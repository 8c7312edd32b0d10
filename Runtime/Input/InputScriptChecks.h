// The argument checks the script API's input calls make before they ask
// the input manager or the touch table. Each answers the key (or index) to
// use, or the exact error text the binding raises as an argument exception;
// a refused call changes nothing.
//
// Threading: main thread only (the name lookup uses the key-name table).
//
//   KeyCode key;
//   core::string error;
//   if (!CheckScriptKeyName(name, key, error))
//       ... raise error
//   else
//       pressed = key != 0 && GetInputManager()->GetKey(key);
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Input/KeyNames.h"

// Key 0 passes (it answers false); keys outside 0 to 669 give "Invalid KeyCode enum.".
bool CheckScriptKeyCode(int key, core::string& error);
// The key of the name; a name without one gives "Input Key named: <name> is unknown".
bool CheckScriptKeyName(const core::string& name, KeyCode& key, core::string& error);
// Key 323 + button; buttons outside 0 to 6 give "Invalid mouse button index.".
bool CheckScriptMouseButton(int button, KeyCode& key, core::string& error);
// An index outside the frame's published touches gives "Index out of bounds.".
bool CheckScriptTouchIndex(int index, int touchCount, core::string& error);
