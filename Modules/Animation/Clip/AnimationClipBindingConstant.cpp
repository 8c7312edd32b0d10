/*
 * Reads a GenericBinding's type from stored data: layouts after version 1 hold typeID directly,
 * while version 1 held a class number that is looked up in the type registry.
 */
#include "Modules/Animation/Clip/AnimationClipBindingConstant.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"

void GenericBinding::TransferGenericBindingType(SafeTypeTreeReader& transfer, int32_t& typeID)
{
    if (!transfer.IsStoredVersionAtMost(1))
    {
        transfer.Transfer(typeID, "typeID");
        return;
    }
    int32_t classID = -1;
    transfer.Transfer(classID, "classID");
    // A field absent from the stored layout leaves typeID untouched.
    if (!transfer.DidReadLastField())
        return;
    TypeRegistry* registry = TypeRegistry::GetPtr();
    const Type* type = registry != nullptr ? registry->FindTypeByPersistentID(classID) : nullptr;
    typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
}
