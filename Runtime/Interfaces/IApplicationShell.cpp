/*
 * Stores the shell object that SetIApplicationShell was given; it stays null when no shell
 * registers.
 */
#include "Runtime/Interfaces/IApplicationShell.h"

namespace
{
IApplicationShell* s_IApplicationShell = nullptr;
}

IApplicationShell* GetIApplicationShell()
{
    return s_IApplicationShell;
}

void SetIApplicationShell(IApplicationShell* shell)
{
    s_IApplicationShell = shell;
}
