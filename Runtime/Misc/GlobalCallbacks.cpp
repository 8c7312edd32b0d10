#include "Runtime/Misc/GlobalCallbacks.h"

#include <type_traits>

namespace
{
// A member whose constructor cannot run at compile time would make the record
// dynamically initialised, and logging during static initialisation would
// then register into, or read, an array not yet built.
constexpr bool GlobalCallbacksIsConstantInitialised()
{
    GlobalCallbacks probe;
    return probe.logMessage.GetCount() == 0;
}
static_assert(GlobalCallbacksIsConstantInitialised(), "GlobalCallbacks must be constant-initialised");
static_assert(std::is_trivially_destructible<GlobalCallbacks>::value, "GlobalCallbacks must outlive every static destructor");

GlobalCallbacks s_GlobalCallbacks;
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    return s_GlobalCallbacks;
}
