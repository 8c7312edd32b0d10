// mirux-data: builds serialized asset files from readable JSON descriptions
// through the engine's own classes and passes, and dumps any serialized file
// as such a description, so that fixtures and sample content are made by the
// engine itself.
//
//   mirux-data build DESCRIPTION OUTPUT
//   mirux-data dump FILE
//   mirux-data --managed DIR build|dump ...
//
// A description:
//   {
//     "formatVersion": 17,            0 or 2 to 17 (default 17)
//     "byteOrder": "little",          or "big"
//     "typeTrees": true,              versions below 13 always carry them
//     "engineVersion": "2017.2.0f3",
//     "targetPlatform": 9,
//     "externals": [ { "path": "library/shared.assets", "guid": "32 hex digits", "type": 0 } ],
//     "objects": [ { "class": "Transform", "local": 2, "fields": { "m_LocalPosition": { "x": 1 } } } ]
//   }
// Every object is made through the type registry by class name and reset;
// the fields given replace the class's own values (FieldValueJson.h), then
// the engine's checked reader reads them into the object and the engine's
// write pass writes the bytes stored. A reference is {"file": n, "local": id}
// with file 0 for this file and n for the n-th external.
//
// A PlayerSettings object may also carry "mobileMTRenderingBaked": true, the
// flag a player build bakes in: it has no field of its own, the stream reader
// takes it from the byte after "m_MTRendering" (alignment to the writer and
// the tree), and the tool writes 1 there; other classes and big-endian
// files (which the player reads by field name) refuse it. The dump shows it
// the same way when that byte of a little-endian file is not 0.
//
// A script component ("MonoBehaviour") takes its fields from the class of the
// script asset ("MonoScript") its "m_Script" names, which must be an object
// of the same description: the tool starts the script runtime on the built
// assemblies (DataToolScripting.h), gives the component an instance of that
// class, and its fields are read and written by the engine's script field
// passes, its tree made by the script type-tree pass. Each script gets its
// own type entry and script reference in the file.
//
// An object may also carry "storedNames": { "m_Count": "count", ... }, data
// saved before the class renamed fields: every node of its stored tree named
// by a key is named by the value instead (at any depth, so nested classes'
// fields too), and its "fields" use the stored names. The engine reads them
// back as it reads any old data, through the class's former field names; a
// value the class does not take back is warned about as for any field. Type
// trees are needed to keep the names. A dump of such a file shows the stored
// names, so building it again needs the same "storedNames".
//
// The dump prints the same form, with "header", "types" (and their trees) and
// "scriptTypes" as extra members that build ignores; objects are decoded
// through their stored trees or, without them, through their classes' own
// (for a script component, its script's),
// so that build, dump and build again gives the same bytes.
//
// Errors go to standard error with exit code 1 (2 for a wrong command line);
// a build that fails writes no file. A bad file is refused with the reason
// the file format's parser gives; object bytes are never read past an
// object's end ("truncated object"). The dump command also opens the file
// with the engine's own reader, and a file it refuses is refused with the
// engine's error, so a dump never shows a file the player would not load.
//
// Threading: main thread, with the engine started (InitMainThreadAndStatics)
// and the classes registered (DataToolClasses.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"

enum DataToolExitCode
{
    kDataToolOk = 0,
    kDataToolFailed = 1,
    kDataToolUsage = 2,
};

// What a build or a dump has to say, one message per entry.
struct DataToolMessages
{
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// argv[0] is the program name, argv[1] the command.
int RunDataTool(int argc, const char* const* argv);

int BuildDataFile(const char* descriptionPath, const char* outputPath);
int DumpDataFile(const char* path);

// The serialized file a description gives; false (and `file` empty) on any error.
bool BuildSerializedData(const char* description, size_t size, dynamic_array<uint8_t>& file, DataToolMessages& messages);
// The description of a serialized file. False when the file is refused (no
// text) or an object cannot be decoded (the text shows it with an "error").
bool DumpSerializedData(const uint8_t* bytes, size_t size, std::string& text, DataToolMessages& messages);
