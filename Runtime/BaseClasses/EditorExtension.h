// The common base of game objects, components and named assets. It adds
// nothing to Object; it exists so that they share one class and index range.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode);
};
