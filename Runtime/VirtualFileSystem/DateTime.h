// A point in time as a signed count of 100-nanosecond ticks since the start
// of the year 1 (proleptic Gregorian calendar). File handlers report
// modification times in this form; the default value 0 means "unknown".
//
//   DateTime modified = DateTime::FromUnixTime(status.st_mtime);
#pragma once

#include <cstdint>

class DateTime
{
public:
    enum : int64_t
    {
        kTicksPerSecond = 10000000,
        // The tick count of 1970-01-01 00:00:00.
        kUnixEpochTicks = 621355968000000000LL,
    };

    DateTime() : m_Ticks(0) {}
    explicit DateTime(int64_t ticks) : m_Ticks(ticks) {}

    // Whole seconds since the Unix epoch. Values beyond the tick range
    // saturate at its ends rather than wrap.
    static DateTime FromUnixTime(int64_t seconds);

    int64_t GetTicks() const { return m_Ticks; }

    bool operator==(const DateTime& other) const { return m_Ticks == other.m_Ticks; }
    bool operator!=(const DateTime& other) const { return m_Ticks != other.m_Ticks; }
    bool operator<(const DateTime& other) const { return m_Ticks < other.m_Ticks; }

private:
    int64_t m_Ticks;
};
