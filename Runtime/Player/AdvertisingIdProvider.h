// The device's advertising identifier for the cloud services' connect
// client: a request registers a listener, asks the platform again
// (GetAdvertisingIdentifierInfo, which always answers at once here) and tells
// every waiting listener. Each registration is told once; the list is empty
// afterwards. The provider is process-wide, made by the runtime
// initialisation pass and gone after clean-up (GetAdvertisingIdProvider is
// null outside that span).
//
// Threading: requests from any thread; the listener list is guarded by a
// recursive mutex and listeners are called with it held. A request made from
// inside a listener only appends: the running walk tells it, no nested walk.
// The identifier and the flag are written by the platform query outside the
// lock.
//
//   if (AdvertisingIdProvider* ads = GetAdvertisingIdProvider())
//       ads->Request(connectClient);   // connectClient.OnAdvertisingId(id, tracking, "")
#pragma once

#include <list>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threads/Mutex.h"

class IAdsIdListener
{
public:
    virtual void OnAdvertisingId(const core::string& identifier, bool trackingEnabled, const core::string& errorText) = 0;
    virtual ~IAdsIdListener() {}
};

class AdvertisingIdProvider
{
public:
    AdvertisingIdProvider();
    ~AdvertisingIdProvider();
    AdvertisingIdProvider(const AdvertisingIdProvider&) = delete;
    AdvertisingIdProvider& operator=(const AdvertisingIdProvider&) = delete;

    // The connect client ignores the result; true when the platform answered at once.
    bool Request(IAdsIdListener& listener);
    void AddListener(IAdsIdListener& listener);
    void NotifyListeners();

    size_t GetWaitingListenerCount();

    // Empty until the platform answers; the empty text when it has none.
    core::string advertisingId;
    bool trackingEnabled;
    // Stays empty: the platform query reports no error.
    core::string errorText;

private:
    std::list<IAdsIdListener*, stl_allocator<IAdsIdListener*, kMemDefault, 16> > m_Listeners;
    Mutex m_Mutex;
    // Set while a walk runs (read and written under the mutex).
    bool m_Notifying;
};

AdvertisingIdProvider* GetAdvertisingIdProvider();
