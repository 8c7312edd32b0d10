/*
 * Implements the queue side of LoadOperation. Objects created on the loading thread are pushed to
 * one of two IntegrationQueues, and the main thread drains them in time-limited slices. Objects
 * whose upload the AsyncUploadManager accepted go to the upload queue with their ticket; all
 * others go to the object queue as bare instance IDs. IntegrateSlice reads with Peek and calls Pop
 * only after integration succeeds, so a deferred record stays at the head for the next slice.
 */
#include "Runtime/Preload/PreloadManager.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Interfaces/IProceduralMaterialQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Time.h"

LoadOperation::LoadOperation(MemLabelIdentifier label)
    : PreloadManagerOperation(label)
    , m_UploadQueue(sizeof(UploadRecord), kUploadQueueChunkSize, kMemSerialization)
    , m_ObjectQueue(sizeof(int32_t), kObjectQueueChunkSize, kMemSerialization)
{
}

// userData is the LoadOperation registered with the callback; a null object or null userData is
// ignored.
void LoadOperation::ObjectCreatedCallback(Object* object, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return;
    static_cast<LoadOperation*>(userData)->AddCreatedObject(*object);
}

void LoadOperation::AddCreatedObject(Object& object)
{
    AsyncUploadTicket ticket;
    AsyncUploadManager* uploads = GetAsyncUploadManager();
    if (uploads != nullptr && uploads->QueueUpload(object, ticket))
    {
        UploadRecord record;
        // The ticket fields are copied by value and the padding is zeroed, so every byte Push
        // copies is defined.
        record.ticket[0] = ticket.command;
        record.ticket[1] = ticket.version;
        record.instanceID = object.GetInstanceID();
        record.padding = 0;
        m_UploadQueue.Push(&record);
        return;
    }
    // Every object read on the loading thread waits in the persistent
    // manager's activation queue until the main thread integrates it.
    const int32_t instanceID = object.GetInstanceID();
    m_ObjectQueue.Push(&instanceID);
}

bool LoadOperation::IntegrateSlice(int timeLimitMs)
{
    if (m_UploadQueue.IsEmpty() && m_ObjectQueue.IsEmpty())
        return true;

    PersistentManager* persistentManager = GetPersistentManagerPtr();
    AsyncUploadManager* uploads = GetAsyncUploadManager();
    const uint64_t start = GetHostTicks();
    // The budget is checked between objects: at most one object runs past it.
    while (int64_t(HostTicksToNanoseconds(GetHostTicks() - start) / 1000000) < int64_t(timeLimitMs))
    {
        UploadRecord record;
        int32_t instanceID = 0;
        // Upload records are tried first; object records run only while the upload queue is empty.
        if (m_UploadQueue.Peek(&record))
        {
            AsyncUploadTicket ticket = { record.ticket[0], record.ticket[1] };
            // An unfinished upload ends the slice with its record left in place, so the records
            // behind it keep their order.
            if (uploads != nullptr && !uploads->IsUploadComplete(ticket))
                return false;
            if (persistentManager != nullptr && !persistentManager->TryIntegrateObject(record.instanceID))
                return false;
            m_UploadQueue.Pop();
        }
        else if (m_ObjectQueue.Peek(&instanceID))
        {
            if (persistentManager != nullptr && !persistentManager->TryIntegrateObject(instanceID))
                return false;
            m_ObjectQueue.Pop();
        }
        else
        {
            break;
        }
    }

    // The slice is not done while either queue still holds records, such as after the budget runs
    // out.
    if (!m_UploadQueue.IsEmpty() || !m_ObjectQueue.IsEmpty())
        return false;
    if (IProceduralMaterialQueue* materials = GetIProceduralMaterialQueue())
        return !materials->HasPendingWork();
    return true;
}

void LoadOperation::IntegrateOnMainThread()
{
    // Clear needs the loading thread to have stopped pushing, since it frees the chunks the
    // producer writes into.
    m_UploadQueue.Clear();
    m_ObjectQueue.Clear();
}
