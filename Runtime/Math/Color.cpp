/*
 * Converts a colour temperature in kelvin to a clamped RGB tint with alpha 1. The temperature is
 * clamped to 1000–40000 K and scaled to kilokelvin. Red and green use one of two rational fits
 * chosen at 6.57. Blue uses a rational fit up to and including 6.57 and is 1 above it. Each
 * channel is then clamped to [0, 1].
 */
#include "Runtime/Math/Color.h"

namespace
{
float ColorTemperatureChannel01(float value)
{
    // NaN fails this comparison and gives 0, as do negative values; the 1500 K blue fit is one
    // such negative result.
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // Rational fits of the Planckian locus, in kilokelvin. Division (not a
    // product with 0.001) keeps 6570 K exactly on the 6.57 boundary.
    const float t = kelvin < 1000.0f ? 1.0f : (kelvin < 40000.0f ? kelvin : 40000.0f) / 1000.0f;
    const float t2 = t * t;
    float red;
    float green;
    if (t < 6.57f)
    {
        red = 1.0f;
        green = (111.543f * t2 + 414.271f * t - 399.809f) / (84.7356f * t2 + 164.143f * t + 2779.24f);
    }
    else
    {
        red = (0.000633715f * t2 + 0.216422f * t + 1.35651f) / (0.918711f * t - 3.24223f);
        green = (0.689955f * t2 + 734.616f * t + 1370.38f) / (1699.87f * t - 4625.69f);
    }
    float blue = 1.0f;
    // This test is <= while the one above is <, so at exactly t = 6.57 red and green take the
    // second fits but blue still takes its rational fit.
    if (t <= 6.57f)
        blue = (183.62f * t2 - 523.53f * t + 348.963f) / (78.8614f * t2 - 214.52f * t + 2848.82f);
    return ColorRGBAf(ColorTemperatureChannel01(red), ColorTemperatureChannel01(green), ColorTemperatureChannel01(blue), 1.0f);
}
