// Writing script fields to a binary stream in the engine's byte order
// (kind 3): the forms the stream read takes back. Plain fields and arrays are
// written straight from script memory; a null string, array, List or engine
// value is written as its empty or default value and the field stays null.
//
// Threading: the thread that runs the transfer.
#pragma once

struct SerializationCommandTable;

void BuildCommandTableStreamWrite(SerializationCommandTable& table);
