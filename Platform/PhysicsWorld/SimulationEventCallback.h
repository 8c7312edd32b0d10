// What a step reports: contact pairs that started, kept or stopped touching,
// and trigger pairs that started or stopped overlapping. Reports are made
// by comparing each shape pair's contacts after a step with the step
// before, and are delivered from Scene::FetchResults on its thread.
//
// A pair is reported only when its pair flags (from the filter shader) ask
// for that event. Pointers to removed shapes and actors are still passed,
// flagged, and must not be used.
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
class RigidActor;
class Shape;
struct ConstraintInfo;

struct ContactPoint
{
    Vec3 position;
    float separation = 0.0f;
    // From the second shape toward the first.
    Vec3 normal;
    uint32_t internalFaceIndex0 = 0;
    Vec3 impulse;
    uint32_t internalFaceIndex1 = 0;
};

enum ContactPairHeaderFlag : uint16_t
{
    kPairHeaderRemovedActor0 = 1u << 0,
    kPairHeaderRemovedActor1 = 1u << 1,
};

struct ContactPairHeader
{
    RigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

enum ContactPairFlag : uint16_t
{
    kContactPairRemovedShape0 = 1u << 0,
    kContactPairRemovedShape1 = 1u << 1,
};

struct ContactPair
{
    Shape* shapes[2] = {nullptr, nullptr};
    const ContactPoint* points = nullptr;
    uint32_t pointCount = 0;
    uint16_t flags = 0;
    // The PairFlag touch bits of what happened.
    uint16_t events = 0;
};

enum TriggerPairFlag : uint8_t
{
    kTriggerPairRemovedTriggerShape = 1u << 0,
    kTriggerPairRemovedOtherShape = 1u << 1,
};

struct TriggerPair
{
    Shape* triggerShape = nullptr;
    RigidActor* triggerActor = nullptr;
    Shape* otherShape = nullptr;
    RigidActor* otherActor = nullptr;
    // kPairNotifyTouchFound or kPairNotifyTouchLost.
    uint32_t status = 0;
    uint8_t flags = 0;
};

class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() {}
    // The shape pairs of one actor pair.
    virtual void OnContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) = 0;
    virtual void OnTrigger(TriggerPair* pairs, uint32_t count) = 0;
    // Joints that broke in the step; delivered before the other reports.
    virtual void OnConstraintBreak(ConstraintInfo* constraints, uint32_t count)
    {
        (void)constraints;
        (void)count;
    }
};
}
