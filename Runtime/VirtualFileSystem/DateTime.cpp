#include "Runtime/VirtualFileSystem/DateTime.h"

#include <cstdint>

DateTime DateTime::FromUnixTime(int64_t seconds)
{
    // Saturate instead of overflowing on times a corrupt file system may report.
    const int64_t maxSeconds = (INT64_MAX - kUnixEpochTicks) / kTicksPerSecond;
    const int64_t minSeconds = INT64_MIN / kTicksPerSecond - kUnixEpochTicks / kTicksPerSecond;
    if (seconds > maxSeconds)
        return DateTime(INT64_MAX);
    if (seconds < minSeconds)
        return DateTime(INT64_MIN);
    return DateTime(seconds * kTicksPerSecond + kUnixEpochTicks);
}
