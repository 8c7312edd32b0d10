// Collects everything the engine writes to the console while it lives, and
// keeps it from reaching standard output. One at a time; writes from any
// thread are collected; read the text once the writing threads are done.
#pragma once

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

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
    Mutex m_Mutex;
    std::string m_Text;
};
