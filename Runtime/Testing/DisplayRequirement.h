// Tests that draw or open windows need an EGL display or the Xvfb server,
// which tools/install-deps installs on every machine of ours: finding none is
// a fault of the machine and fails the test. A machine that really has no
// display says so with MIRUX_ALLOW_NO_DISPLAY=1, and such tests skip there.
//
//   void SetUp() override
//   {
//       MIRUX_REQUIRE_DISPLAY(IsGlesDisplayAvailable(), "no EGL display: " << GetGlesDisplayError());
//       ...
//   }
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

inline bool IsMissingDisplayAllowed()
{
    const char* value = getenv("MIRUX_ALLOW_NO_DISPLAY");
    return value != nullptr && strcmp(value, "1") == 0;
}

// In SetUp or a test body: skips or fails (and returns) when `available` is false.
#define MIRUX_REQUIRE_DISPLAY(available, reason)                                       \
    do                                                                                 \
    {                                                                                  \
        if (!(available))                                                              \
        {                                                                              \
            if (IsMissingDisplayAllowed())                                             \
                GTEST_SKIP() << reason;                                                \
            else                                                                       \
                FAIL() << reason << " (MIRUX_ALLOW_NO_DISPLAY=1 on a machine without one)"; \
        }                                                                              \
    } while (0)
