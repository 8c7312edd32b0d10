// The native function behind MiruxEngine.TextAsset's text: the asset's text
// up to its first zero byte, as a new string. A null or destroyed asset
// raises NullReferenceException with an empty message.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_TextAsset_get_text();
