// The native behind MiruxEngine.PropertyNameUtils: a name's identifier is
// the CRC-32 of its UTF-8 text (0 for null or empty). RegisterAllInternalCalls
// calls the registrar.
//
// Threading: the calling script's thread (a pure function).
#pragma once

void Register_MiruxEngine_PropertyNameUtils_PropertyNameFromString_Injected();
