/*
 * Swaps in Collect as the console callback while a capture lives and restores the previous
 * callback afterwards. s_Active points Collect at the live capture, and its mutex guards the text
 * against writers on other threads.
 */
#include "Runtime/Testing/ConsoleCapture.h"

#include <cstdio>

namespace
{
ConsoleCapture* s_Active = nullptr;
}

ConsoleCapture::ConsoleCapture()
    : m_Previous(GetConsoleCallback())
{
    s_Active = this;
    SetConsoleCallback(&ConsoleCapture::Collect);
}

ConsoleCapture::~ConsoleCapture()
{
    SetConsoleCallback(m_Previous);
    s_Active = nullptr;
}

bool ConsoleCapture::Collect(int, const char* format, va_list args)
{
    if (s_Active == nullptr)
        return true;
    char buffer[16384];
    va_list copy;
    // The copy leaves the caller's args unused in case another consumer reads them.
    va_copy(copy, args);
    const int n = vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (n > 0)
    {
        Mutex::AutoLock lock(s_Active->m_Mutex);
        // vsnprintf returns the length it would have written, so longer messages are cut to the
        // 16383 bytes that fit.
        s_Active->m_Text.append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
    }
    return false;
}
