/*
 * Defines the class's type record and registers it by name as an abstract type with class number
 * 18.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

Type EditorExtension::s_TypeRecord;

EditorExtension::EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode)
    : Object(label, mode)
{
}

void EditorExtension::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<EditorExtension>("EditorExtension", "", 18, kTypeIsAbstract));
}
