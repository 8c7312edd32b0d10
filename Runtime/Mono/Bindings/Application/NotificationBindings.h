// Native functions behind the destruction of the script-side holders of
// local and remote notifications (MiruxEngine.iOS.LocalNotification and
// RemoteNotification): a holder's record (Runtime/Misc/NotificationRecords.h)
// releases its notification object and is freed, and the holder's pointer
// is cleared. A holder without a record is left alone.
//
// Threading: the holder's finaliser (the runtime's own thread) or the main
// thread; only the record is touched.
#pragma once

void Register_MiruxEngine_iOS_LocalNotification_Destroy();
void Register_MiruxEngine_iOS_RemoteNotification_Destroy();
