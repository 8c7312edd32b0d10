// A script object held by a runtime handle while a request of the game
// service is under way, so that the collector neither frees it (strong) nor
// is kept from freeing it (weak) while the answer is awaited on another
// thread. Copies share one handle, released when the last copy goes, on
// whichever thread that is (attached first).
//
//   HeldScriptObject callback(callbackObject, kScriptingGCHandleStrong);
//   service.Report(..., [callback](...) { GameCenter::QueueCallbackWithObject(..., callback.Get(), ...); });
#pragma once

#include <memory>

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class HeldScriptObject
{
public:
    HeldScriptObject() = default;
    // A null object holds nothing.
    HeldScriptObject(ScriptingObject* object, ScriptingGCHandleKind kind);

    // The object; null when none was held or a weakly held one is gone.
    ScriptingObject* Get() const;

private:
    std::shared_ptr<ScriptingGCHandle> m_Handle;
};
