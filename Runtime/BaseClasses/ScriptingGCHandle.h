// The record by which an engine object keeps its script wrapper alive. Only
// its layout lives here: acquiring and releasing runtime handles belongs to
// the scripting bridge, which is built above the object model.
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
};
