#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

Type NamedObject::s_TypeRecord;

NamedObject::NamedObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
{
}

NamedObject::~NamedObject()
{
}

void NamedObject::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<NamedObject>("NamedObject", "", 130, kTypeIsAbstract));
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}
