// Rational media times (value / time scale seconds), as the media layer's
// assets, items and players count them. A time without the valid flag is
// "no time" (a seek that is not pending, a duration not known).
#pragma once

#include <cmath>
#include <cstdint>

struct MediaTime
{
    enum Flags : uint32_t { kValid = 1 };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    bool IsValid() const { return (flags & kValid) != 0 && timescale > 0; }
    double Seconds() const { return IsValid() ? static_cast<double>(value) / timescale : 0.0; }

    static MediaTime Invalid() { return MediaTime(); }
    static MediaTime Make(int64_t value, int32_t timescale)
    {
        MediaTime time;
        time.value = value;
        time.timescale = timescale;
        time.flags = timescale > 0 ? uint32_t(kValid) : 0u;
        return time;
    }
    // Rounded to the nearest unit of the scale; not a number gives no time.
    static MediaTime WithSeconds(double seconds, int32_t timescale)
    {
        if (!std::isfinite(seconds) || timescale <= 0)
            return Invalid();
        return Make(static_cast<int64_t>(std::llround(seconds * timescale)), timescale);
    }
    static MediaTime Zero() { return Make(0, 1); }

    // this × multiplier / divisor at the same scale; no time stays no time.
    MediaTime MultipliedByRatio(int32_t multiplier, int32_t divisor) const
    {
        if (!IsValid() || divisor == 0)
            return Invalid();
        MediaTime time = *this;
        time.value = value * multiplier / divisor;
        return time;
    }
};
