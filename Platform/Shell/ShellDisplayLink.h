// The frame clock: calls its action once per tick from the run loop it was
// added to, at the loop's display refresh rate divided by the frame interval
// (headless or windowed alike). A paused link does not tick; an invalidated
// one never ticks again.
//
// Threading: main thread only. The action may pause, resume, invalidate or
// even destroy its own link.
//
//   ShellDisplayLink link([&] { RepaintOneFrame(); });
//   link.SetFrameInterval(2);            // 30 ticks a second at 60 Hz
//   link.AddToRunLoop(ShellRunLoop::Main());
#pragma once

#include <functional>
#include <memory>

class ShellRunLoop;

class ShellDisplayLink
{
public:
    explicit ShellDisplayLink(std::function<void()> action);
    ~ShellDisplayLink();
    ShellDisplayLink(const ShellDisplayLink&) = delete;
    ShellDisplayLink& operator=(const ShellDisplayLink&) = delete;

    // Values below 1 become 1.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_FrameInterval; }

    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }

    // Adding to a second loop moves the link there; nothing after Invalidate.
    void AddToRunLoop(ShellRunLoop& loop);
    // Removes the link from its loop for good.
    void Invalidate();
    bool IsValid() const { return m_Valid; }

private:
    friend class ShellRunLoop;
    // When the link is next due on the loop's clock, for a refresh rate in
    // hertz; a link that never ticked is due at once.
    double NextTickTime(double refreshRate) const;
    // Calls the action; the link may be gone when this returns.
    void Fire(double now);

    std::shared_ptr<std::function<void()>> m_Action;
    ShellRunLoop* m_RunLoop = nullptr;
    double m_LastTickTime = -1.0;
    int m_FrameInterval = 1;
    bool m_Paused = false;
    bool m_Valid = true;
};
