/*
 * Checks the orientation arithmetic case by case: clamping, the rotation tables read through real
 * rotation transforms, a round trip over every pair of orientations, and the aspect correction.
 * The tests that count asserts or compare console text set up LogCapture and ConsoleCapture, so
 * they show whether OrientationAfterTransform complains when it should and stays quiet otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/UI/OrientationSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds test rotations from degrees so the tables read like the angles OrientationAfterTransform
// rounds to.
AffineTransform RotationInDegrees(double degrees)
{
    return AffineTransform::MakeRotation(degrees * M_PI / 180.0);
}

int CountAsserts(const LogCapture& log)
{
    int asserts = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        asserts += entry.type == kLogTypeAssert ? 1 : 0;
    return asserts;
}
}

TEST(OrientationSupportTest, NumbersAboveFourBecomePortrait)
{
    // Pairs of input and expected output; 0 stays 0 because only numbers above 4 are clamped.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {6, 1}, {1000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], ClampOrientation(c[0])) << c[0];
}

TEST(OrientationSupportTest, OrientationAfterTransformFollowsTheRotationTable)
{
    struct Case { int from; double degrees; int expected; };
    const Case cases[] = {
        {1, 180, 2}, {2, 180, 1}, {3, 180, 4}, {4, 180, 3},
        {1, -180, 2}, {4, -180, 3},
        {1, 90, 3}, {2, 90, 4}, {3, 90, 2}, {4, 90, 1},
        {1, -90, 4}, {2, -90, 3}, {3, -90, 1}, {4, -90, 2},
        {1, 0, 1}, {3, 0, 3},
        // A hair off a quarter turn still rounds onto it.
        {1, 90.4, 3}, {1, -89.6, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OrientationAfterTransform(c.from, RotationInDegrees(c.degrees))) << c.from << " by " << c.degrees;
}

TEST(OrientationSupportTest, TheTransformBetweenTwoOrientationsLeadsFromOneToTheOther)
{
    // All 16 pairs; where from equals to, the transform is the identity, a zero turn, so the
    // orientation is kept.
    for (int from = 1; from <= 4; ++from)
    {
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(to, OrientationAfterTransform(from, TransformBetweenOrientations(from, to))) << from << " to " << to;
    }
    // Unknown numbers have no turn of their own.
    const AffineTransform none = TransformForOrientation(7);
    EXPECT_EQ(1.0, none.a);
    EXPECT_EQ(0.0, none.b);
}

TEST(OrientationSupportTest, AZeroMatrixKeepsTheOrientationWithoutComplaint)
{
    LogCapture log;
    ConsoleCapture console;
    // 0 and 9 lie outside 1 to 4 yet stay quiet, because a zero matrix reads as a zero turn, which
    // returns before the range check.
    for (int orientation : {0, 1, 4, 9})
        EXPECT_EQ(orientation, OrientationAfterTransform(orientation, AffineTransform::Zero()));
    EXPECT_EQ(0, CountAsserts(log));
    EXPECT_EQ("", console.Text());
}

TEST(OrientationSupportTest, ARotationThatIsNoQuarterTurnAssertsAndKeepsTheOrientation)
{
    LogCapture log;
    // 45 and -135 degrees are no quarter turns, so each call logs one assert and returns its
    // input.
    EXPECT_EQ(3, OrientationAfterTransform(3, RotationInDegrees(45)));
    EXPECT_EQ(1, OrientationAfterTransform(1, RotationInDegrees(-135)));
    EXPECT_EQ(2, CountAsserts(log));
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180", log.Entries()[0].message);
}

TEST(OrientationSupportTest, AnOrientationOutsideOneToFourWithARotationIsReportedAndKept)
{
    ConsoleCapture console;
    // A quarter turn on 0 or 7 gets past the zero check to the range check, which prints the
    // rounded degrees.
    EXPECT_EQ(0, OrientationAfterTransform(0, RotationInDegrees(90)));
    EXPECT_EQ(7, OrientationAfterTransform(7, RotationInDegrees(-90)));
    EXPECT_EQ("rotation unhandled: 90\nrotation unhandled: -90\n", console.Text());
}

TEST(OrientationSupportTest, AspectCorrectionMakesTheOrientationAgreeWithTheSize)
{
    struct Case { int width; int height; int orientation; int expected; };
    // 5 is neither portrait nor landscape, so it passes through like 0.
    const Case cases[] = {
        {1920, 1080, 1, 3}, {1920, 1080, 2, 4}, {1920, 1080, 3, 3}, {1920, 1080, 4, 4},
        {1080, 1920, 3, 2}, {1080, 1920, 4, 1}, {1080, 1920, 1, 1}, {1080, 1920, 2, 2},
        {1000, 1000, 1, 1}, {1000, 1000, 3, 3},
        {1920, 1080, 0, 0}, {1080, 1920, 0, 0}, {1920, 1080, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CorrectOrientationForAspect(c.width, c.height, c.orientation)) << c.width << "x" << c.height << " " << c.orientation;
}
