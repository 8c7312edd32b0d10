// The JSON forms of the engine's value types, for JSONWrite and JSONRead:
// each is an object of its components, read by name (a missing component
// keeps its value, one of another kind is converted), and an array of them
// is an array of such objects.
//
//   Vector2f, Vector3f, Vector4f, Quaternionf   x, y, z, w (floats)
//   ColorRGBAf                                  r, g, b, a (floats)
//   ColorRGBA32                                 r, g, b, a (8-bit numbers)
//   Matrix4x4f                                  e00, e01 ... e33, row by row;
//                                               eRC is native element C*4+R
//   AABB, Gradient, AnimationCurve, Keyframe    their Transfer templates
//   the JSON* storage types below               the script types' layouts
//   object references                           m_FileID, m_PathID
//
// Versioned types write "serializedVersion" (the string "2") first. Gradient
// reads version 1 keys as byte colours; LayerMask at version 1 with bit 5 set
// gets the upper sixteen bits.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/JSONWrite.h"
#include "Runtime/Serialize/SerializeTraits.h"

void JSONWriteValue(JSONWrite& writer, const Vector2f& value);
void JSONWriteValue(JSONWrite& writer, const Vector3f& value);
void JSONWriteValue(JSONWrite& writer, const Vector4f& value);
void JSONWriteValue(JSONWrite& writer, const Quaternionf& value);
void JSONWriteValue(JSONWrite& writer, const ColorRGBA32& value);
void JSONWriteValue(JSONWrite& writer, const Matrix4x4f& value);
void JSONReadValue(JSONRead& reader, Vector2f& value);
void JSONReadValue(JSONRead& reader, Vector3f& value);
void JSONReadValue(JSONRead& reader, Vector4f& value);
void JSONReadValue(JSONRead& reader, Quaternionf& value);
void JSONReadValue(JSONRead& reader, ColorRGBA32& value);
void JSONReadValue(JSONRead& reader, Matrix4x4f& value);
inline const char* JSONReadTypeName(const Vector2f*) { return "Vector2f"; }
inline const char* JSONReadTypeName(const Vector3f*) { return "Vector3f"; }
inline const char* JSONReadTypeName(const Vector4f*) { return "Vector4f"; }
inline const char* JSONReadTypeName(const Quaternionf*) { return "Quaternionf"; }
inline const char* JSONReadTypeName(const Matrix4x4f*) { return "Matrix4x4f"; }

// Object references by instance id, on the current node: {m_FileID, m_PathID}
// with m_FileID the instance id and m_PathID 0, or under option
// kJSONFileReferences the object's file index and path id.
void JSONWriteObjectReference(JSONWrite& writer, int32_t instanceID);
// The instance id the current node names (0 for none).
int32_t JSONReadObjectReference(JSONRead& reader);

template<class T>
void JSONWriteValue(JSONWrite& writer, const PPtr<T>& value)
{
    JSONWriteObjectReference(writer, value.GetInstanceID());
}
template<class T>
void JSONReadValue(JSONRead& reader, PPtr<T>& value)
{
    value.SetInstanceID(JSONReadObjectReference(reader));
}
template<class T>
const char* JSONReadTypeName(const PPtr<T>*)
{
    return SerializeTraits<PPtr<T> >::GetTypeString();
}

// Storage of the script value types that have no engine class of their own:
// the script types' field layouts, with their JSON members.
struct JSONInt2
{
    int32_t x, y;

    static const char* GetTypeString() { return "int2_storage"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct JSONInt3
{
    int32_t x, y, z;

    static const char* GetTypeString() { return "int3_storage"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct JSONBoundsInt
{
    JSONInt3 m_Position;
    JSONInt3 m_Size;

    static const char* GetTypeString() { return "BoundsInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// Version 2; older data reads the same.
struct JSONRect
{
    float x, y, width, height;

    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

struct JSONRectInt
{
    int32_t x, y, width, height;

    static const char* GetTypeString() { return "RectInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// Version 1 masks kept 16 layers: a set bit 5 stood for the upper half too.
struct JSONLayerMask
{
    uint32_t m_Bits;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.TransferSerializedVersion() == 1 && (m_Bits & 0x20u) != 0)
                m_Bits |= 0xFFFF0000u;
        }
    }
};

struct JSONPropertyName
{
    int32_t id;

    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(id, "id"); }
};

struct JSONRectOffset
{
    int32_t m_Left, m_Right, m_Top, m_Bottom;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};
