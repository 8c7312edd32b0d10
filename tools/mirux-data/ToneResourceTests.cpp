/*
 * Checks that a described tone becomes a WAV file with the expected size, header fields and sample
 * peak, and that each line breaking a rule is refused with a message naming that rule.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ToneResource.h"

TEST(ToneResource, ALineBecomesAMonoSixteenBitWav)
{
    ToneDescription tone;
    std::string error;
    ASSERT_TRUE(ParseToneDescription("# comment\n\n  tone 440 0.5 48000 0.5\n", tone, error)) << error;
    const std::vector<uint8_t> bytes = ToneWavBytes(tone);
    // 0.5 s at 48000 Hz is 24000 frames of two bytes each, after the 44-byte header.
    ASSERT_EQ(44u + 24000u * 2u, bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), "RIFF", 4));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 36, "data", 4));
    uint32_t rate = 0;
    // The rate sits at offset 24; copying it straight into a uint32_t assumes a little-endian
    // host.
    std::memcpy(&rate, bytes.data() + 24, 4);
    EXPECT_EQ(48000u, rate);
    // A quarter period in: the peak at half scale.
    int16_t sample = 0;
    std::memcpy(&sample, bytes.data() + 44 + 2 * 1, 2);
    EXPECT_GT(sample, 0);
    int16_t peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    {
        int16_t value = 0;
        std::memcpy(&value, bytes.data() + i, 2);
        peak = std::max(peak, value);
    }
    // Amplitude 0.5 gives 0.5 × 32767 = 16383.5, which rounds to 16384; the tolerance covers
    // samples that fall beside the exact crest.
    EXPECT_NEAR(16384, peak, 2);
}

TEST(ToneResource, LinesOutsideTheLimitsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    // Reasons are matched as substrings of the message; "nan" fails while the line is read, so it
    // gets the format message rather than the length rule.
    const Case cases[] = {
        {"", "no tone line"},
        {"beep 440 1 44100 0.5", "expected \"tone FREQUENCY_HZ SECONDS RATE_HZ AMPLITUDE\""},
        {"tone 440 1 44100", "expected"},
        {"tone 440 1 44100 0.5 extra", "expected"},
        {"tone 440 1 4000 0.5", "the rate must lie in 8000 to 192000 Hz"},
        {"tone 440 0 44100 0.5", "the length must lie in (0, 60] seconds"},
        {"tone 440 nan 44100 0.5", "expected"},
        {"tone 30000 1 44100 0.5", "the frequency must lie between 0 and half the rate"},
        {"tone 440 1 44100 1.5", "the amplitude must lie in [0, 1]"},
    };
    for (const Case& c : cases)
    {
        ToneDescription tone;
        std::string error;
        EXPECT_FALSE(ParseToneDescription(c.text, tone, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.text << ": " << error;
    }
}
