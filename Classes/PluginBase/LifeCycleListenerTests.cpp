/*
 * Tests LifeCycleListener registration, removal and release during a post, and the forwarding of
 * RenderPluginArrayDelegate. JournalListener appends "<tag>.<call>" to a shared vector for each
 * call it answers. Each test compares that journal with the expected order, so the order of
 * registration, posting and array entries is what is checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Classes/PluginBase/RenderPluginArrayDelegate.h"
#include "Platform/Shell/ShellNotificationCenter.h"

namespace
{
// Listed in the same order as the route table, which gives each test's posts a fixed order.
const char* const kAllLifeCycleNotifications[] = {
    kShellApplicationDidFinishLaunchingNotification, kShellApplicationDidBecomeActiveNotification,
    kShellApplicationWillResignActiveNotification, kShellApplicationDidEnterBackgroundNotification,
    kShellApplicationWillEnterForegroundNotification, kShellApplicationWillTerminateNotification,
};

void PostAllLifeCycleNotifications(void* object)
{
    for (const char* name : kAllLifeCycleNotifications)
        ShellNotificationCenter::Default().Post(name, object);
}

// Records every call it answers as "<tag>.<call>", into a shared journal.
class JournalListener : public RenderPluginDelegate
{
public:
    // The journal is held by reference and must outlive the listener.
    JournalListener(std::vector<std::string>& journal, std::string tag, std::vector<PluginMethod> answers)
        : m_Journal(journal), m_Tag(std::move(tag)), m_Answers(std::move(answers)) {}

    bool RespondsTo(PluginMethod method) const override
    {
        for (PluginMethod answered : m_Answers)
        {
            if (answered == method)
                return true;
        }
        return false;
    }

    void didFinishLaunching(const LifeCycleNotification& n) override { Note("didFinishLaunching", n); }
    void didBecomeActive(const LifeCycleNotification& n) override { Note("didBecomeActive", n); }
    void willResignActive(const LifeCycleNotification& n) override { Note("willResignActive", n); }
    void didEnterBackground(const LifeCycleNotification& n) override { Note("didEnterBackground", n); }
    void willEnterForeground(const LifeCycleNotification& n) override { Note("willEnterForeground", n); }
    void willTerminate(const LifeCycleNotification& n) override { Note("willTerminate", n); }

    // The base call runs first because it stores the surface that the test later reads from the
    // plug-in.
    void mainDisplayInited(MiruxDisplaySurfaceBase* surface) override
    {
        RenderPluginDelegate::mainDisplayInited(surface);
        m_Journal.push_back(m_Tag + ".mainDisplayInited");
    }
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        // Kept so the test can check the same pointer reached each delegate.
        lastParams = params;
        m_Journal.push_back(m_Tag + ".onBefore");
    }
    void onAfterMainDisplaySurfaceRecreate() override { m_Journal.push_back(m_Tag + ".onAfter"); }
    void onFrameResolved() override { m_Journal.push_back(m_Tag + ".onFrameResolved"); }

    void* lastObject = nullptr;
    RenderingSurfaceParams* lastParams = nullptr;

private:
    void Note(const char* call, const LifeCycleNotification& notification)
    {
        lastObject = notification.object;
        m_Journal.push_back(m_Tag + "." + call);
    }

    std::vector<std::string>& m_Journal;
    std::string m_Tag;
    std::vector<PluginMethod> m_Answers;
};

const std::vector<PluginMethod> kEveryLifeCycleMethod = {
    kPluginDidFinishLaunching, kPluginDidBecomeActive, kPluginWillResignActive,
    kPluginDidEnterBackground, kPluginWillEnterForeground, kPluginWillTerminate,
};
const std::vector<PluginMethod> kEveryRenderMethod = {
    kPluginMainDisplayInited, kPluginOnBeforeMainDisplaySurfaceRecreate,
    kPluginOnAfterMainDisplaySurfaceRecreate, kPluginOnFrameResolved,
};
}

TEST(LifeCycleListenerTest, OnlyAnsweredNotificationsAreRegistered)
{
    std::vector<std::string> journal;
    JournalListener terminateOnly(journal, "t", { kPluginWillTerminate });
    JournalListener all(journal, "a", kEveryLifeCycleMethod);
    AddLifeCycleListener(&terminateOnly);
    AddLifeCycleListener(&all);
    int sender = 0;
    PostAllLifeCycleNotifications(&sender);
    const std::vector<std::string> expected = {
        "a.didFinishLaunching", "a.didBecomeActive", "a.willResignActive", "a.didEnterBackground",
        "a.willEnterForeground", "t.willTerminate", "a.willTerminate",
    };
    EXPECT_EQ(expected, journal);
    // The object passed to Post reaches the listener unchanged.
    EXPECT_EQ(&sender, all.lastObject);
    RemoveLifeCycleListener(&terminateOnly);
    RemoveLifeCycleListener(&all);
}

TEST(LifeCycleListenerTest, RemovalAndDestructionStopDelivery)
{
    std::vector<std::string> journal;
    JournalListener kept(journal, "k", kEveryLifeCycleMethod);
    int otherCalls = 0;
    // An unrelated registration of the same object survives its removal.
    ShellNotificationCenter::Default().AddObserver(&kept, "Other", [&otherCalls](const std::string&, void*) { otherCalls++; });
    AddLifeCycleListener(&kept);
    // Adding and then removing leaves "k" with no life-cycle registrations.
    RemoveLifeCycleListener(&kept);
    {
        JournalListener released(journal, "r", kEveryLifeCycleMethod);
        AddLifeCycleListener(&released);
    }
    // Adding null has no effect.
    AddLifeCycleListener(nullptr);
    PostAllLifeCycleNotifications(nullptr);
    ShellNotificationCenter::Default().Post("Other", nullptr);
    EXPECT_TRUE(journal.empty());
    // The "Other" registration survived the life-cycle removal and fired once.
    EXPECT_EQ(1, otherCalls);
    // The single-argument removal drops every registration of the object.
    ShellNotificationCenter::Default().RemoveObserver(&kept);
}

namespace
{
// Runs an action from its will-terminate call.
class ActingListener : public LifeCycleListener
{
public:
    explicit ActingListener(std::function<void()> action) : m_Action(std::move(action)) {}
    bool RespondsTo(PluginMethod method) const override { return method == kPluginWillTerminate; }
    void willTerminate(const LifeCycleNotification&) override { m_Action(); }

private:
    std::function<void()> m_Action;
};
}

// A handler releasing another listener of the same notification: the post
// under way must not call the released one. Another listener placed at its
// address (as an allocator may) shows a call through the stale address.
TEST(LifeCycleListenerTest, AListenerReleasedDuringAPostIsNotCalled)
{
    std::vector<std::string> journal;
    // Storage for placement new, so the successor can take the released listener's address.
    alignas(JournalListener) unsigned char storage[sizeof(JournalListener)];
    JournalListener* released = new (storage) JournalListener(journal, "released", { kPluginWillTerminate });
    JournalListener* successor = nullptr;
    // Added first, so it runs before the released listener within the same post.
    ActingListener releaser([&]() {
        journal.push_back("releaser.willTerminate");
        released->~JournalListener();
        // The successor is constructed at the same address but never added; a call through the
        // stale registration would show up as "successor.willTerminate".
        successor = new (storage) JournalListener(journal, "successor", { kPluginWillTerminate });
    });
    AddLifeCycleListener(&releaser);
    AddLifeCycleListener(released);
    ShellNotificationCenter::Default().Post(kShellApplicationWillTerminateNotification, nullptr);
    // Only the releaser ran: the released listener's closure found its token expired, and the
    // successor was never reached.
    EXPECT_EQ(std::vector<std::string>{ "releaser.willTerminate" }, journal);
    RemoveLifeCycleListener(&releaser);
    // Objects built with placement new need an explicit destructor call; `successor` stays null if
    // the releaser never ran.
    if (successor != nullptr)
        successor->~JournalListener();
}

TEST(RenderPluginDelegateTest, ArrayForwardsOnlyAnsweredCallsInOrder)
{
    std::vector<std::string> journal;
    auto first = std::make_shared<JournalListener>(journal, "1", std::vector<PluginMethod>{ kPluginOnBeforeMainDisplaySurfaceRecreate, kPluginOnAfterMainDisplaySurfaceRecreate, kPluginWillTerminate });
    auto second = std::make_shared<JournalListener>(journal, "2", std::vector<PluginMethod>{ kPluginOnBeforeMainDisplaySurfaceRecreate, kPluginOnAfterMainDisplaySurfaceRecreate, kPluginOnFrameResolved, kPluginDidBecomeActive, kPluginWillTerminate });
    RenderPluginArrayDelegate array;
    array.delegateArray = { first, second };

    // Any distinct address serves, since the checks only compare it with what the delegates
    // received.
    RenderingSurfaceParams* params = reinterpret_cast<RenderingSurfaceParams*>(&journal);
    array.onBeforeMainDisplaySurfaceRecreate(params);
    array.onAfterMainDisplaySurfaceRecreate();
    for (int frame = 0; frame < 3; frame++)
        array.onFrameResolved();
    LifeCycleNotification notification{ kShellApplicationDidBecomeActiveNotification, nullptr };
    array.didBecomeActive(notification);
    // Neither delegate answers did-finish-launching, so this call adds nothing to the journal.
    array.didFinishLaunching(notification);
    array.willTerminate(notification);

    const std::vector<std::string> expected = {
        "1.onBefore", "2.onBefore", "1.onAfter", "2.onAfter",
        "2.onFrameResolved", "2.onFrameResolved", "2.onFrameResolved",
        "2.didBecomeActive", "1.willTerminate", "2.willTerminate",
    };
    EXPECT_EQ(expected, journal);
    EXPECT_EQ(params, first->lastParams);
    EXPECT_EQ(params, second->lastParams);
}

TEST(RenderPluginDelegateTest, MainDisplayInitedKeepsTheSurfaceAndListensFromThen)
{
    std::vector<std::string> journal;
    auto plugin = std::make_shared<JournalListener>(journal, "p", kEveryRenderMethod);
    auto silent = std::make_shared<JournalListener>(journal, "s", std::vector<PluginMethod>{});
    RenderPluginArrayDelegate array;
    // A null entry in the list is tolerated.
    array.delegateArray = { plugin, silent, nullptr };
    auto lateJoiner = std::make_shared<JournalListener>(journal, "late", std::vector<PluginMethod>{ kPluginDidEnterBackground });

    MiruxDisplaySurfaceBase* surface = reinterpret_cast<MiruxDisplaySurfaceBase*>(&journal);
    array.mainDisplayInited(surface);
    EXPECT_EQ(surface, array.mainDisplaySurface);
    EXPECT_EQ(surface, plugin->mainDisplaySurface);
    // The silent delegate answers no render call, so it never receives the surface.
    EXPECT_EQ(nullptr, silent->mainDisplaySurface);

    // The array now listens (all but did-finish-launching) and forwards to
    // the list as it stands at each call.
    array.delegateArray.push_back(lateJoiner);
    PostAllLifeCycleNotifications(nullptr);
    // "p" answers only render calls, so its only entry is the surface call. "late" was added after
    // the array began listening and still gets did-enter-background.
    const std::vector<std::string> expected = { "p.mainDisplayInited", "late.didEnterBackground" };
    EXPECT_EQ(expected, journal);
    // The array registered itself during mainDisplayInited, so it is removed from the global
    // centre here.
    RemoveLifeCycleListener(&array);
}

namespace
{
// Drops every delegate of the array, itself included, while being called.
class SelfRemovingDelegate : public RenderPluginDelegate
{
public:
    explicit SelfRemovingDelegate(RenderPluginArrayDelegate& array, int& calls) : m_Array(array), m_Calls(calls) {}
    void onFrameResolved() override
    {
        // Clearing drops the array's references to this delegate and its sibling while this
        // delegate is still running.
        m_Array.delegateArray.clear();
        m_Calls++;
    }

private:
    RenderPluginArrayDelegate& m_Array;
    int& m_Calls;
};
}

TEST(RenderPluginDelegateTest, ListChangedDuringACallIsSafe)
{
    RenderPluginArrayDelegate array;
    int calls = 0;
    array.delegateArray = { std::make_shared<SelfRemovingDelegate>(array, calls), std::make_shared<SelfRemovingDelegate>(array, calls) };
    // Both delegates run on the first call, although the first clears the list.
    array.onFrameResolved();
    // The call in progress finishes on the list it began with.
    EXPECT_EQ(2, calls);
    array.onFrameResolved();
    // The list is now empty, so the second call reaches no delegate.
    EXPECT_EQ(2, calls);
}
