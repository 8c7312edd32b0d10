// What the serialization layer asks the scripting layer about script
// components: where their script instance data lies (type-tree offsets
// inside the instance) and which script a component whose data did not match
// its layout probably had (the mismatch message).
//
// Threading: installed on the main thread when the script manager loads.
#pragma once

class Object;

void InstallScriptSerializationQueries();
