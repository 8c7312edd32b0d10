/*
 * Tests that each request tells its listener once and leaves nobody waiting, that a request made
 * inside a listener is told by the walk already running, and that the provider and the application
 * record both end with clean-up. AdsIdTestListener records every call and can make one nested
 * request.
 */
#include "Runtime/Player/AdvertisingIdProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Player/ApplicationInfo.h"
#include "Runtime/Testing/ForkedChild.h"

namespace
{
struct AdsIdTestCall
{
    std::string identifier;
    bool tracking;
    std::string error;
};

class AdsIdTestListener : public IAdsIdListener
{
public:
    // Copies each answer into calls. requestFromInside is cleared before the nested request, so
    // only the first call nests, and a second registration of the same listener only records.
    void OnAdvertisingId(const core::string& identifier, bool trackingEnabled, const core::string& errorText) override
    {
        calls.push_back(AdsIdTestCall{ identifier.c_str(), trackingEnabled, errorText.c_str() });
        if (requestFromInside != nullptr)
        {
            AdsIdTestListener* inner = requestFromInside;
            requestFromInside = nullptr;
            // The running walk tells it; this call must not start another.
            waitingSeenInside = provider->GetWaitingListenerCount();
            provider->Request(*inner);
            waitingAfterInnerRequest = provider->GetWaitingListenerCount();
        }
    }

    std::vector<AdsIdTestCall> calls;
    AdvertisingIdProvider* provider = nullptr;
    AdsIdTestListener* requestFromInside = nullptr;
    // 99 shows that the nested branch never ran.
    size_t waitingSeenInside = 99;
    size_t waitingAfterInnerRequest = 99;
};

TEST(AdvertisingIdProvider, EachRequestTellsItsListenerOnceWithTheEmptyIdentifier)
{
    AdvertisingIdProvider& provider = *GetAdvertisingIdProvider();
    AdsIdTestListener first, second;
    // The platform answers at once, so Request returns true and the walk has emptied the list
    // before it returns.
    EXPECT_TRUE(provider.Request(first));
    EXPECT_EQ(0u, provider.GetWaitingListenerCount());
    EXPECT_TRUE(provider.Request(second));
    EXPECT_EQ(0u, provider.GetWaitingListenerCount());

    ASSERT_EQ(1u, first.calls.size());
    ASSERT_EQ(1u, second.calls.size());
    // This platform has no advertising identifier and no tracking.
    EXPECT_EQ("", first.calls[0].identifier);
    EXPECT_FALSE(first.calls[0].tracking);
    EXPECT_EQ("", first.calls[0].error);
}

TEST(AdvertisingIdProvider, ARequestFromInsideAListenerIsToldByTheRunningWalk)
{
    AdvertisingIdProvider provider;
    AdsIdTestListener outer, inner;
    outer.provider = &provider;
    outer.requestFromInside = &inner;
    provider.AddListener(outer);
    provider.AddListener(outer);
    // Trace: the walk pops the first outer, leaving 1 waiting. Outer's request appends inner,
    // making 2, and its own walk returns at once. The walk then pops the second outer, which only
    // records, and last pops inner.
    provider.NotifyListeners();

    // Outer was registered twice and is told twice; inner once, by the same walk.
    EXPECT_EQ(2u, outer.calls.size());
    EXPECT_EQ(1u, inner.calls.size());
    EXPECT_EQ(1u, outer.waitingSeenInside);
    EXPECT_EQ(2u, outer.waitingAfterInnerRequest) << "the nested request only appended";
    EXPECT_EQ(0u, provider.GetWaitingListenerCount());
}

// In a child: the clean-up pass releases every static of the process.
TEST(AdvertisingIdProvider, BothRecordsExistFromInitialisationToCleanup)
{
    EXPECT_NE(nullptr, GetAdvertisingIdProvider());
    EXPECT_NE(nullptr, GetApplicationInfo());
    EXPECT_EQ(0, GetApplicationInfo()->distributionKind);
    // Clean-up runs in a forked child so the parent's statics survive for later tests; the child
    // answers an empty text when both are released.
    EXPECT_EQ("", RunInForkedChild([]() {
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
        std::string failures;
        if (GetAdvertisingIdProvider() != nullptr)
            failures += "provider kept ";
        if (GetApplicationInfo() != nullptr)
            failures += "application information kept";
        return failures;
    }));
}
}
