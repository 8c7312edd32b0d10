/*
 * Registers Motion as an abstract type under class ID 207. It keeps the user list that links a
 * motion with the objects depending on it, and cleanup clears that list before the base class
 * cleans up.
 */
#include "Modules/Animation/Clip/Motion.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion");
MessageIdentifier kOnDidDeleteMotion("OnDidDeleteMotion");

Type Motion::s_TypeRecord;

void Motion::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Motion>("Motion", "", kClassID, kTypeIsAbstract));
}

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}

Motion::~Motion()
{
}

void Motion::MainThreadCleanup()
{
    m_UserList.Clear();
    Super::MainThreadCleanup();
}

void Motion::AddUser(UserList& dependant)
{
    UserList::AddUser(m_UserList, dependant);
}
