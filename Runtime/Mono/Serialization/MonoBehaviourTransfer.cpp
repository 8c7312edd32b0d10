// The serialized form of a script component: the behaviour part, the script
// reference and the name, then the script instance's own fields through the
// pass's script field transfer. Kept apart from the component's life cycle.
#include "Runtime/Mono/Components/MonoBehaviour.h"

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read and remapped into a copy: attaching compares it with the script
    // held so far.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", kAlignBytesFlag);
    if constexpr (TransferFunction::IsReading())
        SetScript(script);
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        if (transfer.IsWritingBack())
            SetScript(script);
    }

    ScriptingObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // The loading thread reads script fields too; it attaches once for good.
    ScriptingAttachThreadScope attach;
    ScriptingClass* klass = GetClass();
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        TransferScriptingObjectTypeTree(transfer, instance, klass, m_ScriptCache);
    else if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // Former names registered under the script class apply to its fields.
        transfer.SetCurrentTypeName(ScriptingClassGetName(klass));
        TransferScriptingObjectSafeRead(transfer, instance, klass, m_ScriptCache);
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
        TransferScriptingObjectRemap(transfer, instance, klass, m_ScriptCache);
    else if constexpr (TransferFunction::IsReading())
        TransferScriptingObjectRead(transfer, instance, klass, m_ScriptCache);
    else
        TransferScriptingObjectWrite(transfer, instance, klass, m_ScriptCache);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
