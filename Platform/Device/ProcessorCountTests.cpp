/*
 * Checks that the processor count matches the affinity mask and is kept after the first call. It
 * also checks the fallback rule on given numbers.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <climits>

#include "Platform/Device/ProcessorCount.h"

TEST(ProcessorCountTest, IsTheProcessorsOfTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(set), &set));
    EXPECT_EQ(CPU_COUNT(&set), GetProcessorCount());
    EXPECT_GE(GetProcessorCount(), 1);
}

TEST(ProcessorCountTest, IsAskedOnceAndCached)
{
    const int first = GetProcessorCount();
    cpu_set_t original;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(original), &original));
    // Narrows the mask to its first processor. A fresh count would then be 1, so an unchanged
    // answer shows that the kept one is returned.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
    {
        if (CPU_ISSET(cpu, &original))
        {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
    const int second = GetProcessorCount();
    // Restores the original mask so later tests in this process see it.
    sched_setaffinity(0, sizeof(original), &original);
    EXPECT_EQ(first, second);
}

TEST(ProcessorCountTest, FallsBackToTheOnlineCountAndNeverBelowOne)
{
    const struct
    {
        int affinity;
        long online;
        int expected;
    } cases[] = {{6, 8, 6}, {0, 8, 8}, {-1, 3, 3}, {0, 0, 1}, {0, -1, 1}, {0, long(INT_MAX) + 5, INT_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ChooseProcessorCount(c.affinity, c.online)) << c.affinity << ", " << c.online;
}
