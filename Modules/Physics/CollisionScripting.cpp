/*
 * Builds the script-side Collision and ControllerColliderHit objects from the physics script
 * classes' table: each allocates a managed object and writes fields at the offsets the runtime
 * reports, so a field the class lacks is skipped. A collision record is first turned to the
 * receiver's view by CollisionForReceiver, and its contacts are copied as one block into a
 * ContactPoint array whose element layout the static_assert pins. Installation hooks the
 * controller's converter and the table's build and release into the runtime.
 */
#include "Modules/Physics/CollisionScripting.h"

#include <cstddef>
#include <cstring>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/PhysicsModuleScriptingClasses.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

// The script side's ContactPoint array element is this record, byte for byte.
static_assert(sizeof(ReceivedContact) == 36 && offsetof(ReceivedContact, thisColliderID) == 24 && offsetof(ReceivedContact, separation) == 32,
    "ContactPoint's layout is the script side's");

namespace
{
// Field offsets are asked of the runtime, never assumed; a field the
// class lacks gives -1 and is not written.
int32_t FieldOffset(ScriptingClass* klass, const char* name)
{
    ScriptingField* field = ScriptingClassGetFieldFromName(klass, name);
    return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
}

template<class T>
void WriteField(ScriptingObject* object, ScriptingClass* klass, const char* name, const T& value)
{
    // Copies the raw bytes of the value; for object fields the value is the wrapper pointer
    // itself, null for a missing object.
    const int32_t offset = FieldOffset(klass, name);
    if (offset >= 0)
        std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

ScriptingObject* WrapperOf(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// Adapts the hit converter to the untyped return the controller's converter slot takes.
void* ConvertControllerColliderHit(const ControllerColliderHit& hit)
{
    return ControllerColliderHitToScriptingObject(hit);
}
}

ScriptingObject* CollisionToScriptingObject(const Collision& record)
{
    const PhysicsModuleScriptingClasses* table = GetPhysicsModuleScriptingClassesIfBuilt();
    // Null until the runtime has built the table, or when the physics assembly lacks the classes;
    // then no object is made.
    if (table == nullptr || table->collision == nullptr || table->contactPoint == nullptr)
        return nullptr;
    const PhysicsModuleScriptingClasses& classes = *table;
    const ReceivedCollision seen = CollisionForReceiver(record);
    ScriptingObject* collision = ScriptingObjectNew(classes.collision);
    if (collision == nullptr)
        return nullptr;
    // Sized from the receiver-side contacts with the native record's 36 bytes per element, so one
    // block copy fills every element; if the array can't be made, m_Contacts is written as null.
    ScriptingArray* contacts = ScriptingArrayNew(classes.contactPoint, int32_t(sizeof(ReceivedContact)), uint32_t(seen.contacts.size()));
    if (contacts != nullptr && !seen.contacts.empty())
        std::memcpy(ScriptingArrayElementPtr(contacts, 0, int32_t(sizeof(ReceivedContact))), seen.contacts.data(), seen.contacts.size() * sizeof(ReceivedContact));
    WriteField(collision, classes.collision, "m_Impulse", seen.impulse);
    WriteField(collision, classes.collision, "m_RelativeVelocity", seen.relativeVelocity);
    // A body that is not a Rigidbody gives a null wrapper, so m_Rigidbody stays null.
    WriteField(collision, classes.collision, "m_Rigidbody", WrapperOf(dynamic_cast<Rigidbody*>(seen.rigidbody)));
    WriteField(collision, classes.collision, "m_Collider", WrapperOf(seen.collider));
    WriteField(collision, classes.collision, "m_Contacts", contacts);
    return collision;
}

ScriptingObject* ControllerColliderHitToScriptingObject(const ControllerColliderHit& hit)
{
    const PhysicsModuleScriptingClasses* table = GetPhysicsModuleScriptingClassesIfBuilt();
    ScriptingClass* klass = table != nullptr ? table->controllerColliderHit : nullptr;
    // Fields are written against the same class the object was made from.
    ScriptingObject* object = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    WriteField(object, klass, "m_Controller", WrapperOf(hit.controller));
    WriteField(object, klass, "m_Collider", WrapperOf(hit.collider));
    WriteField(object, klass, "m_Point", hit.point);
    WriteField(object, klass, "m_Normal", hit.normal);
    WriteField(object, klass, "m_MoveDirection", hit.moveDirection);
    WriteField(object, klass, "m_MoveLength", hit.moveLength);
    WriteField(object, klass, "m_Push", hit.push);
    return object;
}

void InstallPhysicsScriptingConverters()
{
    SetControllerColliderHitConverter(&ConvertControllerColliderHit);
    // The table is built and released with the runtime's initialise and clean-up callbacks, not
    // here.
    RegisterRuntimeInitializeAndCleanupCallbacks(&BuildPhysicsModuleScriptingClasses, &ReleasePhysicsModuleScriptingClasses);
}
