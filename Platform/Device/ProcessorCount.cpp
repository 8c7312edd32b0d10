/*
 * Counts the processors this process may run on, preferring the affinity mask over the online
 * count. The rule itself lives in ChooseProcessorCount so it can be tested on given numbers. The
 * first answer is kept in a function-local static.
 */
#include "Platform/Device/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

#include <climits>

namespace
{
int CountProcessorsInAffinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed read gives 0, which ChooseProcessorCount treats as no answer.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

int ComputeProcessorCount()
{
    return ChooseProcessorCount(CountProcessorsInAffinity(), sysconf(_SC_NPROCESSORS_ONLN));
}
}

int ChooseProcessorCount(int affinityCount, long onlineCount)
{
    if (affinityCount > 0)
        return affinityCount;
    if (onlineCount > 0)
        return onlineCount > INT_MAX ? INT_MAX : int(onlineCount);
    return 1;
}

int GetProcessorCount()
{
    static const int s_Count = ComputeProcessorCount();
    return s_Count;
}
