#include "Runtime/Transform/TransformMessages.h"

// The int argument of "OnTransformChanged" is described when it is sent: the
// class registry does not publish its "int" record for static definitions.
MessageIdentifier kOnTransformChanged("OnTransformChanged", MessageIdentifier::kHasSupportedMessageBit);
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageIdentifier::kSendToScripts);
