#include "Runtime/Player/AdvertisingIdProvider.h"

#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Player/SystemInfo.h"

namespace
{
// Made before the application information holder in the same pass.
StaticInstance<AdvertisingIdProvider> s_AdvertisingIdProvider(kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0);
}

AdvertisingIdProvider::AdvertisingIdProvider()
    : advertisingId(kMemString), trackingEnabled(false), errorText(kMemString), m_Notifying(false)
{
}

AdvertisingIdProvider::~AdvertisingIdProvider() = default;

bool AdvertisingIdProvider::Request(IAdsIdListener& listener)
{
    AddListener(listener);
    const bool answered = GetAdvertisingIdentifierInfo(*this);
    if (answered)
        NotifyListeners();
    return answered;
}

void AdvertisingIdProvider::AddListener(IAdsIdListener& listener)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Listeners.push_back(&listener);
}

void AdvertisingIdProvider::NotifyListeners()
{
    Mutex::AutoLock lock(m_Mutex);
    // Only a listener of the running walk, on this thread, gets here while
    // it runs; what it appended is told by that walk.
    if (m_Notifying)
        return;
    m_Notifying = true;
    while (!m_Listeners.empty())
    {
        IAdsIdListener* listener = m_Listeners.front();
        m_Listeners.pop_front();
        listener->OnAdvertisingId(advertisingId, trackingEnabled, errorText);
    }
    m_Notifying = false;
}

size_t AdvertisingIdProvider::GetWaitingListenerCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Listeners.size();
}

AdvertisingIdProvider* GetAdvertisingIdProvider()
{
    return s_AdvertisingIdProvider.Get();
}
