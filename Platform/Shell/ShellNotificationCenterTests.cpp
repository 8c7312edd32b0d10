/*
 * Checks Post's delivery order and what happens when a handler adds an observer or destroys one in
 * the middle of a post.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Shell/ShellNotificationCenter.h"

namespace
{
const char* const kNoticeName = "TestNotice";

struct NoticeObserver
{
    NoticeObserver(ShellNotificationCenter& center, std::vector<std::string>& heard, std::string name)
        : m_Center(center)
    {
        // Captures heard by reference and name by copy. The registration is keyed by this, so the
        // destructor's RemoveObserver drops exactly this observer's entries.
        m_Center.AddObserver(this, kNoticeName, [&heard, name](const std::string&, void*) { heard.push_back(name); });
    }
    ~NoticeObserver() { m_Center.RemoveObserver(this); }

    ShellNotificationCenter& m_Center;
};
}

TEST(ShellNotificationCenter, DeliversInOrderAndNewObserversHearFromTheNextPost)
{
    ShellNotificationCenter center;
    std::vector<std::string> heard;
    std::unique_ptr<NoticeObserver> late;
    NoticeObserver first(center, heard, "first");
    center.AddObserver(&heard, kNoticeName, [&](const std::string&, void*)
    {
        heard.push_back("adder");
        // The guard keeps later posts from replacing late, which would destroy the old observer
        // and register a new one.
        if (late == nullptr)
            late.reset(new NoticeObserver(center, heard, "late"));
    });

    center.Post(kNoticeName, nullptr);
    // late was registered during this post, so its serial is not in the snapshot and it first
    // hears the next post.
    EXPECT_EQ((std::vector<std::string>{ "first", "adder" }), heard);
    heard.clear();
    center.Post(kNoticeName, nullptr);
    EXPECT_EQ((std::vector<std::string>{ "first", "adder", "late" }), heard);
    center.RemoveObserver(&heard);
}

TEST(ShellNotificationCenter, AnObserverDestroyedByAnEarlierHandlerIsNotCalled)
{
    ShellNotificationCenter center;
    std::vector<std::string> heard;
    std::unique_ptr<NoticeObserver> victim;
    center.AddObserver(&heard, kNoticeName, [&](const std::string&, void*)
    {
        heard.push_back("destroyer");
        // Destroying victim removes its registration, so its serial fails IsRegistered when its
        // turn comes and its handler is not called.
        victim.reset();
    });
    victim.reset(new NoticeObserver(center, heard, "victim"));

    center.Post(kNoticeName, nullptr);
    EXPECT_EQ((std::vector<std::string>{ "destroyer" }), heard);
    center.RemoveObserver(&heard);
}
