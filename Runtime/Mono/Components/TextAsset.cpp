/*
 * Registers TextAsset with the type registry under its name and numeric class identifier, and
 * serializes it as the NamedObject fields followed by the text in m_Script, written with fixed
 * meta flags.
 */
#include "Runtime/Mono/Components/TextAsset.h"

#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// As the stored trees carry it.
const TransferMetaFlags kTextAssetScriptFlags = TransferMetaFlags(0x4000001);
}

Type TextAsset::s_TypeRecord;

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Script(kMemString)
{
}

TextAsset::~TextAsset()
{
}

void TextAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<TextAsset>("TextAsset", "", 49, kTypeNoFlags));
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kTextAssetScriptFlags);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
