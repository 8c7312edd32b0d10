// The callback object a script passed with a request, kept alive by a
// strong handle while the service works on the request; the handle goes
// when the last copy of the holder does. Requests share one holder between
// their completions (std::shared_ptr), and the record they finally queue
// takes its own handle.
//
// Threading: made on the thread of the request, dropped on any attached
// thread.
//
//   std::shared_ptr<HeldCallback> held = HeldCallback::Make(callback);
//   service.Load([held]() { GameCenter::QueueCallback("...", held->Get(), {}); });
#pragma once

#include <memory>

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class HeldCallback
{
public:
    explicit HeldCallback(ScriptingObject* callback)
    {
        if (callback != nullptr)
            m_Handle.AcquireStrong(callback);
    }
    ~HeldCallback() { m_Handle.Release(); }
    HeldCallback(const HeldCallback&) = delete;
    HeldCallback& operator=(const HeldCallback&) = delete;

    static std::shared_ptr<HeldCallback> Make(ScriptingObject* callback) { return std::make_shared<HeldCallback>(callback); }

    // Null when the script passed none.
    ScriptingObject* Get() const { return static_cast<ScriptingObject*>(m_Handle.object); }

private:
    ScriptingGCHandle m_Handle;
};
