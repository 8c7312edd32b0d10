// The spring joint (class 145): a kit distance joint whose spring pulls the
// anchors back into [minimum, maximum] distance with the given stiffness
// and damping; the kit is always handed the smaller of the two as its
// minimum.
//
// Threading: main thread only.
#pragma once

#include "Modules/Physics/Joint.h"

namespace Mirux
{
class SpringJoint : public Joint
{
    MIRUX_DECLARE_OBJECT_CLASS(SpringJoint, Joint)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 145 };

    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    // Clamped to [0, 3.4028233e38] (NaN and negative values become 0).
    void SetSpring(float spring);
    float GetSpring() const { return m_Spring; }
    void SetDamper(float damper);
    float GetDamper() const { return m_Damper; }
    // Clamped to [0, 3.40282296e36].
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
    float m_Tolerance;
};
}
