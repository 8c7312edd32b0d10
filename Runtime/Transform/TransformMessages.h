// The messages transforms send: "OnTransformChanged" (int argument, the
// change flags; it owns a bit of the supported-message masks), the parent
// and children messages scripts receive, and the two rectangle transform
// messages.
#pragma once

#include "Runtime/BaseClasses/MessageIdentifier.h"

extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnBeforeTransformParentChanged;
extern MessageIdentifier kOnTransformParentChanged;
extern MessageIdentifier kOnTransformChildrenChanged;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kOnRectTransformDimensionsChange;
