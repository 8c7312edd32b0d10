// Reading script fields against the type tree stored with the data (kind 5):
// every field is looked up by name in the stored tree, read when its stored
// type is the expected one, converted when a conversion is registered and
// left as it was when the data lacks it. Stored counts are bounded by the
// object's remaining bytes (the corrupted-data error otherwise), and a stored
// "Array" without "data" reads as absent.
//
// Threading: the thread that runs the transfer.
#pragma once

struct SerializationCommandTable;

void BuildCommandTableSafeRead(SerializationCommandTable& table);
