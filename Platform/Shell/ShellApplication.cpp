#include "Platform/Shell/ShellApplication.h"

ShellApplication& ShellApplication::Shared()
{
    static ShellApplication application;
    return application;
}
