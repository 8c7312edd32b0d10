// Process-wide application state of the shell layer: the status-bar (that
// is, interface) orientation, whether interaction events are being ignored
// and whether view animations are enabled.
#pragma once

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

private:
    int m_StatusBarOrientation = 1;
    bool m_IgnoringInteractionEvents = false;
    bool m_AnimationsEnabled = true;
};
