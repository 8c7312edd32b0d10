#include "Platform/Shell/ShellApplication.h"

ShellApplication& ShellApplication::Shared()
{
    static ShellApplication application;
    return application;
}

void ShellApplication::SetKeyEventHandler(std::function<void(const ShellKeyEvent&)> handler)
{
    m_KeyEventHandler = std::move(handler);
}

bool ShellApplication::DeliverKeyEvent(const ShellKeyEvent& event)
{
    if (!m_KeyEventHandler)
        return false;
    // A copy, so a handler that replaces itself is not destroyed while it runs.
    std::function<void(const ShellKeyEvent&)> handler = m_KeyEventHandler;
    handler(event);
    return true;
}
