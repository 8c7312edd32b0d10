/*
 * Registers PreloadData under its class ID and serializes it. The named-object fields go first,
 * then the asset references, then the dependency names; the type-tree test checks this order field
 * by field.
 */
#include "Runtime/SceneManager/PreloadData.h"

#include "Runtime/Serialize/TransferFunctions.h"

Type PreloadData::s_TypeRecord;

PreloadData::PreloadData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Assets(kMemDynamicArray)
{
}

PreloadData::~PreloadData()
{
}

void PreloadData::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PreloadData>("PreloadData", "", kClassID, kTypeNoFlags));
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Assets);
    TRANSFER(m_Dependencies);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
