/*
 * Turns script math calls into calls on the shared vector, quaternion and matrix routines. Inputs
 * are read through pointers, and one result is written through the last pointer. Clamp01 is the
 * only helper: Vector3 Slerp, Quaternion Slerp and Lerp share it, while SlerpUnclamped passes t
 * through unchanged. Where a result is first built in a local, the output is written once at the
 * end, after every input has been read. Nothing here keeps state between calls.
 */
#include "Runtime/Mono/Bindings/Math/MathBindings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// std::max runs first, so NaN becomes 0: max(0, NaN) keeps 0 because the comparison is false.
// Likewise 1.5 becomes 1 and -0.2 becomes 0.
float Clamp01(float t)
{
    return std::min(1.0f, std::max(0.0f, t));
}

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result)
{
    *result = Vector3Slerp(*a, *b, Clamp01(t));
}

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* result)
{
    const float length = Magnitude(*axis);
    // Because the test is negated, a NaN length also takes the identity branch.
    if (!(length > 0.000001f))
    {
        *result = Quaternionf();
        return;
    }
    // Converts degrees to radians and halves the result. Example: 180 gives a half angle of π/2,
    // so the result is the unit axis with w near 0.
    const float half = angle / 360.0f * 2.0f * kPI * 0.5f;
    // Dividing by the length lets the axis have any length; (0, 0, 2) becomes (0, 0, 1).
    const Vector3f unit = *axis / length;
    const float s = std::sin(half);
    *result = Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(half));
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* result)
{
    *result = FromToRotation(*from, *to);
}

void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* result)
{
    Quaternionf rotation;
    // When the look routine reports failure, up is dropped and the shortest rotation from +Z to
    // the normalised forward is used instead. A forward too short to normalise logs a message and
    // keeps the identity.
    if (!LookRotationToQuaternion(*forward, *up, rotation))
    {
        const float length = Magnitude(*forward);
        rotation = Quaternionf();
        if (length > kVectorNormalizeEpsilon)
        {
            Matrix3x3f fromTo;
            fromTo.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
            rotation = MatrixToQuaternion(fromTo);
        }
        else
        {
            LogString("Look rotation viewing vector is zero");
        }
    }
    *result = rotation;
}

void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = QuaternionSlerp(*a, *b, Clamp01(t));
}

// t is not clamped, so values outside 0..1 extrapolate past a or b.
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = QuaternionSlerp(*a, *b, t);
}

void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    const float clamped = Clamp01(t);
    // q and -q are the same rotation, so negating b when the dot is negative blends along the
    // shorter arc. Example: a is the identity, b is (0, 0, 1, 0) and t is 0.5. The dot is 0, the
    // blend is (0, 0, 0.5, 0.5), and normalising gives (0, 0, 0.707, 0.707), a 90-degree turn
    // about z.
    const Quaternionf target = Dot(*a, *b) < 0.0f ? -*b : *b;
    const Quaternionf blend = *a + (target - *a) * clamped;
    *result = blend / Magnitude(blend);
}

// The conjugate equals the inverse when the input has unit length.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* result)
{
    *result = Conjugate(*rotation);
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* result)
{
    const float length = Magnitude(*rotation);
    // Normalising first lets the Euler conversion accept any length. Below 0.00001 the identity is
    // used instead of dividing by nearly zero.
    const Quaternionf unit = length < 0.00001f ? Quaternionf() : *rotation / length;
    *result = QuaternionToEuler(unit, kDefaultRotationOrder);
}

void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kDefaultRotationOrder);
}

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* result)
{
    Matrix4x4f inverse;
    // The inverse is built in a local, so result may point at m itself. When inversion fails, all
    // 16 entries are zero.
    if (!InvertMatrix4x4Full(*m, inverse))
        std::fill(inverse.m_Data, inverse.m_Data + 16, 0.0f);
    *result = inverse;
}

void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* result)
{
    Matrix4x4f trs;
    trs.SetTRS(*position, *rotation, *scale);
    *result = trs;
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Vector3_INTERNAL_CALL_Slerp, "MiruxEngine.Vector3::INTERNAL_CALL_Slerp", Vector3_INTERNAL_CALL_Slerp)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_AngleAxis, "MiruxEngine.Quaternion::INTERNAL_CALL_AngleAxis",
    Quaternion_INTERNAL_CALL_AngleAxis)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_FromToRotation, "MiruxEngine.Quaternion::INTERNAL_CALL_FromToRotation",
    Quaternion_INTERNAL_CALL_FromToRotation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_LookRotation, "MiruxEngine.Quaternion::INTERNAL_CALL_LookRotation",
    Quaternion_INTERNAL_CALL_LookRotation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_Slerp, "MiruxEngine.Quaternion::INTERNAL_CALL_Slerp",
    Quaternion_INTERNAL_CALL_Slerp)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_SlerpUnclamped, "MiruxEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped",
    Quaternion_INTERNAL_CALL_SlerpUnclamped)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_Lerp, "MiruxEngine.Quaternion::INTERNAL_CALL_Lerp", Quaternion_INTERNAL_CALL_Lerp)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_Inverse, "MiruxEngine.Quaternion::INTERNAL_CALL_Inverse",
    Quaternion_INTERNAL_CALL_Inverse)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad,
    "MiruxEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", Quaternion_INTERNAL_CALL_Internal_ToEulerRad)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad,
    "MiruxEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", Quaternion_INTERNAL_CALL_Internal_FromEulerRad)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Matrix4x4_INTERNAL_CALL_Inverse, "MiruxEngine.Matrix4x4::INTERNAL_CALL_Inverse",
    Matrix4x4_INTERNAL_CALL_Inverse)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Matrix4x4_INTERNAL_CALL_TRS, "MiruxEngine.Matrix4x4::INTERNAL_CALL_TRS", Matrix4x4_INTERNAL_CALL_TRS)
