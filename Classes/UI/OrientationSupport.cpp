/*
 * Converts interface orientations 1 to 4 into rotation transforms and back.
 * TransformForOrientation gives each orientation's own turn, and TransformBetweenOrientations
 * chains two of them. OrientationAfterTransform reads a transform's angle and looks up where that
 * turn leads, while the other functions only rewrite numbers and keep no state.
 */
#include "Classes/UI/OrientationSupport.h"

#include <cmath>

#include "Runtime/Logging/LogAssert.h"

int ClampOrientation(int orientation)
{
    // Only the upper end is clamped: 0 and negative numbers come back as they are, and 5 becomes
    // 1.
    return orientation > kInterfaceOrientationLandscapeLeft ? kInterfaceOrientationPortrait : orientation;
}

uint32_t OrientationMaskBit(int orientation)
{
    if (orientation < 0 || orientation > 31)
        return 0;
    return 1u << orientation;
}

AffineTransform TransformForOrientation(int orientation)
{
    switch (orientation)
    {
        case kInterfaceOrientationPortraitUpsideDown: return AffineTransform::MakeRotation(M_PI);
        case kInterfaceOrientationLandscapeRight: return AffineTransform::MakeRotation(M_PI_2);
        case kInterfaceOrientationLandscapeLeft: return AffineTransform::MakeRotation(-M_PI_2);
        default: return AffineTransform::Identity();
    }
}

AffineTransform TransformBetweenOrientations(int from, int to)
{
    // From 1 (identity) to 3 this is the +pi/2 turn; from 3 to 4 it undoes +pi/2 and adds -pi/2, a
    // half turn.
    return TransformForOrientation(from).Invert().Concat(TransformForOrientation(to));
}

int OrientationAfterTransform(int orientation, const AffineTransform& transform)
{
    // Single precision as the platform measures the angle, so that a turn
    // that is a hair off a quarter still lands on it.
    const float radians = std::atan2(static_cast<float>(transform.b), static_cast<float>(transform.a));
    // atan2(b, a) of a rotation is its angle; converting to degrees and rounding makes 90.4 into
    // 90 and -89.6 into -90, and a zero matrix gives atan2(0, 0), which is 0.
    const int rotDeg = static_cast<int>(std::round(static_cast<double>(radians) * 57.29577951308232));
    if (!(rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
    {
        AssertString("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    // A zero turn returns before the range check, so even 0 or 9 pass silently.
    if (rotDeg == 0)
        return orientation;
    if (orientation < kInterfaceOrientationPortrait || orientation > kInterfaceOrientationLandscapeLeft)
    {
        ConsolePrint("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }

    // Indexed by orientation minus 1: +90 from portrait reads kPlusQuarter[0], which is 3, and a
    // half turn swaps 1 with 2 and 3 with 4; both 180 and -180 reach kHalfTurn.
    static const int kHalfTurn[4] = {2, 1, 4, 3};
    static const int kPlusQuarter[4] = {3, 4, 2, 1};
    static const int kMinusQuarter[4] = {4, 3, 1, 2};
    const int index = orientation - 1;
    if (rotDeg == 90)
        return kPlusQuarter[index];
    if (rotDeg == -90)
        return kMinusQuarter[index];
    return kHalfTurn[index];
}

int CorrectOrientationForAspect(int width, int height, int orientation)
{
    const bool portrait = orientation == kInterfaceOrientationPortrait || orientation == kInterfaceOrientationPortraitUpsideDown;
    const bool landscape = orientation == kInterfaceOrientationLandscapeRight || orientation == kInterfaceOrientationLandscapeLeft;
    if (portrait && width > height)
        return orientation == kInterfaceOrientationPortrait ? kInterfaceOrientationLandscapeRight : kInterfaceOrientationLandscapeLeft;
    if (landscape && height > width)
        return orientation == kInterfaceOrientationLandscapeRight ? kInterfaceOrientationPortraitUpsideDown : kInterfaceOrientationPortrait;
    return orientation;
}
