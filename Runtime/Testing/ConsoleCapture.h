// Collects everything the engine writes to the console while it lives, and
// keeps it from reaching standard output. One at a time; main thread.
#pragma once

#include <string>

#include "Runtime/Logging/LogAssert.h"

class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();

    const std::string& Text() const { return m_Text; }
    void Clear() { m_Text.clear(); }

private:
    static bool Collect(int level, const char* format, va_list args);

    ConsoleCallback m_Previous;
    std::string m_Text;
};
