// Local and remote notifications as the engine keeps them: the local
// notifications that arrive while the application runs, in arrival order,
// and the native records behind the script-side notification holders,
// which share the platform's notification object (here its payload text).
// The script API only destroys such records; nothing reads the received
// list or converts calendar codes yet, they exist for a script API that
// will.
//
// Calendar codes 0-10 of the script API stand for the calendars gregorian,
// buddhist, chinese, hebrew, islamic, islamic-civil, japanese, roc,
// persian, indian and iso8601.
//
// Threading: main thread, except the Destroy calls, which touch only their
// record (script finalisers run on the runtime's own thread).
//
//   QueueLaunchLocalNotification(payload);   // the delegate received one
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Runtime/Containers/CoreString.h"

// The platform's notification object, shared by everything that holds it.
typedef std::shared_ptr<const std::string> SystemNotification;

struct LocalNotificationRecord
{
    SystemNotification notification;
};

struct RemoteNotificationRecord
{
    core::string first;
    core::string second;
    SystemNotification payload;
};

// Appends a copy of the notification to the received list.
void QueueLaunchLocalNotification(const std::string& notification);
size_t GetReceivedLocalNotificationCount();
// The received notification at `index`; null outside the list.
SystemNotification GetReceivedLocalNotification(size_t index);

// Releases the notification object and clears the reference.
void DestroyLocalNotificationRecord(LocalNotificationRecord* record);
// Releases the payload and both strings.
void DestroyRemoteNotificationRecord(RemoteNotificationRecord* record);

// The calendar identifier of a code; null outside 0-10.
const char* CalendarIdentifierForCode(int code);
// The code of a calendar identifier; -1 for an unknown one.
int CalendarCodeForIdentifier(const char* identifier);
