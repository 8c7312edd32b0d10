// The asynchronous upload of texture and mesh data, as the loading code sees
// it. The graphics layer implements the manager and installs it with
// SetAsyncUploadManager when its device starts; until then the slot is null
// and loading integrates objects without waiting for uploads.
//
// Threading: the slot is written on the main thread during start and
// shut-down only. The manager's own operations are safe from the loading
// thread and the main thread.
//
//   AsyncUploadTicket ticket;
//   AsyncUploadManager* uploads = GetAsyncUploadManager();
//   if (uploads != nullptr && uploads->QueueUpload(object, ticket))
//       ... later: if (uploads->IsUploadComplete(ticket)) integrate the object
#pragma once

#include <cstdint>

class Object;

// Names one queued upload: its command record and the record's version,
// which changes when the record is reused.
struct AsyncUploadTicket
{
    uint64_t command;
    uint64_t version;
};
static_assert(sizeof(AsyncUploadTicket) == 16, "an upload ticket is 16 bytes");

class AsyncUploadManager
{
public:
    virtual ~AsyncUploadManager() {}

    virtual bool IsUploadComplete(const AsyncUploadTicket& ticket) = 0;
    // Queues the upload of a created object; false, ticket untouched, when
    // the object needs none. Its reads are AsyncReadCommand records that
    // carry the manager's own upload record as requester data.
    virtual bool QueueUpload(Object& object, AsyncUploadTicket& ticket) = 0;
    // The quality level's time slice (milliseconds) and staging buffer size
    // (megabytes).
    virtual void ApplySettings(int timeSliceMilliseconds, int bufferSizeMegabytes) = 0;
};

// Null until the graphics layer installs its manager.
AsyncUploadManager* GetAsyncUploadManager();
void SetAsyncUploadManager(AsyncUploadManager* manager);
