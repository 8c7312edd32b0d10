/*
 * The checked read of StreamingInfo enters the stored record whatever type name it carries.
 */
#include "Runtime/Serialize/StreamingInfo.h"

template<>
void SafeTypeTreeReader::TransferWithTypeString<StreamingInfo>(StreamingInfo& data, const char* name, const char* typeName, TransferMetaFlags)
{
    // An absent field leaves data unchanged.
    if (BeginTransfer(name, typeName, nullptr, kSafeTransferIgnoreTypeName) == kFieldAbsent)
        return;
    data.Transfer(*this);
    EndTransfer();
}
