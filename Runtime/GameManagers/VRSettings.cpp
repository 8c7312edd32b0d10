/*
 * Serializes the VR settings record field by field. VRSettings::Transfer visits the empty none
 * record, then cardboard, daydream and hololens in that order, and each calls its own Transfer.
 * The five explicit instantiations below build that one template for writing, reading, pointer
 * remapping and type-tree generation and reading, so any change to the field order changes every
 * one of those passes together.
 */
#include "Runtime/GameManagers/VRSettings.h"

#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void VRSettings::DeviceNone::Transfer(TransferFunction&)
{
}

template<class TransferFunction>
void VRSettings::Cardboard::Transfer(TransferFunction& transfer)
{
    // The align flag sits on the record's last field, after its single-byte bool, so the stream is
    // aligned again before the next record's int32 depthFormat.
    transfer.Transfer(depthFormat, "depthFormat", kAlignBytesFlag);
    transfer.Transfer(enableTransitionView, "enableTransitionView", kAlignBytesFlag);
}

template<class TransferFunction>
void VRSettings::Daydream::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(useSustainedPerformanceMode);
    TRANSFER(enableVideoLayer);
    // The first three fields go through TRANSFER without the flag; only the last of the trailing
    // bools carries it.
    transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory", kAlignBytesFlag);
}

template<class TransferFunction>
void VRSettings::HoloLens::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(depthFormat, "depthFormat", kAlignBytesFlag);
}

template<class TransferFunction>
void VRSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(none);
    transfer.Align();
    TRANSFER(cardboard);
    TRANSFER(daydream);
    transfer.Align();
    TRANSFER(hololens);
}

template void VRSettings::Transfer(StreamWriter&);
template void VRSettings::Transfer(StreamReader&);
template void VRSettings::Transfer(PPtrRemapper&);
template void VRSettings::Transfer(TypeTreeGenerator&);
template void VRSettings::Transfer(SafeTypeTreeReader&);
