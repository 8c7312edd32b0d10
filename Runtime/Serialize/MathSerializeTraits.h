// How the math types are stored: member by member as "float" fields
// ("Quaternionf": x, y, z, w; "Vector3f": x, y, z; "Vector2f": x, y), the same
// in every pass.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<>
struct SerializeTraits<Quaternionf>
{
    typedef Quaternionf value_type;
    // The pointer argument is ignored, so the name is available without an instance.
    static const char* GetTypeString(const Quaternionf* = nullptr) { return "Quaternionf"; }
    // Returns false because the value is stored through its separate member fields rather than as
    // one value.
    static constexpr bool IsBasicType() { return false; }
    // All the members are floats, so there are no object references to visit.
    static constexpr bool MightContainPPtr() { return false; }
    // The order of these calls fixes the order of the stored fields, so reordering or renaming
    // them changes the stored layout.
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Vector3f>
{
    typedef Vector3f value_type;
    static const char* GetTypeString(const Vector3f* = nullptr) { return "Vector3f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    // The same pattern as for the quaternion, with three floats.
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<Vector2f>
{
    typedef Vector2f value_type;
    static const char* GetTypeString(const Vector2f* = nullptr) { return "Vector2f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    // Two floats, stored x then y.
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};
