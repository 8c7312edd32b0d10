/*
 * Reads the shared application's status bar orientation, so every controller reports the same
 * value.
 */
#include "Platform/Shell/ShellViewController.h"

#include "Platform/Shell/ShellApplication.h"

int ShellViewController::GetInterfaceOrientation() const
{
    return ShellApplication::Shared().GetStatusBarOrientation();
}
