// Describing script fields as type-tree nodes (kind 6), in the order the
// stream passes move their bytes: what serialized files store beside the
// data and what the checked read compares against. No value is read; the
// only change to an instance is a null class-typed nested field receiving a
// new default instance.
//
// Threading: the thread that runs the transfer.
#pragma once

#include "Runtime/Containers/CoreString.h"

struct SerializationCommandTable;

void BuildCommandTableTypeTree(SerializationCommandTable& table);

// "PPtr<$" + class name + ">", the type name of a reference field; the name
// is never cut.
core::string ScriptReferenceTypeName(const char* className);
