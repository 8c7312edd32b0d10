// A 2-D affine transform of the shell layer, laid out as the platform's:
// (x', y') = (a x + c y + tx, b x + d y + ty). Rotations follow the
// platform's sense: a positive angle turns the x axis towards the y axis.
#pragma once

struct AffineTransform
{
    double a;
    double b;
    double c;
    double d;
    double tx;
    double ty;

    static AffineTransform Identity();
    static AffineTransform Zero();
    static AffineTransform MakeRotation(double radians);

    // This transform followed by other.
    AffineTransform Concat(const AffineTransform& other) const;
    // A singular transform is returned unchanged, as the platform does.
    AffineTransform Invert() const;
};
