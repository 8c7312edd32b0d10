// The record by which an engine object keeps its script wrapper alive. Its
// layout lives here; the operations on runtime handles are defined by the
// scripting bridge (Runtime/Mono), which is built above the object model, so
// only code linked with the bridge calls them.
#pragma once

#include <cstdint>

enum ScriptingGCHandleKind : int32_t
{
    kScriptingGCHandleNone = 0,
    kScriptingGCHandleWeak = 1,
    // Strong handle with the wrapper pointer kept beside it.
    kScriptingGCHandleStrong = 2,
};

struct ScriptingGCHandle
{
    int64_t handle = -1;
    ScriptingGCHandleKind kind = kScriptingGCHandleNone;
    void* object = nullptr;

    bool HasHandle() const { return handle != -1; }

    // Kind 1 takes a weak handle; any other kind a strong, pinned one with
    // the object kept beside it. A null object leaves the record empty with
    // the kind stored.
    void Acquire(void* managedObject, ScriptingGCHandleKind newKind);
    void AcquireStrong(void* managedObject);
    // Frees the runtime handle, if any; the record ends empty (kind 0).
    void Release();
    // The live object, else a new instance of the class held strongly whose
    // first field points back at this record; null, with an error logged,
    // for a class whose instances have no first field to hold that pointer.
    void* GetOrCreateObject(void* scriptingClass);
};
