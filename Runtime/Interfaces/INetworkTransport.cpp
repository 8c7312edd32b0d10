/*
 * A slot that is only written: the setter stores the pointer, and nothing here reads it.
 */
#include "Runtime/Interfaces/INetworkTransport.h"

namespace
{
INetworkTransport* s_INetworkTransport = nullptr;
}

void SetINetworkTransport(INetworkTransport* value)
{
    s_INetworkTransport = value;
}
