/*
 * Implements the out-of-line Vector3f helpers that need fallbacks for short or degenerate vectors.
 * These are Gram–Schmidt orthonormalisation, spherical interpolation through a rotation matrix,
 * and normalisation scaled by the largest component. The two NormalizeRobust overloads share one
 * path; the short form divides the reported inverse scale by the scale.
 */
#include "Runtime/Math/Vector3f.h"

#include <cmath>

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix3x3.h"

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    const float aLength = Magnitude(a);
    a = aLength > kVectorNormalizeEpsilon ? a / aLength : Vector3f::xAxis;

    // Removes b's component along the now-unit a before measuring what is left.
    b -= a * Dot(a, b);
    const float bLength = Magnitude(b);
    b = bLength < kVectorNormalizeEpsilon ? OrthoNormalVectorFast(a) : b / bLength;
}

Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float aLength = Magnitude(a);
    const float bLength = Magnitude(b);
    if (aLength < kVectorNormalizeEpsilon || bLength < kVectorNormalizeEpsilon)
        return Lerp(a, b, t);

    const float cosine = Dot(a, b) / (aLength * bLength);
    // For nearly parallel vectors the cross product is close to zero, so the linear blend is used
    // instead of a rotation.
    if (cosine > 0.99999f)
        return Lerp(a, b, t);

    const Vector3f aUnit = a / aLength;
    Matrix3x3f rotation;
    // Nearly opposite vectors give no usable cross product, so the rotation uses a perpendicular
    // of a as its axis and turns by t·π.
    if (cosine < -0.99999f)
        rotation.SetAxisAngle(OrthoNormalVectorFast(aUnit), t * kPI);
    else
        rotation.SetAxisAngle(Normalize(Cross(a, b)), std::acos(cosine) * t);

    // The length is blended linearly: from 1 to 3 at t = 0.5 it gives 2.
    const float length = (1.0f - t) * aLength + t * bLength;
    return rotation.MultiplyVector3(aUnit) * length;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invScale, float& scale, float epsilon)
{
    Vector3f c = v;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(c[i]) <= epsilon)
            c[i] = 0.0f;
    }

    const float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
    int largest;
    if (ay > ax)
        largest = az > ay ? 2 : 1;
    else
        largest = az > ax ? 2 : 0;

    const float magnitude = std::fabs(c[largest]);
    if (magnitude == 0.0f)
    {
        invScale = 0.0f;
        scale = 1.0f;
        return Vector3f::yAxis;
    }

    // Dividing by the largest component first keeps the squares in range
    // however large or small the vector is.
    const int other0 = (largest + 1) % 3;
    const int other1 = (largest + 2) % 3;
    // Example (0, 3, −4): the largest component is z, u = 0, w = 0.75, s = 1/√1.5625 = 0.8, giving
    // (0, 0.6, −0.8) with scale 4.
    const float u = c[other0] / magnitude;
    const float w = c[other1] / magnitude;
    const float s = float(1.0 / std::sqrt(1.0 + double(u) * double(u) + double(w) * double(w)));

    Vector3f result;
    result[other0] = u * s;
    result[other1] = w * s;
    result[largest] = c[largest] < 0.0f ? -s : s;
    invScale = s;
    scale = magnitude;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon)
{
    float invScale, scale;
    const Vector3f result = NormalizeRobust(v, invScale, scale, epsilon);
    // invScale / scale is 1/|v|: 0.8 / 4 = 0.2 for (0, 3, −4), and a dropped vector gives 0 / 1 =
    // 0.
    invLength = invScale / scale;
    return result;
}
