#include "Runtime/Mono/Bindings/Resources/TextAssetBindings.h"

#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Mono/Components/TextAsset.h"

namespace
{
// Made from the zero-terminated text, as the script API always has.
ScriptingString* TextAsset_get_text(ScriptingObject* self)
{
    TextAsset* asset = ScriptingWrapperToNativeOrThrow<TextAsset>(self);
    return asset != nullptr ? ScriptingStringNew(asset->GetScriptText().c_str()) : nullptr;
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_TextAsset_get_text, "MiruxEngine.TextAsset::get_text", TextAsset_get_text)
