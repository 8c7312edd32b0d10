#include "Modules/Audio/Public/mixer/AudioMixerMath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(AudioMixerMath, FastExp2IsTheQuadraticFitOverExponentBits)
{
    EXPECT_FLOAT_EQ(1.0f, FastExp2(0.0f));
    EXPECT_FLOAT_EQ(8.0f, FastExp2(3.0f));
    EXPECT_FLOAT_EQ(1.0f + 0.6822701f * 0.5f + 0.31772992f * 0.25f, FastExp2(0.5f));
    EXPECT_FLOAT_EQ(0.25f * (1.0f + 0.6822701f * 0.75f + 0.31772992f * 0.5625f), FastExp2(-1.25f));
    // Clamped to -127, whose power of two has no exponent bits.
    EXPECT_EQ(0.0f, FastExp2(-127.0f));
    EXPECT_EQ(0.0f, FastExp2(-1000.0f));
    EXPECT_EQ(0.0f, FastExp2(std::numeric_limits<float>::quiet_NaN()));
}

TEST(AudioMixerMath, DecibelsToGainUsesTheMixersOwnFactor)
{
    EXPECT_EQ(0.0f, DecibelsToGain(-80.0f));
    EXPECT_EQ(0.0f, DecibelsToGain(-200.0f));
    EXPECT_FLOAT_EQ(1.0f, DecibelsToGain(0.0f));
    // 3.3229959, not log2 10, so -20 dB is 0.10047 rather than 0.1.
    EXPECT_NEAR(0.10047028, DecibelsToGain(-20.0f), 1e-6);
    EXPECT_NEAR(std::pow(10.0, 6.0 / 20.0), DecibelsToGain(6.0f), 3e-3);
    // The power ratio is the same fit at twice the exponent.
    EXPECT_NEAR(DecibelsToGain(-20.0f), PowerFromDecibels(-10.0f), 1e-6);
}
