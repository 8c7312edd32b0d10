/*
 * Implements NamedObject: registration as an abstract type, a setter that stores a new name only
 * when the text differs, and serialisation of m_Name for each transfer function instantiated at
 * the end.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

#include "Runtime/Serialize/TransferFunctions.h"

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
    // A null name becomes the empty text, so SetName(nullptr) clears the name instead of failing
    // in strcmp.
    if (name == nullptr)
        name = "";
    // Comparing first keeps the existing storage and pointer when the text is equal, which the
    // tests check.
    if (std::strcmp(m_Name.c_str(), name) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Writers see the name's own text; readers fill their own copy.
    core::string name(kMemString);
    // The temporary only references m_Name's characters, so writers serialise them without a copy;
    // a reader replaces the temporary's contents and copies them back below.
    name.assign_reference(m_Name.c_str(), std::strlen(m_Name.c_str()));
    transfer.Transfer(name, "m_Name");
    // if constexpr compiles the write-back only for reading transfer functions.
    if constexpr (TransferFunction::IsReading())
        m_Name.Assign(name.c_str(), kMemString);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
// Every asset class runs its name through Super::Transfer from its own room.
template void NamedObject::Transfer(StreamWriter&);
template void NamedObject::Transfer(StreamReader&);
template void NamedObject::Transfer(PPtrRemapper&);
template void NamedObject::Transfer(TypeTreeGenerator&);
template void NamedObject::Transfer(SafeTypeTreeReader&);
