// The JSON form of an object's fields, by the shapes of FieldValue.h:
// numbers and bools as JSON numbers and true / false, texts as strings,
// references as {"file": n, "local": id}, arrays as arrays, records as
// objects keyed by field name, unknown leaves as strings of hex digits.
//
// Reading a description checks every value against the type tree: a field
// the tree does not have, a value of the wrong JSON type and a number outside
// its type's range are errors naming the field ("m_Children[1].m_FileID").
// Record members left out keep the given defaults (the class's own values),
// or are zero where there are none (members of new array elements).
//
// Threading: plain functions, reentrant.
//
//   FieldValue fields;
//   std::string error;
//   if (!FieldValueFromJson(tree.Root(), json["fields"], &defaults, nullptr, fields, error))
//       ... error names the field ...
//   JsonText text = FieldValueToJson(tree.Root(), fields);
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "FieldValue.h"
#include "JsonText.h"

// Told of every reference a description gives, with the reference node's
// type name ("PPtr<Transform>"); false, with a message, refuses it.
class FieldReferenceCheck
{
public:
    virtual ~FieldReferenceCheck() {}
    virtual bool CheckReference(const char* referenceType, int32_t fileID, int64_t localID, std::string& message) = 0;
};

// `defaults` may be null; `check` may be null. The error reads
// "field \"PATH\": MESSAGE", or just MESSAGE for the node itself.
bool FieldValueFromJson(const TypeTreeIterator& node, const rapidjson::Value& json, const FieldValue* defaults,
    FieldReferenceCheck* check, FieldValue& value, std::string& error);

// Fields that hold credentials; the dump leaves them out.
bool IsDataToolSecretField(const char* name);
JsonText FieldValueToJson(const TypeTreeIterator& node, const FieldValue& value);

// "null", "true or false", "a number", "a string", "an array" or "an object", for messages.
const char* JsonKindName(const rapidjson::Value& json);
