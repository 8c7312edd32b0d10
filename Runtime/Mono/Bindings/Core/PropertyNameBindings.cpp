/*
 * Registers the single native call that turns a script string into its property-name identifier.
 */
#include "Runtime/Mono/Bindings/Core/PropertyNameBindings.h"

#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// A null string gives 0 without hashing; otherwise the CRC is stored as a signed 32-bit value.
void PropertyNameUtils_PropertyNameFromString_Injected(ScriptingString* name, int32_t* id)
{
    *id = name != nullptr ? int32_t(CRC32OfScriptString(reinterpret_cast<ScriptingStringObject*>(name))) : 0;
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PropertyNameUtils_PropertyNameFromString_Injected,
    "MiruxEngine.PropertyNameUtils::PropertyNameFromString_Injected", PropertyNameUtils_PropertyNameFromString_Injected)
