/*
 * Builds and combines the shell's affine transforms: constructors for the identity, the all-zero
 * transform and a rotation, composition of two transforms, and inversion by the closed-form 2x2
 * inverse with the translation carried through.
 */
#include "Platform/Shell/AffineTransform.h"

#include <cmath>

AffineTransform AffineTransform::Identity()
{
    return AffineTransform{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

AffineTransform AffineTransform::Zero()
{
    return AffineTransform{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
}

AffineTransform AffineTransform::MakeRotation(double radians)
{
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // Rotating by pi/2 gives a=0, b=1, c=-1, d=0, so the point (1, 0) maps to (0, 1) and the x
    // axis turns onto the y axis.
    return AffineTransform{cosine, sine, -sine, cosine, 0.0, 0.0};
}

AffineTransform AffineTransform::Concat(const AffineTransform& other) const
{
    AffineTransform result;
    // A point is transformed by this first, then by other, so each entry multiplies this on the
    // left of other.
    result.a = a * other.a + b * other.c;
    result.b = a * other.b + b * other.d;
    result.c = c * other.a + d * other.c;
    result.d = c * other.b + d * other.d;
    // The translation of this passes through other's linear part before other's own translation is
    // added.
    result.tx = tx * other.a + ty * other.c + other.tx;
    result.ty = tx * other.b + ty * other.d + other.ty;
    return result;
}

AffineTransform AffineTransform::Invert() const
{
    const double determinant = a * d - b * c;
    if (determinant == 0.0)
        return *this;
    AffineTransform result;
    result.a = d / determinant;
    result.b = -b / determinant;
    result.c = -c / determinant;
    result.d = a / determinant;
    // The inverse translation is minus the inverse linear part applied to (tx, ty); the identity
    // with tx=3 inverts to tx=-3.
    result.tx = (c * ty - d * tx) / determinant;
    result.ty = (b * tx - a * ty) / determinant;
    return result;
}
