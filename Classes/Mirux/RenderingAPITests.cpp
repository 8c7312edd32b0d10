/*
 * Tests the launch-time choice of rendering API against a scripted system. A fixture builds a
 * RenderingAPIProbe whose lambdas log each creation attempt, so every case checks both the API
 * chosen and which attempts were made, in order. A LogCapture collects the log, and its assertion
 * entries are counted to check that RenderingAPISelection asserts when read before a choice and
 * keeps the first of two choices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Mirux/RenderingAPI.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A system that can make the OpenGL ES contexts listed in workingGLES and
// has no Metal layer unless told; it records every attempt.
struct RenderingAPIProbeFixture
{
    // The lambdas capture this, so the fixture must outlive the probe, and every probe it makes
    // logs into the same attempts vector. Without hasMetal, createMetalDevice stays empty, and
    // Metal candidates fail with no attempt logged.
    RenderingAPIProbe Make()
    {
        RenderingAPIProbe probe;
        probe.osAtLeast7_0 = osAtLeast7_0;
        probe.osAtLeast8_0 = osAtLeast8_0;
        probe.createGLESContext = [this](int api)
        {
            attempts.push_back("gles" + std::to_string(api));
            // The attempt is logged before the check, so failed contexts show up in attempts too.
            for (int working : workingGLES)
            {
                if (working == api)
                    return true;
            }
            return false;
        };
        if (hasMetal)
        {
            probe.createMetalDevice = [this]()
            {
                attempts.push_back("metal");
                return metalDevice;
            };
        }
        return probe;
    }

    bool osAtLeast7_0 = true;
    bool osAtLeast8_0 = true;
    // Both OpenGL ES versions can be created unless a test narrows the list.
    std::vector<int> workingGLES = {2, 3};
    bool hasMetal = false;
    // What createMetalDevice returns; hasMetal true with this false is a Metal layer that loads
    // but has no device.
    bool metalDevice = false;
    std::vector<std::string> attempts;
};

// Only kLogTypeAssert entries count; other log types in the capture are ignored.
int CountAsserts(const LogCapture& capture)
{
    int count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        count += entry.type == kLogTypeAssert ? 1 : 0;
    return count;
}
}

TEST(RenderingAPITest, TheDeviceKindListMapsInOrderAndFallsBackToOpenGLES2)
{
    struct Case { std::vector<int32_t> kinds; int capacity; std::vector<int> expected; };
    // Trace of {21, 11, 17}: only 11 is a kind, so the result is {3}. In {2, 4, 5, 16} the first
    // three are API numbers, not kinds, so none maps and the fallback writes 2.
    const Case cases[] = {
        {{16, 11, 8}, 3, {4, 3, 2}},
        {{11, 16}, 3, {3, 4}},
        {{21, 11, 17}, 3, {3}},
        // At most capacity entries are considered, mapped or not.
        {{2, 4, 5, 16}, 3, {2}},
        {{16, 11, 8}, 2, {4, 3}},
        {{}, 3, {2}},
        {{21}, 3, {2}},
    };
    for (const Case& c : cases)
    {
        // -1 marks slots the call never wrote; only the first count slots are compared.
        int out[kMaxRenderingAPICandidates] = {-1, -1, -1};
        const int count = MapGraphicsAPIList(c.kinds.data(), static_cast<int>(c.kinds.size()), c.capacity, out);
        EXPECT_EQ(c.expected, std::vector<int>(out, out + count));
    }
    int none[1] = {-1};
    // A null list is read as empty even with a count of 5: capacity 0 leaves room for nothing, not
    // even the fallback, while capacity 1 gets apiOpenGLES2.
    EXPECT_EQ(0, MapGraphicsAPIList(nullptr, 5, 0, none));
    EXPECT_EQ(-1, none[0]);
    EXPECT_EQ(1, MapGraphicsAPIList(nullptr, 5, 1, none));
    EXPECT_EQ(2, none[0]);
}

TEST(RenderingAPITest, TheFirstCandidateThatCanBeCreatedIsChosen)
{
    struct Case
    {
        const char* what;
        std::vector<int> candidates;
        bool osAtLeast7_0;
        bool osAtLeast8_0;
        bool hasMetal;
        bool metalDevice;
        int expected;
        std::vector<std::string> attempts;
    };
    // Each gate skips a candidate without an attempt: Metal before 8.0, OpenGL ES 3 before 7.0,
    // and the numbers 7 and 0, which name no API.
    const Case cases[] = {
        {"no Metal layer: OpenGL ES 3", {4, 3, 2}, true, true, false, false, 3, {"gles3"}},
        {"a Metal device", {4, 3}, true, true, true, true, 4, {"metal"}},
        {"a Metal layer without a device", {4, 3}, true, true, true, false, 3, {"metal", "gles3"}},
        {"only Metal before 8.0", {4}, true, false, true, true, 0, {}},
        {"OpenGL ES 3 before 7.0", {3, 2}, false, false, false, false, 2, {"gles2"}},
        {"unknown numbers fail", {7, 0, 2}, true, true, false, false, 2, {"gles2"}},
        {"nothing works", {}, true, true, false, false, 0, {}},
    };
    for (const Case& c : cases)
    {
        RenderingAPIProbeFixture fixture;
        fixture.osAtLeast7_0 = c.osAtLeast7_0;
        fixture.osAtLeast8_0 = c.osAtLeast8_0;
        fixture.hasMetal = c.hasMetal;
        fixture.metalDevice = c.metalDevice;
        EXPECT_EQ(c.expected, ChooseRenderingAPI(c.candidates.data(), static_cast<int>(c.candidates.size()), fixture.Make())) << c.what;
        EXPECT_EQ(c.attempts, fixture.attempts) << c.what;
    }

    // Every context fails, so both are tried, 3 then 2, and none is chosen.
    RenderingAPIProbeFixture broken;
    broken.workingGLES.clear();
    const int both[] = {3, 2};
    EXPECT_EQ(kRenderingAPINone, ChooseRenderingAPI(both, 2, broken.Make()));
    EXPECT_EQ((std::vector<std::string>{"gles3", "gles2"}), broken.attempts);
}

TEST(RenderingAPITest, TheSelectionIsMadeOnceAndAskingBeforeItAsserts)
{
    LogCapture capture;
    RenderingAPISelection selection;
    // Reading before Select returns kRenderingAPINone and logs exactly one assertion.
    EXPECT_EQ(kRenderingAPINone, selection.Get());
    ASSERT_EQ(1, CountAsserts(capture));
    EXPECT_EQ("[MiruxAppController renderingAPI] called before [MiruxAppController selectRenderingApi]", capture.Entries()[0].message);

    RenderingAPIProbeFixture fixture;
    const int gles3[] = {3};
    const int gles2[] = {2};
    EXPECT_EQ(apiOpenGLES3, selection.Select(gles3, 1, fixture.Make()));
    // The second Select returns the first choice and never probes: attempts holds only the first
    // call's "gles3".
    EXPECT_EQ(apiOpenGLES3, selection.Select(gles2, 1, fixture.Make()));
    EXPECT_EQ(apiOpenGLES3, selection.Get());
    ASSERT_EQ(2, CountAsserts(capture));
    EXPECT_EQ("[MiruxAppController selectRenderingApi] called twice", capture.Entries()[1].message);
    EXPECT_EQ((std::vector<std::string>{"gles3"}), fixture.attempts);
}
