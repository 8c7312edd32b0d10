/*
 * Runs the shell's main loop as passes. Each pass takes the cross-thread block queue under its
 * mutex, handles waiting source input, fires due performs, runs the taken blocks and fires due
 * display links. Performs get sequence numbers, and sources and links get registration numbers,
 * from counters that only grow; this lets a pass leave out work added during it and skip entries
 * removed meanwhile while it iterates over copies. Between passes the loop sleeps in poll on an
 * eventfd until the earliest due time, and Wake cuts that sleep short by writing to the
 * descriptor.
 */
#include "Platform/Shell/ShellRunLoop.h"

#include "Platform/Shell/ShellDisplayLink.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Time.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

ShellRunLoop::ShellRunLoop()
{
    // Non-blocking so the read that drains it in WaitUntil cannot block; close-on-exec keeps it
    // out of spawned processes.
    m_WakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeDescriptor < 0)
        ErrorString("The run loop could not create its wake-up descriptor; it will poll instead of sleeping");
}

ShellRunLoop::~ShellRunLoop()
{
    for (LinkEntry& entry : m_Links)
        entry.link->m_RunLoop = nullptr;
    if (m_WakeDescriptor >= 0)
        close(m_WakeDescriptor);
}

ShellRunLoop& ShellRunLoop::Main()
{
    static ShellRunLoop loop;
    return loop;
}

void ShellRunLoop::DispatchAsync(std::function<void()> block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(m_BlocksMutex);
        m_Blocks.push_back(std::move(block));
    }
    Wake();
}

void ShellRunLoop::PerformAfterDelay(double seconds, std::function<void()> action)
{
    if (!action)
        return;
    // NaN would never come due; a negative delay means "as soon as possible".
    if (!(seconds > 0.0))
        seconds = 0.0;
    // The sequence orders performs that are due at the same time. It also marks which performs
    // FirePerforms may run: only those numbered below the pass's starting value.
    m_Performs.push_back(Perform{ Now() + seconds, m_NextSequence++, std::move(action) });
}

void ShellRunLoop::AddEventSource(ShellEventSource* source)
{
    if (source == nullptr)
        return;
    for (const SourceEntry& entry : m_Sources)
    {
        if (entry.source == source)
            return;
    }
    // Entries are matched by registration number, so a source removed and re-added at the same
    // address during a pass is a new entry, not the copied old one.
    m_Sources.push_back(SourceEntry{ source, m_NextRegistration++ });
}

void ShellRunLoop::RemoveEventSource(ShellEventSource* source)
{
    m_Sources.erase(std::remove_if(m_Sources.begin(), m_Sources.end(),
        [source](const SourceEntry& entry) { return entry.source == source; }), m_Sources.end());
}

void ShellRunLoop::AddDisplayLink(ShellDisplayLink* link)
{
    for (const LinkEntry& entry : m_Links)
    {
        if (entry.link == link)
            return;
    }
    m_Links.push_back(LinkEntry{ link, m_NextRegistration++ });
}

void ShellRunLoop::RemoveDisplayLink(ShellDisplayLink* link)
{
    m_Links.erase(std::remove_if(m_Links.begin(), m_Links.end(),
        [link](const LinkEntry& entry) { return entry.link == link; }), m_Links.end());
}

bool ShellRunLoop::IsSourceRegistered(uint64_t registration) const
{
    for (const SourceEntry& entry : m_Sources)
    {
        if (entry.registration == registration)
            return true;
    }
    return false;
}

bool ShellRunLoop::IsLinkRegistered(uint64_t registration) const
{
    for (const LinkEntry& entry : m_Links)
    {
        if (entry.registration == registration)
            return true;
    }
    return false;
}

void ShellRunLoop::HandleWaitingInput()
{
    HandleSources();
}

void ShellRunLoop::HandleSources()
{
    // A handler may add or remove sources (even destroy its own): work on a
    // copy and skip the entries that were removed meanwhile.
    const std::vector<SourceEntry> sources = m_Sources;
    for (const SourceEntry& entry : sources)
    {
        if (!IsSourceRegistered(entry.registration))
            continue;
        if (entry.source->HasWaitingInput())
            entry.source->HandleWaitingInput();
    }
}

void ShellRunLoop::FirePerforms(uint64_t passStartSequence, double now)
{
    std::vector<Perform> due;
    for (size_t i = 0; i < m_Performs.size();)
    {
        // Example: with passStartSequence 3, a perform numbered 3 that was scheduled during this
        // pass stays queued even when its time has already come.
        if (m_Performs[i].sequence < passStartSequence && m_Performs[i].dueTime <= now)
        {
            due.push_back(std::move(m_Performs[i]));
            m_Performs.erase(m_Performs.begin() + i);
        }
        else
            ++i;
    }
    std::stable_sort(due.begin(), due.end(), [](const Perform& a, const Perform& b)
    {
        // Equal due times fall back to scheduling order; for example, two performs both due at 5.0
        // with sequences 4 and 2 run as 2, then 4.
        return a.dueTime < b.dueTime || (a.dueTime == b.dueTime && a.sequence < b.sequence);
    });
    for (Perform& perform : due)
        perform.action();
}

std::vector<std::function<void()>> ShellRunLoop::TakeBlocks()
{
    std::vector<std::function<void()>> blocks;
    std::lock_guard<std::mutex> lock(m_BlocksMutex);
    blocks.swap(m_Blocks);
    return blocks;
}

void ShellRunLoop::RunBlocks(std::vector<std::function<void()>>& blocks)
{
    for (std::function<void()>& block : blocks)
        block();
}

void ShellRunLoop::TickDisplayLinks(double now)
{
    const std::vector<LinkEntry> links = m_Links;
    for (const LinkEntry& entry : links)
    {
        if (!IsLinkRegistered(entry.registration))
            continue;
        ShellDisplayLink* link = entry.link;
        if (link->IsPaused() || link->NextTickTime(m_DisplayRefreshRate) > now)
            continue;
        // The counter goes back down right after Fire, and nothing after it touches the link, so
        // an action that deletes its own link leaves no further use of it here.
        ++m_DisplayLinkTickDepth;
        link->Fire(now);
        --m_DisplayLinkTickDepth;
    }
}

double ShellRunLoop::TimeOfNextDueItem(double now)
{
    double next = ShellEventSource::kNoEventTime;
    {
        std::lock_guard<std::mutex> lock(m_BlocksMutex);
        if (!m_Blocks.empty())
            return now;
    }
    for (const Perform& perform : m_Performs)
        next = std::min(next, perform.dueTime);
    for (const LinkEntry& entry : m_Links)
    {
        // A paused link contributes no time, so a loop whose links are all paused sleeps until
        // some other item is due or the caller's limit is reached.
        if (!entry.link->IsPaused())
            next = std::min(next, entry.link->NextTickTime(m_DisplayRefreshRate));
    }
    for (const SourceEntry& entry : m_Sources)
    {
        if (entry.source->HasWaitingInput())
            return now;
        const double sourceTime = entry.source->NextEventTime();
        if (!std::isnan(sourceTime))
            next = std::min(next, sourceTime);
    }
    return next;
}

void ShellRunLoop::WaitUntil(double now, double wakeTime)
{
    if (wakeTime <= now)
        return;
    const double seconds = wakeTime - now;
    // Round up so the loop does not wake a fraction early and spin.
    const double milliseconds = std::ceil(seconds * 1000.0);
    // poll takes int milliseconds, so a very large wait becomes the largest int rather than an
    // out-of-range cast.
    const int timeout = milliseconds >= 2147483647.0 ? 2147483647 : static_cast<int>(milliseconds);
    if (m_WakeDescriptor < 0)
    {
        // Without an eventfd nothing can cut the wait short, so it sleeps at most 10 ms and lets
        // the next pass look again.
        usleep(static_cast<useconds_t>(std::min(timeout, 10) * 1000));
        return;
    }
    pollfd descriptor = { m_WakeDescriptor, POLLIN, 0 };
    if (poll(&descriptor, 1, timeout) > 0)
    {
        uint64_t count = 0;
        // Non-blocking: only clears the counter.
        ssize_t readResult = read(m_WakeDescriptor, &count, sizeof(count));
        (void)readResult;
    }
}

void ShellRunLoop::Wake()
{
    if (m_WakeDescriptor < 0)
        return;
    const uint64_t one = 1;
    // write() is async-signal-safe; a full counter already wakes the loop.
    ssize_t writeResult = write(m_WakeDescriptor, &one, sizeof(one));
    (void)writeResult;
}

bool ShellRunLoop::RunOnce(double maxWaitSeconds)
{
    if (m_StopRequested)
        return false;
    double now = Now();
    if (maxWaitSeconds > 0.0)
    {
        // Example: a perform due in 0.2 s with maxWaitSeconds 1.0 sleeps about 0.2 s. With nothing
        // due, the wait lasts the full 1.0 s unless Wake ends it.
        const double wakeTime = std::min(TimeOfNextDueItem(now), now + maxWaitSeconds);
        WaitUntil(now, wakeTime);
        // The clock is read again after the sleep, so performs that came due during it count in
        // this pass.
        now = Now();
    }
    // Taken at the start of the pass: a block that an input handler or a
    // perform posts during it waits for the next pass, as performs do.
    const uint64_t passStartSequence = m_NextSequence;
    // Blocks are taken before the sources are handled, so a block posted by an input handler lands
    // in the emptied queue for the next pass.
    std::vector<std::function<void()>> blocks = TakeBlocks();
    HandleSources();
    FirePerforms(passStartSequence, now);
    RunBlocks(blocks);
    TickDisplayLinks(Now());
    return !m_StopRequested;
}

void ShellRunLoop::Run()
{
    // The wait is bounded so a source that cannot wake the loop is still
    // polled now and then.
    while (RunOnce(1.0))
    {
    }
    // Cleared only on exit, so a Stop made before Run ends that Run at once, without a pass.
    m_StopRequested = false;
}

void ShellRunLoop::Stop()
{
    m_StopRequested = true;
    Wake();
}

void ShellRunLoop::SetDisplayRefreshRate(double hertz)
{
    // Example: 144 Hz is kept, while 0, a negative rate, infinity or NaN all become 60.
    m_DisplayRefreshRate = (hertz > 0.0 && std::isfinite(hertz)) ? hertz : kHeadlessDisplayRefreshRate;
}

void ShellRunLoop::SetClock(std::function<double()> clock)
{
    m_Clock = std::move(clock);
}

double ShellRunLoop::Now() const
{
    return m_Clock ? m_Clock() : GetTimeSinceStartup();
}
