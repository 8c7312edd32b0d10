// A Shader object's compiled programs in a description: "programs" maps a
// shader compiler platform number to its program entries,
//
//   "programs": { "9": [ { "type": 4, "keywords": ["FOG_LINEAR"],
//                          "code": "..." (or "codeFile": path beside the description),
//                          "sourceMap": 1, "channels": [[0, 12]],
//                          "groups": [ { "name": "", "size": 0, "parameters": [
//                              { "name": "_Color", "type": 0, "rows": 1, "columns": 4,
//                                "matrix": false, "arraySize": 0, "index": 0 } ] } ],
//                          "bindings": [ { "name": "_MainTex", "kind": 0, "index": 0, "extra": 4294967042 } ] } ] }
//
// Building writes each platform's entries as one program blob, LZ4
// compresses it and fills the five platform fields the class's own write
// leaves empty; a dump decodes them back into this form and shows the
// fields empty, so that build, dump and build again gives the same bytes.
//
// Threading: main thread, inside the data tool's commands.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "FieldValue.h"
#include "JsonText.h"
#include "Runtime/Serialize/TypeTree.h"

// Each platform with its program blob, in description order.
typedef std::vector<std::pair<uint32_t, std::vector<uint8_t> > > DataToolShaderPrograms;

// Where "codeFile" paths start; the build command sets the description's folder.
void SetDataToolProgramFolder(const std::string& folder);

bool ReadDataToolShaderPrograms(const rapidjson::Value& value, DataToolShaderPrograms& programs, std::string& error);
// Fills the written object's platform fields (a Shader's stored tree).
bool FillShaderPlatformFields(const TypeTreeIterator& root, const DataToolShaderPrograms& programs, FieldValue& written, std::string& error);
// Takes the platform fields out of a read Shader object into "programs";
// false with a reason when they do not decode.
bool TakeShaderPlatformFields(const TypeTreeIterator& root, FieldValue& value, JsonText& programs, bool& any, std::string& error);
