/*
 * Destroys the native records behind script notification holders. The record is taken from the
 * holder and the holder's pointer is cleared at once, on the calling thread. The record is then
 * handed to the main-thread queue, where the notification object is released and the record is
 * freed.
 */
#include "Runtime/Mono/Bindings/Application/NotificationBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/NotificationRecords.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// Runs on the main thread: DestroyRecord releases the record's contents, then the record's memory
// is freed under kMemDefault.
template <class Record, void (*DestroyRecord)(Record*)>
void ReleaseRecord(void* data)
{
    Record* record = static_cast<Record*>(data);
    DestroyRecord(record);
    MIRUX_DELETE(record, kMemDefault);
}

// The holders' finalisers call this on the runtime's own thread: the
// platform's notification object is released on the main thread.
template <class Record, void (*DestroyRecord)(Record*)>
void DestroyHolderRecord(ScriptingObject* self)
{
    Record* record = static_cast<Record*>(ScriptingWrapperGetCachedPtr(self));
    if (record == nullptr)
        return;
    // The pointer is cleared before queuing, so a second Destroy finds null and queues nothing.
    // The finaliser can therefore run after an explicit release without freeing twice.
    ScriptingWrapperSetCachedPtr(self, nullptr);
    RunReleaseOnMainThread("Notification release", &ReleaseRecord<Record, DestroyRecord>, record);
}

void LocalNotification_Destroy(ScriptingObject* self)
{
    DestroyHolderRecord<LocalNotificationRecord, &DestroyLocalNotificationRecord>(self);
}

void RemoteNotification_Destroy(ScriptingObject* self)
{
    DestroyHolderRecord<RemoteNotificationRecord, &DestroyRemoteNotificationRecord>(self);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_iOS_LocalNotification_Destroy, "MiruxEngine.iOS.LocalNotification::Destroy", LocalNotification_Destroy)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_iOS_RemoteNotification_Destroy, "MiruxEngine.iOS.RemoteNotification::Destroy", RemoteNotification_Destroy)
