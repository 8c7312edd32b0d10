/*
 * Two lookups answered by the tag manager: a layer index from a name, and a sorting layer value
 * from an identifier. Without a tag manager, NameToLayer gives -1 and GetLayerValueFromID gives 0,
 * the same answers as for an unknown name or identifier.
 */
#include "Runtime/Mono/Bindings/Core/LayerBindings.h"

#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
int32_t LayerMask_NameToLayer(ScriptingString* name)
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->LayerFromName(ScriptingStringToCoreString(name)) : -1;
}

int32_t SortingLayer_GetLayerValueFromID(int32_t uniqueID)
{
    TagManager* tags = GetTagManager();
    // The signed identifier is reinterpreted as unsigned before the lookup.
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(uniqueID)) : 0;
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_LayerMask_NameToLayer, "MiruxEngine.LayerMask::NameToLayer", LayerMask_NameToLayer)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SortingLayer_GetLayerValueFromID, "MiruxEngine.SortingLayer::GetLayerValueFromID",
    SortingLayer_GetLayerValueFromID)
