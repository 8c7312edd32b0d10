// The number of processors this process may run on: the processors of its
// affinity mask, or the online processors when the mask cannot be read.
// Asked once, then cached; at least 1. Any thread.
//
//   const int workers = GetProcessorCount() - 1;
#pragma once

int GetProcessorCount();

// The rule behind GetProcessorCount, on given answers of the system (0 or
// less when that answer is not available).
int ChooseProcessorCount(int affinityCount, long onlineCount);
