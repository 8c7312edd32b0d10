// The fixed joint (class 138): a kit fixed joint that locks the relative
// pose the two bodies have when its frames are computed. Its anchor is the
// body's origin and the connected anchor follows it.
//
// Threading: main thread only.
#pragma once

#include "Modules/Physics/Joint.h"

namespace Mirux
{
class FixedJoint : public Joint
{
    MIRUX_DECLARE_OBJECT_CLASS(FixedJoint, Joint)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 138 };

    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void Create() override;
};
}
