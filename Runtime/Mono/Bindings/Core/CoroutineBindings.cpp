#include "Runtime/Mono/Bindings/Core/CoroutineBindings.h"

#include <cstring>

#include "Runtime/Mono/Components/Coroutine.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

namespace
{
void Coroutine_ReleaseCoroutine(ScriptingObject* self)
{
    if (self == nullptr)
        return;
    // The pointer is handed over once: a handle finalised again (after a
    // script re-registered it) finds nothing.
    char* field = reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize;
    void* record = nullptr;
    std::memcpy(&record, field, sizeof(record));
    std::memset(field, 0, sizeof(record));
    Coroutine::CleanupCoroutine(record);
}
}

void Register_MiruxEngine_Coroutine_ReleaseCoroutine()
{
    ScriptingAddInternalCall("MiruxEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&Coroutine_ReleaseCoroutine));
}
