/*
 * Keeps the received local notifications in a process-wide list built on first use and hands them
 * out as shared references. Calendar codes map to identifiers through one table whose order
 * defines the codes.
 */
#include "Runtime/Misc/NotificationRecords.h"

#include <cstring>
#include <vector>

namespace
{
const char* const kCalendarIdentifiers[] = {
    "gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil", "japanese", "roc", "persian", "indian", "iso8601",
};
// Derived from the table: 11 entries, so codes run 0 to 10.
const int kCalendarCount = int(sizeof(kCalendarIdentifiers) / sizeof(kCalendarIdentifiers[0]));

std::vector<SystemNotification>& ReceivedLocalNotifications()
{
    static std::vector<SystemNotification> received;
    return received;
}
}

void QueueLaunchLocalNotification(const std::string& notification)
{
    ReceivedLocalNotifications().push_back(std::make_shared<const std::string>(notification));
}

size_t GetReceivedLocalNotificationCount()
{
    return ReceivedLocalNotifications().size();
}

SystemNotification GetReceivedLocalNotification(size_t index)
{
    const std::vector<SystemNotification>& received = ReceivedLocalNotifications();
    // An index past the end gives an empty pointer instead of failing.
    return index < received.size() ? received[index] : SystemNotification();
}

void DestroyLocalNotificationRecord(LocalNotificationRecord* record)
{
    // Only the reference is dropped; the record stays usable, and the object lives on while the
    // received list still holds it.
    record->notification.reset();
}

void DestroyRemoteNotificationRecord(RemoteNotificationRecord* record)
{
    record->payload.reset();
    record->first = core::string();
    record->second = core::string();
}

const char* CalendarIdentifierForCode(int code)
{
    return code >= 0 && code < kCalendarCount ? kCalendarIdentifiers[code] : nullptr;
}

int CalendarCodeForIdentifier(const char* identifier)
{
    // Checked first because strcmp must not get a null pointer.
    if (identifier == nullptr)
        return -1;
    for (int i = 0; i < kCalendarCount; ++i)
    {
        if (std::strcmp(kCalendarIdentifiers[i], identifier) == 0)
            return i;
    }
    return -1;
}
