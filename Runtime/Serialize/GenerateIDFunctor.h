// The decision behind the reference remapping pass (PPtrRemapper): for every
// object reference an object's transfer visits, the functor is given the
// reference's instance identifier and the meta flags in force for the field
// (kStrongPPtrMask marks references that hold a scene hierarchy together)
// and answers the identifier the reference should hold from now on.
//
// Threading: as the pass that calls it.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/TransferBase.h"

class GenerateIDFunctor
{
public:
    virtual int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};
