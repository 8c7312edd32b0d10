// The data tool's dump over arbitrary bytes: header, metadata, type trees and
// every object walked field by field through its stored or generated tree.
// Seeds are scenes built by the tool itself in several layouts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "DataTool.h"
#include "DataToolClasses.h"
#include "FuzzSupport.h"

namespace
{
// A printf template filled with the format version, the byte order and whether type trees are
// stored. The Transform's m_Father names file 1 and local 7, while the other references stay in
// file 0.
const char* const kDataDumpFuzzScene = R"({ "formatVersion": %d, "byteOrder": "%s", "typeTrees": %s,
  "externals": [ { "path": "sharedassets0.assets" } ],
  "objects": [
    { "class": "GameObject", "local": 1, "fields": { "m_Name": "Root", "m_IsActive": true,
        "m_Component": [ { "component": { "file": 0, "local": 2 } } ] } },
    { "class": "Transform", "local": 2, "fields": { "m_GameObject": { "file": 0, "local": 1 },
        "m_LocalPosition": { "x": 1, "y": 2, "z": 3 }, "m_Father": { "file": 1, "local": 7 } } } ] })";

// After the engine's statics, before the first build or dump.
void DataDumpFuzzRegisterClasses()
{
    // The guard lets both the seed writer and LLVMFuzzerInitialize call this, while registration
    // happens once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterDataToolClasses();
    InitializeDataToolClasses();
}

void DataDumpFuzzWriteSeeds(const std::string& folder)
{
    // Seed writing runs inside FuzzInitialize, before LLVMFuzzerInitialize registers the classes,
    // so building needs them registered here first.
    DataDumpFuzzRegisterClasses();
    const int versions[] = { 9, 14, 17 };
    int seed = 0;
    // Three versions, two byte orders and two type-tree settings give up to 12 scenes.
    for (int version : versions)
    {
        for (const char* byteOrder : { "little", "big" })
        {
            for (const char* typeTrees : { "true", "false" })
            {
                // The filled template fits well within 2048 bytes.
                char description[2048];
                snprintf(description, sizeof(description), kDataDumpFuzzScene, version, byteOrder, typeTrees);
                dynamic_array<uint8_t> file(kMemSerialization);
                DataToolMessages messages;
                // A scene that does not build is skipped without using a number, so file names
                // stay consecutive.
                if (!BuildSerializedData(description, strlen(description), file, messages))
                    continue;
                const std::string path = folder + "/scene" + std::to_string(seed++);
                if (FILE* out = fopen(path.c_str(), "wb"))
                {
                    fwrite(file.data(), 1, file.size(), out);
                    fclose(out);
                }
            }
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const int result = FuzzInitialize(argc, argv, DataDumpFuzzWriteSeeds);
    // When single input files are named, no seeds are written, so registration has to happen here.
    // The guard makes the second call do nothing.
    DataDumpFuzzRegisterClasses();
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text;
    DataToolMessages messages;
    // The text and messages are thrown away; a run only fails by crashing or aborting inside the
    // dump.
    DumpSerializedData(data, size, text, messages);
    return 0;
}
