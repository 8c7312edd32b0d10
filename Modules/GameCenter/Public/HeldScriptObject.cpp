/*
 * Holds a script object's runtime handle in a shared holder whose deleter attaches the current
 * thread before release, so the last copy may drop on any thread.
 */
#include "Modules/GameCenter/Public/HeldScriptObject.h"

#include "Runtime/Mono/ScriptingApi.h"

HeldScriptObject::HeldScriptObject(ScriptingObject* object, ScriptingGCHandleKind kind)
{
    if (object == nullptr)
        return;
    m_Handle.reset(new ScriptingGCHandle(), [](ScriptingGCHandle* handle) {
        ScriptingAttachThreadScope attach;
        handle->Release();
        delete handle;
    });
    m_Handle->Acquire(object, kind);
}

ScriptingObject* HeldScriptObject::Get() const
{
    return m_Handle ? ScriptingGCHandleGetObject(*m_Handle) : nullptr;
}
