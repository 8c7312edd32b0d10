// Contact and trigger reports: recorded from the world's callbacks while
// the results are fetched, tracked between steps in the two trigger maps,
// and delivered as script messages after the write-back.
#include "Modules/Physics/PhysicsManager.h"

#include <algorithm>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Joint.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/Transform/Transform.h"

using PhysicsWorld::ContactPair;
using PhysicsWorld::ContactPairHeader;
using PhysicsWorld::TriggerPair;

namespace
{
// Type tags under which GetNonObjectType labels message data: the first for a Collision record,
// the second for a float joint force.
const int32_t kCollisionClassID = 100004;
const int32_t kFloatClassID = 100002;

// Immediate destruction is refused while reports are delivered, so the
// colliders and bodies the records hold stay valid.
class DisallowImmediateDestroyScope
{
public:
    // Adds the restriction on top of those already in force and keeps the value
    // SetExecutionRestrictions returns; the destructor writes it back, so nested scopes unwind to
    // the state each one found.
    DisallowImmediateDestroyScope() : m_Previous(SetExecutionRestrictions(GetExecutionRestrictions() | kDisableImmediateDestruction)) {}
    ~DisallowImmediateDestroyScope() { SetExecutionRestrictions(m_Previous); }

private:
    uint32_t m_Previous;
};

// A message counts as supported only if it has a supported-message bit with index 0 to 31 and that
// bit is set in the object's mask; index 5, for example, tests mask bit 0x20. Messages without a
// bit and null objects give false.
bool SupportsMessage(const GameObject* gameObject, const MessageIdentifier& message)
{
    if (gameObject == nullptr)
        return false;
    const int32_t bit = message.GetIndex();
    return message.HasOption(MessageIdentifier::kHasSupportedMessageBit) && bit >= 0 && bit < 32 &&
        (gameObject->GetSupportedMessages() & (1u << bit)) != 0;
}

// Game object that owns the body's transform, or null for a null body.
GameObject* BodyObject(const PhysicsBody* body)
{
    return body != nullptr ? body->GetBodyTransform().GetGameObjectPtr() : nullptr;
}

Vector3f ToEngine(const PhysicsWorld::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Null targets are skipped, so callers can pass the result of BodyObject without checking it.
void Send(GameObject* gameObject, const MessageIdentifier& message, MessageData& data)
{
    if (gameObject != nullptr)
        gameObject->SendMessageAny(message, data);
}

// Wraps the collider pointer, tagged with the Collider type, as the single argument trigger
// receivers read.
void SendCollider(GameObject* gameObject, const MessageIdentifier& message, Collider* argument)
{
    MessageData data;
    data.SetData(argument, TypeOf<Collider>());
    Send(gameObject, message, data);
}
}

// Runs while results are fetched, so it only records; messages wait for ProcessReports. A header
// with a removed actor is dropped whole, and a pair with a removed shape is skipped, since their
// user data can no longer be read.
void PhysicsManager::OnContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count)
{
    if ((header.flags & (PhysicsWorld::kPairHeaderRemovedActor0 | PhysicsWorld::kPairHeaderRemovedActor1)) != 0 || count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ContactPair& pair = pairs[i];
        if ((pair.flags & (PhysicsWorld::kContactPairRemovedShape0 | PhysicsWorld::kContactPairRemovedShape1)) != 0)
            continue;
        // The reference is taken fresh on each pass because a later emplace_back may reallocate
        // the vector and invalidate it.
        m_ContactRecords.emplace_back();
        Collision& record = m_ContactRecords.back();
        record.events = pair.events;
        // Actor user data holds the engine body and shape user data holds the collider; the record
        // keeps these raw pointers until ProcessReports delivers it.
        record.bodyA = static_cast<PhysicsBody*>(header.actors[0]->userData);
        record.bodyB = static_cast<PhysicsBody*>(header.actors[1]->userData);
        record.colliderA = static_cast<Collider*>(pair.shapes[0]->userData);
        record.colliderB = static_cast<Collider*>(pair.shapes[1]->userData);
        for (uint32_t p = 0; p < pair.pointCount; ++p)
        {
            const PhysicsWorld::ContactPoint& point = pair.points[p];
            CollisionContact contact;
            contact.colliderA = record.colliderA;
            contact.colliderB = record.colliderB;
            contact.point = ToEngine(point.position);
            contact.normal = ToEngine(point.normal);
            contact.separation = point.separation;
            record.contacts.push_back(contact);
            // The record's impulse is the sum over its points: impulses (0, 1, 0) and (0, 2, 0)
            // add up to (0, 3, 0).
            record.impulse = record.impulse + ToEngine(point.impulse);
        }
        // Only dynamic actors report a velocity; static and other actors count as at rest.
        Vector3f velocityA(0.0f, 0.0f, 0.0f), velocityB(0.0f, 0.0f, 0.0f);
        if (header.actors[0]->GetType() == PhysicsWorld::kActorRigidDynamic)
            velocityA = ToEngine(static_cast<PhysicsWorld::RigidDynamic*>(header.actors[0])->GetLinearVelocity());
        if (header.actors[1]->GetType() == PhysicsWorld::kActorRigidDynamic)
            velocityB = ToEngine(static_cast<PhysicsWorld::RigidDynamic*>(header.actors[1])->GetLinearVelocity());
        // Velocity of A minus velocity of B: a ball A falling at (0, −3, 0) onto static ground B
        // gives (0, −3, 0).
        record.relativeVelocity = velocityA - velocityB;
    }
}

// Records each trigger pair with its status from the world and its two colliders, for
// ProcessReports to turn into enter and exit messages.
void PhysicsManager::OnTrigger(TriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TriggerPair& pair = pairs[i];
        Collider* trigger = nullptr;
        Collider* other = nullptr;
        // For pairs with a removed shape, the shape pointers serve only as the map key, and their
        // user data is not read.
        if ((pair.flags & (PhysicsWorld::kTriggerPairRemovedTriggerShape | PhysicsWorld::kTriggerPairRemovedOtherShape)) != 0)
        {
            // The shapes are gone: the maps still know their colliders.
            const TriggerKey key(pair.triggerShape, pair.otherShape);
            bool found = false;
            // Both maps are searched; a live entry in either supplies the colliders and is flagged
            // for removal. A pair found in neither map, or found only as flagged entries, produces
            // no record.
            for (TriggerMap* map : {&m_StaySet, &m_UntrackedPairs})
            {
                TriggerMap::iterator entry = map->find(key);
                if (entry == map->end() || entry->second.removed)
                    continue;
                trigger = entry->second.trigger;
                other = entry->second.other;
                FlagRemoved(*map, map == &m_StaySet ? m_StayRemovals : m_UntrackedRemovals, key);
                found = true;
            }
            if (!found)
                continue;
        }
        else
        {
            trigger = static_cast<Collider*>(pair.triggerShape->userData);
            other = static_cast<Collider*>(pair.otherShape->userData);
        }
        m_TriggerRecords.push_back(TriggerRecord{pair.status, trigger, other});
    }
}

// Only flags the entry and queues its key, so no iterator into the map is invalidated;
// PurgeRemovedTriggerPairs erases it later. A missing key is ignored.
void PhysicsManager::FlagRemoved(TriggerMap& map, std::vector<TriggerKey>& queue, const TriggerKey& key)
{
    TriggerMap::iterator entry = map.find(key);
    if (entry == map.end())
        return;
    entry->second.removed = true;
    queue.push_back(key);
}

// True when either collider's object, or the object of the body it is attached to, supports
// OnTriggerStay; this decides which map a new pair goes into.
bool PhysicsManager::WantsTriggerStay(const Collider* trigger, const Collider* other) const
{
    for (const Collider* collider : {trigger, other})
    {
        if (collider == nullptr)
            continue;
        if (SupportsMessage(collider->GetGameObjectPtr(), kOnTriggerStay) || SupportsMessage(BodyObject(collider->GetAttachedRigidbody()), kOnTriggerStay))
            return true;
    }
    return false;
}

// Delivers one message to up to four objects. a's object gets b. b's body object, or b's own
// object if it has no body, gets a. b's own object also gets a when b is a trigger on a body
// elsewhere. a's body object gets b when it differs from a's object. A bodiless zone a and a ball
// b with its body on the same object get exactly one message each.
void PhysicsManager::SendTriggerMessage(const MessageIdentifier& message, Collider* a, Collider* b)
{
    PhysicsBody* bodyOfB = b->GetAttachedRigidbody();
    GameObject* objectOfB = b->GetGameObjectPtr();
    GameObject* targetOfB = bodyOfB != nullptr ? BodyObject(bodyOfB) : objectOfB;
    SendCollider(a->GetGameObjectPtr(), message, b);
    SendCollider(targetOfB, message, a);
    if (bodyOfB != nullptr && targetOfB != objectOfB && b->GetIsTrigger())
        SendCollider(objectOfB, message, a);
    PhysicsBody* bodyOfA = a->GetAttachedRigidbody();
    if (bodyOfA != nullptr && BodyObject(bodyOfA) != a->GetGameObjectPtr())
        SendCollider(BodyObject(bodyOfA), message, b);
}

// Trigger records go out first, then stays, then contacts, all while immediate destruction is
// refused; joint breaks are delivered last, outside that scope.
void PhysicsManager::ProcessReports()
{
    {
        DisallowImmediateDestroyScope restriction;
        for (const TriggerRecord& record : m_TriggerRecords)
        {
            // Records whose colliders are null, or have no shape any more, are dropped, because
            // the key is built from the current shapes.
            if (record.trigger == nullptr || record.other == nullptr || record.trigger->GetShape() == nullptr || record.other->GetShape() == nullptr)
                continue;
            const TriggerKey key(record.trigger->GetShape(), record.other->GetShape());
            // Touch lost flags the pair in both maps and sends exit. Touch found stores a live
            // entry in one map, overwriting any flagged one, and sends enter. Any other status is
            // ignored.
            if (record.status == PhysicsWorld::kPairNotifyTouchLost)
            {
                FlagRemoved(m_StaySet, m_StayRemovals, key);
                FlagRemoved(m_UntrackedPairs, m_UntrackedRemovals, key);
                SendTriggerMessage(kOnTriggerExit, record.trigger, record.other);
            }
            else if (record.status == PhysicsWorld::kPairNotifyTouchFound)
            {
                TriggerMap& map = WantsTriggerStay(record.trigger, record.other) ? m_StaySet : m_UntrackedPairs;
                map[key] = TriggerEntry{false, record.trigger, record.other};
                SendTriggerMessage(kOnTriggerEnter, record.trigger, record.other);
            }
        }
        m_TriggerRecords.clear();

        for (TriggerMap::iterator entry = m_StaySet.begin(); entry != m_StaySet.end(); ++entry)
        {
            if (entry->second.removed)
                continue;
            Collider* trigger = entry->second.trigger;
            Collider* other = entry->second.other;
            // A pair stays live only while both colliders still own the shapes in its key; once a
            // collider's shape is recreated, the pair ends here without an exit message.
            if (trigger->GetShape() == entry->first.first && other->GetShape() == entry->first.second)
            {
                SendTriggerMessage(kOnTriggerStay, trigger, other);
            }
            else
            {
                entry->second.removed = true;
                m_StayRemovals.push_back(entry->first);
            }
        }

        for (Collision& record : m_ContactRecords)
        {
            // Event bits can combine, so one record may send enter, exit and stay, always in that
            // order.
            const MessageIdentifier* messages[3] = {nullptr, nullptr, nullptr};
            if (record.events & PhysicsWorld::kPairNotifyTouchFound)
                messages[0] = &kOnCollisionEnter;
            if (record.events & PhysicsWorld::kPairNotifyTouchLost)
                messages[1] = &kOnCollisionExit;
            if (record.events & PhysicsWorld::kPairNotifyTouchPersists)
                messages[2] = &kOnCollisionStay;
            for (const MessageIdentifier* message : messages)
            {
                if (message == nullptr)
                    continue;
                MessageData data;
                data.SetData(&record, GetNonObjectType(kCollisionClassID));
                // The same record goes to both sides, and receiverSide tells the handler which
                // side is reading: 0 for A, 1 for B. Each message goes to that side's body object
                // if it has a body, otherwise to its collider's object.
                record.receiverSide = 0;
                Send(record.bodyA != nullptr ? BodyObject(record.bodyA) : record.colliderA->GetGameObjectPtr(), *message, data);
                record.receiverSide = 1;
                Send(record.bodyB != nullptr ? BodyObject(record.bodyB) : record.colliderB->GetGameObjectPtr(), *message, data);
            }
        }
        m_ContactRecords.clear();
    }

    // Every force is read before any message runs a script that may move things.
    std::vector<float> forces(m_JointBreaks.size(), 0.0f);
    // forces[i] belongs to m_JointBreaks[i]; joints that are gone, detached or inactive keep 0.
    for (size_t i = 0; i < m_JointBreaks.size(); ++i)
    {
        Mirux::Joint* joint = dynamic_cast<Mirux::Joint*>(Object::IDToPointer(m_JointBreaks[i]));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive())
            forces[i] = joint->GetKitJointForce();
    }
    // The list is moved out and then cleared, since a moved-from vector has no guaranteed
    // contents; breaks queued while messages run land in the fresh list for the next call.
    const std::vector<int32_t> breaks = std::move(m_JointBreaks);
    m_JointBreaks.clear();
    for (size_t i = 0; i < breaks.size(); ++i)
    {
        Mirux::Joint* joint = dynamic_cast<Mirux::Joint*>(Object::IDToPointer(breaks[i]));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive())
        {
            // The restriction covers only the message, so the destruction below is not refused.
            DisallowImmediateDestroyScope restriction;
            MessageData data;
            data.SetData(forces[i], GetNonObjectType(kFloatClassID));
            joint->GetGameObject().SendMessageAny(kOnJointBreak, data);
        }
        // Looked up again by ID, because the message's script may have destroyed the joint; an
        // inactive joint is destroyed without any message.
        joint = dynamic_cast<Mirux::Joint*>(Object::IDToPointer(breaks[i]));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
            DestroyObjectImmediate(joint);
    }
}

// Keeps instance IDs rather than pointers, so ProcessReports can tell which joints were destroyed
// in between. A constraint is skipped if it has no world joint, no engine joint, or an object that
// is already gone.
void PhysicsManager::OnConstraintBreak(PhysicsWorld::ConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsWorld::Joint* kitJoint = static_cast<const PhysicsWorld::Joint*>(constraints[i].externalReference);
        const Mirux::Joint* joint = kitJoint != nullptr ? static_cast<const Mirux::Joint*>(kitJoint->userData) : nullptr;
        const int32_t instanceID = joint != nullptr ? joint->GetInstanceID() : 0;
        if (instanceID != 0 && Object::IDToPointer(instanceID) != nullptr)
            m_JointBreaks.push_back(instanceID);
    }
}

// Erases only entries that are still flagged, so a key re-added as live after being queued keeps
// its entry. A key queued twice does no harm, since the second find misses.
void PhysicsManager::PurgeRemovedTriggerPairs()
{
    for (const TriggerKey& key : m_StayRemovals)
    {
        TriggerMap::iterator entry = m_StaySet.find(key);
        if (entry != m_StaySet.end() && entry->second.removed)
            m_StaySet.erase(entry);
    }
    for (const TriggerKey& key : m_UntrackedRemovals)
    {
        TriggerMap::iterator entry = m_UntrackedPairs.find(key);
        if (entry != m_UntrackedPairs.end() && entry->second.removed)
            m_UntrackedPairs.erase(entry);
    }
    m_StayRemovals.clear();
    m_UntrackedRemovals.clear();
}

// Flags every pair that involves the collider in either map, including entries already flagged,
// and sends no exit message.
void PhysicsManager::RemoveTriggerPairsOfCollider(const Collider* collider)
{
    for (TriggerMap* map : {&m_StaySet, &m_UntrackedPairs})
    {
        std::vector<TriggerKey>& queue = map == &m_StaySet ? m_StayRemovals : m_UntrackedRemovals;
        for (TriggerMap::iterator entry = map->begin(); entry != map->end(); ++entry)
        {
            if (entry->second.trigger == collider || entry->second.other == collider)
            {
                entry->second.removed = true;
                queue.push_back(entry->first);
            }
        }
    }
}

// Matches pairs by attached body and skips flagged entries. Both colliders of each entry are
// dereferenced; ProcessReports stores entries only when both are non-null.
void PhysicsManager::RemoveTriggerPairsOfBody(const PhysicsBody* body)
{
    for (TriggerMap* map : {&m_StaySet, &m_UntrackedPairs})
    {
        std::vector<TriggerKey>& queue = map == &m_StaySet ? m_StayRemovals : m_UntrackedRemovals;
        for (TriggerMap::iterator entry = map->begin(); entry != map->end(); ++entry)
        {
            if (entry->second.removed)
                continue;
            if (entry->second.trigger->GetAttachedRigidbody() == body || entry->second.other->GetAttachedRigidbody() == body)
            {
                entry->second.removed = true;
                queue.push_back(entry->first);
            }
        }
    }
}

// Copies the collider's live untracked pairs into the stay set so they start getting stays; the
// untracked entry remains as well, so a later touch lost flags both.
void PhysicsManager::TrackTriggerPairsOfCollider(const Collider* collider)
{
    for (const TriggerMap::value_type& entry : m_UntrackedPairs)
    {
        if (!entry.second.removed && (entry.second.trigger == collider || entry.second.other == collider))
            m_StaySet[entry.first] = entry.second;
    }
}

// Does the same for every collider whose attached body is the given one.
void PhysicsManager::TrackTriggerPairsOfBody(const PhysicsBody* body)
{
    for (const TriggerMap::value_type& entry : m_UntrackedPairs)
    {
        if (!entry.second.removed && (entry.second.trigger->GetAttachedRigidbody() == body || entry.second.other->GetAttachedRigidbody() == body))
            m_StaySet[entry.first] = entry.second;
    }
}

// Drops all recorded and tracked state at once, without sending any message or going through the
// removal queues.
void PhysicsManager::ClearReports()
{
    m_TriggerRecords.clear();
    m_ContactRecords.clear();
    m_JointBreaks.clear();
    m_StaySet.clear();
    m_UntrackedPairs.clear();
    m_StayRemovals.clear();
    m_UntrackedRemovals.clear();
}
