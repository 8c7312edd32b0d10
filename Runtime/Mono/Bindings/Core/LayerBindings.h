// Native functions behind MiruxEngine.LayerMask.NameToLayer (-1 for a name
// that is no layer) and MiruxEngine.SortingLayer.GetLayerValueFromID (the
// layer's place relative to the default sorting layer, 0 for an unknown
// identifier). Unknown names and identifiers are answered without messages.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_LayerMask_NameToLayer();
void Register_MiruxEngine_SortingLayer_GetLayerValueFromID();
