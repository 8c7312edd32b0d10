/*
 * Converts between the int32 class numbers stored in property-curve records and registry types. It
 * also reads the "classID" field for the checked type-tree reader. That reader either reads the
 * number directly or hands the field to a registered conversion, which writes the type itself.
 */
#include "Modules/Animation/Clip/CurveRecords.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"

const Type* CurveRecordTypeFromClassID(int32_t classID)
{
    // -1 stands for no class, the inverse of CurveRecordClassIDOf on null. A missing registry also
    // gives null.
    if (classID == -1)
        return nullptr;
    TypeRegistry* registry = TypeRegistry::GetPtr();
    if (registry == nullptr)
        return nullptr;
    if (const Type* type = registry->FindTypeByPersistentID(classID))
        return type;
    return registry->GetTypeOrPlaceholder(classID);
}

int32_t CurveRecordClassIDOf(const Type* type)
{
    return type != nullptr ? type->GetPersistentTypeID() : -1;
}

void TransferCurveRecordClassID(SafeTypeTreeReader& transfer, const Type*& type)
{
    ConversionFunction convert = nullptr;
    const int result = transfer.BeginTransfer("classID", "Type*", &convert);
    // An absent field leaves the caller's type as it was.
    if (result == SafeTypeTreeReader::kFieldAbsent)
        return;
    // A positive result lets the stored int32 be read directly. Otherwise a conversion, when one
    // exists, replaces the type only if it reports success.
    if (result > 0)
        type = CurveRecordTypeFromClassID(int32_t(transfer.ReadActive32()));
    else if (convert != nullptr)
    {
        // The registered conversions write the type itself.
        const Type* converted = type;
        if (convert(&converted, transfer))
            type = converted;
    }
    transfer.EndTransfer();
}
