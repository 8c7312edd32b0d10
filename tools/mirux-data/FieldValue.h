// An object's serialized fields as values, walked along a type tree: read
// from an object's bytes, written back to bytes, compared. The data tool's
// JSON form (FieldValueJson.h) is made from and turned into these values.
//
// Every node of a tree has one shape (GetFieldShape), the same for reading,
// writing and JSON: a number or bool leaf; an unknown leaf kept as raw bytes;
// a "string" (one array of "char") as text; an object reference ("PPtr<...>"
// with "m_FileID" and "m_PathID") as a (file, local identifier) pair; an array
// node as its elements; a node whose only child is an array as that array; any
// other node as a record of its children in tree order.
//
// Reading is bounded: nothing is read outside [start, end) of the buffer (a
// tree that claims more fails with "truncated object"), an array count must
// fit the bytes left, and the number of values made for one object is capped
// by its size. Alignment (meta flag 0x4000) counts from the buffer's first
// byte, as the engine's stream does from the file's.
//
// Threading: plain functions over caller-owned data, reentrant.
//
//   FieldValue value;
//   uint64_t next;
//   std::string error;
//   if (ReadFieldValue(tree.Root(), bytes, start, end, false, value, next, error))
//       WriteFieldValue(tree.Root(), value, true, swappedBytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Serialize/TypeTree.h"

struct FieldValue
{
    enum Kind : uint8_t
    {
        kBool,
        kSigned,
        kUnsigned,
        kFloat,
        kDouble,
        kBytes,     // a leaf of a type the tool does not know, as stored
        kString,
        kReference,
        kArray,
        kRecord,
    };

    Kind kind = kRecord;
    bool boolean = false;
    // kSigned, and the local identifier of a kReference.
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    float single = 0.0f;
    double real = 0.0;
    // The file index of a kReference.
    int32_t fileID = 0;
    // kString bytes, or kBytes in the data's own byte order.
    std::string text;
    // kArray elements, or kRecord members in the tree's child order.
    std::vector<FieldValue> items;
};

enum FieldShape
{
    kFieldShapeLeaf,
    kFieldShapeBytes,
    kFieldShapeString,
    kFieldShapeReference,
    kFieldShapeArray,
    kFieldShapeWrappedArray,
    kFieldShapeRecord,
};

FieldShape GetFieldShape(const TypeTreeIterator& node);

// For leaves of a known number type: its kind (kBool, kSigned, kUnsigned,
// kFloat, kDouble) and width. False for any other node, and for a leaf whose
// byte size is not its type's width.
bool GetLeafKind(const TypeTreeIterator& node, FieldValue::Kind& kind, int& width);

// The array node a kFieldShapeWrappedArray node holds; the node itself otherwise.
TypeTreeIterator GetArrayNode(const TypeTreeIterator& node);
// The element node of an array node (its second child).
TypeTreeIterator GetArrayElement(const TypeTreeIterator& arrayNode);

// The value stored at `start` (an absolute position in the buffer) and the
// position after it. `swap`: the bytes are in the other byte order.
bool ReadFieldValue(const TypeTreeIterator& node, const uint8_t* buffer, uint64_t start, uint64_t end, bool swap,
    FieldValue& value, uint64_t& next, std::string& error);

// Appends the value laid out as the node says, aligned from output's first
// byte; `swap` writes the other byte order. The value must have the node's
// shape (as ReadFieldValue and FieldValueFromJson make it); false otherwise.
bool WriteFieldValue(const TypeTreeIterator& node, const FieldValue& value, bool swap, std::vector<uint8_t>& output);

// The node's value with every number 0, every text and array empty and
// every reference null.
FieldValue ZeroFieldValue(const TypeTreeIterator& node);

// Equal values (floats compared by their bits). On a difference, `path`
// names the first field that differs, as "m_Children[1]".
bool FieldValuesEqual(const TypeTreeIterator& node, const FieldValue& a, const FieldValue& b, std::string& path);
