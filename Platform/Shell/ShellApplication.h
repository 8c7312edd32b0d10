// Process-wide application state of the shell layer: the status-bar (that
// is, interface) orientation, whether interaction events are being ignored
// and whether view animations are enabled; and the handler of key presses
// and typed text (from the scripted feed or the window).
#pragma once

#include <functional>
#include <string>

// A key press: typed UTF-8 text, or one of the special keys.
struct ShellKeyEvent
{
    enum Key
    {
        kText = 0,
        kReturn,
        kBackspace,
        kEscape,
    };
    Key key = kText;
    // The typed text when key is kText; empty otherwise.
    std::string text;
};

class ShellApplication
{
public:
    static ShellApplication& Shared();

    // 1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape left.
    int GetStatusBarOrientation() const { return m_StatusBarOrientation; }
    void SetStatusBarOrientation(int orientation) { m_StatusBarOrientation = orientation; }

    bool IsIgnoringInteractionEvents() const { return m_IgnoringInteractionEvents; }
    void SetIgnoringInteractionEvents(bool ignoring) { m_IgnoringInteractionEvents = ignoring; }

    bool AreAnimationsEnabled() const { return m_AnimationsEnabled; }
    void SetAnimationsEnabled(bool enabled) { m_AnimationsEnabled = enabled; }

    // The one receiver of key events (an empty function: none). The handler
    // may replace itself while it runs. Main thread only.
    void SetKeyEventHandler(std::function<void(const ShellKeyEvent&)> handler);
    // So a temporary receiver can put the previous one back.
    const std::function<void(const ShellKeyEvent&)>& GetKeyEventHandler() const { return m_KeyEventHandler; }
    // Hands event to the handler; false when there is none.
    bool DeliverKeyEvent(const ShellKeyEvent& event);

private:
    std::function<void(const ShellKeyEvent&)> m_KeyEventHandler;
    int m_StatusBarOrientation = 1;
    bool m_IgnoringInteractionEvents = false;
    bool m_AnimationsEnabled = true;
};
