#include <gtest/gtest.h>

#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Utilities/CommandLine.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this executable; each child starts the engine anew.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    ParseCommandLineOptions(argc, argv);
    InitMainThreadAndStatics();
    const int result = RUN_ALL_TESTS();
#if !defined(MIRUX_SANITIZE)
    // Frees that come after the memory manager's shut-down are dropped by
    // design; under the sanitizers the engine stays up so that the leak
    // checker reports real leaks only.
    ShutdownMainThreadAndStatics();
#endif
    return result;
}
