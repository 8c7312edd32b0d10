// The network transport module. The module publishes its object with
// SetINetworkTransport and clears the slot when it is destroyed; nothing in
// the core reads the slot, so it has no getter.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
//   SetINetworkTransport(nullptr);   // its destroy callback
#pragma once

class INetworkTransport
{
public:
    virtual ~INetworkTransport() {}
};

void SetINetworkTransport(INetworkTransport* value);
