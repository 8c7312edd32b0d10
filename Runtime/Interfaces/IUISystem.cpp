/*
 * Stores the user-interface module in a file-local pointer that nothing in this file reads back.
 */
#include "Runtime/Interfaces/IUISystem.h"

namespace
{
IUISystem* s_IUISystem = nullptr;
}

void SetIUISystem(IUISystem* value)
{
    s_IUISystem = value;
}
