/*
 * Holds the one process-wide KeyboardHost pointer, null until set.
 */
#include "Classes/UI/KeyboardHost.h"

namespace
{
KeyboardHost* s_KeyboardHost = nullptr;
}

KeyboardHost* GetKeyboardHost()
{
    return s_KeyboardHost;
}

void SetKeyboardHost(KeyboardHost* host)
{
    s_KeyboardHost = host;
}
