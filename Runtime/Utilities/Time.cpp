#include "Runtime/Utilities/Time.h"

#include <chrono>

namespace
{
typedef std::chrono::steady_clock EngineClock;

// Ticks of the steady clock are its native periods; the ratio is fixed at compile time.
const EngineClock::time_point s_EngineClockStart = EngineClock::now();
}

double GetTimeSinceStartup()
{
    return std::chrono::duration<double>(EngineClock::now() - s_EngineClockStart).count();
}

uint64_t GetHostTicks()
{
    return uint64_t(EngineClock::now().time_since_epoch().count());
}

uint64_t HostTicksToNanoseconds(uint64_t ticks)
{
    typedef EngineClock::period Period;
    static_assert((uint64_t(Period::num) * 1000000000ull) % uint64_t(Period::den) == 0,
                  "the host clock must count whole nanoseconds");
    return ticks * (uint64_t(Period::num) * 1000000000ull / uint64_t(Period::den));
}
