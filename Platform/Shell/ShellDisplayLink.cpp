#include "Platform/Shell/ShellDisplayLink.h"

#include "Platform/Shell/ShellRunLoop.h"

ShellDisplayLink::ShellDisplayLink(std::function<void()> action)
    : m_Action(std::make_shared<std::function<void()>>(std::move(action)))
{
}

ShellDisplayLink::~ShellDisplayLink()
{
    Invalidate();
}

void ShellDisplayLink::SetFrameInterval(int interval)
{
    m_FrameInterval = interval < 1 ? 1 : interval;
}

void ShellDisplayLink::AddToRunLoop(ShellRunLoop& loop)
{
    if (!m_Valid || m_RunLoop == &loop)
        return;
    if (m_RunLoop != nullptr)
        m_RunLoop->RemoveDisplayLink(this);
    m_RunLoop = &loop;
    loop.AddDisplayLink(this);
}

void ShellDisplayLink::Invalidate()
{
    m_Valid = false;
    if (m_RunLoop != nullptr)
        m_RunLoop->RemoveDisplayLink(this);
    m_RunLoop = nullptr;
}

double ShellDisplayLink::NextTickTime(double refreshRate) const
{
    if (refreshRate <= 0.0 || m_LastTickTime < 0.0)
        return 0.0;
    return m_LastTickTime + m_FrameInterval / refreshRate;
}

void ShellDisplayLink::Fire(double now)
{
    const double refreshRate = m_RunLoop != nullptr ? m_RunLoop->GetDisplayRefreshRate() : 0.0;
    // Keep to the screen's beat; after a long frame start again from now
    // rather than firing a burst of late ticks.
    const double period = refreshRate > 0.0 ? m_FrameInterval / refreshRate : 0.0;
    if (m_LastTickTime >= 0.0 && period > 0.0 && now - (m_LastTickTime + period) < period)
        m_LastTickTime += period;
    else
        m_LastTickTime = now;
    // The action may destroy this link: hold the action, touch no member after.
    std::shared_ptr<std::function<void()>> action = m_Action;
    if (*action)
        (*action)();
}
