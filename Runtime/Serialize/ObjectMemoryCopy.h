// An object's serialized state through memory: written into a byte array by
// the stream write pass, read back by the stream read pass, or copied from
// one object into another of the same class (the destination is then checked
// and woken as after a load, mode 0).
//
// Problems are logged ("Error while writing serialized data.", "Error while
// reading serialized data.", "Source and Destination Types do not match")
// and nothing is rolled back: a short array leaves the object read as far as
// the data went, the rest as zeros.
//
// Threading: the caller's thread; the objects must not be used elsewhere
// meanwhile.
//
//   dynamic_array<uint8_t> bytes(kMemTempAlloc);
//   WriteObjectToMemory(source, bytes, kIsObjectCopy);
//   ReadObjectFromMemory(destination, bytes, kIsObjectCopy);
//   CopySerializedObject(source, destination);   // the same, checked and woken
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class Object;

// The array's storage is freed first; afterwards it holds exactly the bytes written.
void WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t options);
// Reads the object from the whole array, under the object's memory label.
void ReadObjectFromMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t options);
// Refuses objects of different classes, and script components whose field
// layouts differ.
void CopySerializedObject(Object& source, Object& destination);
