// The JSON kinds of script field serialization: kind 9 reads a script
// instance's fields from a JSONRead, kind 8 writes them into a JSONWrite.
// Each serialized field becomes one member named after the field (base
// classes' fields first), in the JSON form of its type (JSONValueTypes.h);
// nested classes are objects, arrays and Lists arrays, engine object
// references {m_FileID, m_PathID}.
//
// The JSON serialization module registers the tables when the script manager
// has loaded the assemblies, and builds every script class's kind 9 and 8
// lists together with its other lists. No script API starts such a transfer;
// engine code runs one with TransferScriptingObjectWithKey over a reader or
// writer whose current node is the object's.
//
// Threading: tables are built on the main thread while the script manager
// loads; a transfer runs on the thread that started it.
#pragma once

struct SerializationCommandTable;

void BuildCommandTableJSONRead(SerializationCommandTable& table);
void BuildCommandTableJSONWrite(SerializationCommandTable& table);

// Build the kind's table (made once, serialization label) and register it,
// replacing an earlier registration.
void RegisterJSONReadCommandTable();
void RegisterJSONWriteCommandTable();

// The JSON serialization module's registrar: its create step listens for the
// loaded script assemblies (then registers the kind 9 and kind 8 tables) and
// adds the per-class builder of the two lists; its destroy step removes both.
void RegisterJSONSerializeCallbacks();
