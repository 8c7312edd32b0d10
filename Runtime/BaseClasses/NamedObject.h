// The base of every asset class that carries its own name (meshes,
// materials, textures, ...): the name "m_Name", answered and changed through
// Object's GetName and SetName. Shared common texts are used without a copy;
// other names are counted copies under the object's own memory label.
//
// Threading: as Object (main thread).
#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/InternedString.h"

class NamedObject : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // An equal text (by strcmp) changes nothing.
    void SetName(const char* name) override;

protected:
    InternedString m_Name;
};
