/*
 * Checks that a pool releases only its own objects when it drains, and that strong references
 * count retains and adoptions correctly. The test object bumps a shared counter when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "Platform/Metal/MetalObject.h"

namespace
{
class Counted : public MTLObject
{
public:
    explicit Counted(int* deaths) : m_Deaths(deaths) {}

private:
    ~Counted() override { ++*m_Deaths; }
    int* m_Deaths;
};

TEST(MetalObject, TheInnermostPoolReleasesWhenItDrains)
{
    int deaths = 0;
    MTLAutoreleasePool outer;
    Counted* kept = new Counted(&deaths);
    // kept starts at one, and each retain-then-autorelease adds one that a pool later takes back,
    // so it reads 2 after the inner pool ends and 1 after the outer pool drains.
    kept->retain()->autorelease();
    {
        MTLAutoreleasePool inner;
        (new Counted(&deaths))->autorelease();
        kept->retain()->autorelease();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1) << "the inner pool released its own object only";
    EXPECT_EQ(kept->retainCount(), 2u);
    outer.drain();
    EXPECT_EQ(kept->retainCount(), 1u);
    kept->release();
    EXPECT_EQ(deaths, 2);
}

TEST(MetalObject, StrongReferencesRetainAndAdoptTakesOver)
{
    int deaths = 0;
    {
        MTLRef<Counted> adopted = MTLRef<Counted>::adopt(new Counted(&deaths));
        MTLRef<Counted> copy = adopted;
        EXPECT_EQ(adopted->retainCount(), 2u);
        adopted.reset();
        EXPECT_EQ(copy->retainCount(), 1u);
        copy->setLabel("kept");
        EXPECT_EQ(copy->label(), "kept");
    }
    EXPECT_EQ(deaths, 1);
    MTLRelease<Counted>(nullptr);
    EXPECT_EQ(MTLRetain<Counted>(nullptr), nullptr);
}
}
