// The engine's clocks: one monotonic source for every measurement. Seconds
// since the process started (the time manager's only clock), and raw host
// ticks with their conversion to nanoseconds for short budgets.
//
// Threading: every function may be called from any thread.
//
//   const uint64_t start = GetHostTicks();
//   DoWork();
//   const double milliseconds = HostTicksToNanoseconds(GetHostTicks() - start) / 1e6;
#pragma once

#include <cstdint>

// Seconds since the first call into this clock in the process (static
// initialisation takes that reading), monotonic.
double GetTimeSinceStartup();

// The monotonic clock's raw reading.
uint64_t GetHostTicks();

// A tick count converted to nanoseconds with the host's timebase.
uint64_t HostTicksToNanoseconds(uint64_t ticks);
