/*
 * Tests the shared cache logic with a cache that counts creations, destructions and live
 * declarations. One test walks layouts through pending, Merge and Clear. The other has four
 * threads ask at once for a published layout and a new one, and checks that the new layout was
 * created only once and every thread got the same object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
class CountedDeclaration : public VertexDeclaration
{
public:
    // The shared live counter rises and falls with each object, so a test can see that none
    // outlive Clear.
    explicit CountedDeclaration(std::atomic<int>& live) : m_Live(live) { ++m_Live; }
    ~CountedDeclaration() override { --m_Live; }

private:
    std::atomic<int>& m_Live;
};

class CountingCache : public VertexDeclarationCache
{
public:
    // The base destructor frees only the maps, so this cache calls Clear itself.
    ~CountingCache() override { Clear(); }

    std::atomic<int> live{ 0 };
    std::atomic<int> created{ 0 };
    int destroyed = 0;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout&) override
    {
        ++created;
        return new CountedDeclaration(live);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        delete declaration;
    }
};

VertexChannelLayout Layout(uint8_t positionFormat)
{
    // Zeroed first, because layouts compare by raw bytes.
    VertexChannelLayout layout = {};
    // Only the position format varies, so each argument value gives a distinct key.
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, positionFormat, 3 };
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{ 0, 12, 0, 2 };
    return layout;
}

TEST(VertexDeclarationCacheTest, NewLayoutsWaitInPendingUntilMergeAndKeepTheirObject)
{
    CountingCache cache;
    VertexDeclaration* floats = cache.GetVertexDeclaration(Layout(0));
    VertexDeclaration* halves = cache.GetVertexDeclaration(Layout(1));
    EXPECT_NE(floats, halves);
    EXPECT_EQ(2u, cache.GetPendingCount());
    EXPECT_EQ(0u, cache.GetPublishedCount());
    // Asking again while the layout is still pending returns the same object without a new
    // creation.
    EXPECT_EQ(floats, cache.GetVertexDeclaration(Layout(0)));

    cache.Merge();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(2u, cache.GetPublishedCount());
    EXPECT_EQ(floats, cache.GetVertexDeclaration(Layout(0)));
    EXPECT_EQ(2, cache.created.load());

    cache.Merge();   // nothing pending: nothing changes
    EXPECT_EQ(2u, cache.GetPublishedCount());

    // Layout(2) is never merged, yet Clear merges and destroys it with the other two, hence 3
    // destructions.
    cache.GetVertexDeclaration(Layout(2));   // still pending at Clear
    cache.Clear();
    EXPECT_EQ(3, cache.destroyed);
    EXPECT_EQ(0, cache.live.load());
    EXPECT_EQ(0u, cache.GetPublishedCount() + cache.GetPendingCount());
}

TEST(VertexDeclarationCacheTest, ThreadsAskingForOneNewLayoutShareItsDeclaration)
{
    CountingCache cache;
    cache.GetVertexDeclaration(Layout(0));
    cache.Merge();
    std::vector<VertexDeclaration*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&cache, &seen, t] {
            for (int i = 0; i < 1000; ++i)
            {
                // This lookup hits the published map without the lock.
                cache.GetVertexDeclaration(Layout(0));
                seen[t] = cache.GetVertexDeclaration(Layout(5));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Two creations means one for Layout(0) before the threads and a single one for Layout(5),
    // however the threads raced.
    EXPECT_EQ(2, cache.created.load());
    for (VertexDeclaration* declaration : seen)
        EXPECT_EQ(seen[0], declaration);
}
}
