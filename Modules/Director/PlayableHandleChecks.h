// The checks every playable binding makes before it acts: each answers true
// or raises a script exception that tells the script author what is wrong
// with the handle (never created, null, or deleted).
//
// Threading: main thread (they raise script exceptions).
#pragma once

#include "Modules/Director/HandleNode.h"

bool PlayableGraphValidate(const PlayableGraphHandle& graph);
bool PlayableOutputValidate(const PlayableOutputHandle& output);
bool PlayableHandleValidateArgument(const PlayableHandle& playable, bool nullAllowed);
// Raises for an invalid graph or playable; else whether the playable is the graph's.
bool PlayableGraphContainsPlayable(const PlayableGraphHandle& graph, const PlayableHandle& playable);
// Both expect a handle already checked.
bool PlayableCanChangeInputs(const PlayableHandle& playable);
bool PlayableCanSetWeights(const PlayableHandle& playable);
