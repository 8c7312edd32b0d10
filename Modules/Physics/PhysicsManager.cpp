/*
 * Holds the project's physics settings and pushes them into the kit's one scene. Construction and
 * Reset fill in defaults, AwakeFromLoad re-applies gravity, bounce threshold and the default
 * material after a load, and the setters check a value before writing the field and then the
 * scene. Most kit-facing work checks GetPhysicsKit() first and does nothing while the kit is
 * stopped or has no scene. The layer collision matrix is read both by AreLayersIgnored and by the
 * static FilterShader, which the kit calls for each shape pair. Transfer serialises the settings
 * at version 3, clamping or checking read values and accepting a former field name and matrices of
 * other lengths.
 */
#include "Modules/Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

using namespace PhysicsWorld;

namespace
{
// Defaults shared by the constructor and Reset; Reset writes them back only while the kit runs.
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
const float kDefaultSleepThreshold = 0.005f;
const float kDefaultContactOffset = 0.01f;
const float kDefaultBounceThreshold = 2.0f;
const int32_t kDefaultSolverIterations = 6;
const int32_t kDefaultSolverVelocityIterations = 1;

// Filter data word 2.
enum : uint32_t
{
    // In FilterShader, bit k of one shape's word 2 must meet bit k+2 of the other shape's word 2,
    // and a result bit of 2 or 3 does not count.
    kFilterContinuousMask = 0x3FF3u,
    // If either shape has this bit, the pair is suppressed before any other check.
    kFilterCollisionOff = 1u << 4,
};

// Keeps stored iteration counts in 1..255: 0 and -5 become 1, 300 becomes 255, and 12 stays 12.
int32_t ClampSolverIterations(int32_t iterations)
{
    return std::min(255, std::max(1, iterations));
}
}

Type PhysicsManager::s_TypeRecord;

void PhysicsManager::RegisterClass(TypeRegistry& registry)
{
    // The kit starts with the class and stops with it.
    registry.RegisterType(MakeTypeDescriptor<PhysicsManager>("PhysicsManager", "", kClassID, kTypeNoFlags, &InitializePhysicsKit, nullptr, &CleanupPhysicsKit));
}

// Fills in the defaults and a matrix where every layer collides with every other. Only when the
// kit already runs does it apply the default material, become the scene's event callback and
// decide on interpolation. Interpolation is on unless a Rigidbody type is registered and marked
// stripped, and it is also on when there is no type registry.
PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Gravity(kDefaultGravity)
    , m_SleepThreshold(kDefaultSleepThreshold)
    , m_DefaultContactOffset(kDefaultContactOffset)
    , m_BounceThreshold(kDefaultBounceThreshold)
    , m_QueriesHitTriggers(true)
    , m_EnableAdaptiveForce(false)
    , m_DefaultMaterialCache(nullptr)
    , m_DefaultSolverIterations(kDefaultSolverIterations)
    , m_DefaultSolverVelocityIterations(kDefaultSolverVelocityIterations)
    , m_InterpolationHead(nullptr)
    , m_InterpolationEnabled(false)
    , m_EnablePCM(true)
    , m_QueriesHitBackfaces(false)
    , m_AutoSimulation(true)
    , m_LastSimulationTime(0.0)
    , m_LastSimulationStep(0.0f)
    , m_AutoSyncTransforms(true)
    , m_InSimulation(false)
{
    std::fill(m_DepthBuckets, m_DepthBuckets + kDepthBuckets, nullptr);
    std::fill(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount, 0xFFFFFFFFu);
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.running)
    {
        ApplyDefaultMaterial();
        if (kit.scene != nullptr)
            kit.scene->SetSimulationEventCallback(this);
        const Type* rigidbody = TypeRegistry::GetPtr() != nullptr ? TypeRegistry::Get().FindTypeByName("Rigidbody") : nullptr;
        m_InterpolationEnabled = rigidbody == nullptr || !rigidbody->isStripped;
    }
}

PhysicsManager::~PhysicsManager()
{
}

// While the kit is stopped, this keeps the constructor's values untouched. Otherwise every setting
// returns to its default, the default material reference is cleared and the kit's first material
// goes back to 0.6, 0.6, 0.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (!GetPhysicsKit().running)
        return;
    m_Gravity = kDefaultGravity;
    m_BounceThreshold = kDefaultBounceThreshold;
    std::fill(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount, 0xFFFFFFFFu);
    m_DefaultSolverIterations = kDefaultSolverIterations;
    m_DefaultSolverVelocityIterations = kDefaultSolverVelocityIterations;
    m_SleepThreshold = kDefaultSleepThreshold;
    m_DefaultContactOffset = kDefaultContactOffset;
    m_QueriesHitTriggers = true;
    m_QueriesHitBackfaces = false;
    m_EnableAdaptiveForce = false;
    m_EnablePCM = true;
    m_AutoSimulation = true;
    m_AutoSyncTransforms = true;
    m_InSimulation = false;
    m_LastSimulationTime = 0.0;
    m_LastSimulationStep = 0.0f;
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    ApplyDefaultMaterial();
}

// Pushes gravity and bounce threshold into the scene after a load, overriding any value set on the
// scene directly. The material step needs some manager in the context slot, so it is skipped
// before a manager is installed.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    PhysicsKitState& kit = GetPhysicsKit();
    if (!kit.running || kit.scene == nullptr)
        return;
    kit.scene->SetGravity(Vec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    kit.scene->SetBounceThresholdVelocity(m_BounceThreshold);
    if (GetManagerFromContext(ManagerContext::kPhysicsManager) != nullptr)
        ApplyDefaultMaterial();
}

void PhysicsManager::MainThreadCleanup()
{
    // Ends only because each removal moves m_InterpolationHead on; the bucket loop below likewise
    // relies on UnfileBody unlinking the bucket's head.
    while (m_InterpolationHead != nullptr)
        RemoveInterpolationNode(*m_InterpolationHead);
    for (PhysicsBody*& bucket : m_DepthBuckets)
    {
        while (bucket != nullptr)
            UnfileBody(*bucket);
    }
    m_ColliderMessages.clear();
    ClearReports();
    if (PhysicsWorld::Scene* scene = GetPhysicsKit().scene)
    {
        // Cleared only if the callback is still this manager, so a callback another manager set is
        // kept.
        if (scene->GetSimulationEventCallback() == this)
            scene->SetSimulationEventCallback(nullptr);
    }
    Super::MainThreadCleanup();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.physics == nullptr)
        return;
    // Refreshed before the material count check, so the cache follows the reference even when the
    // kit has no material to apply it to.
    m_DefaultMaterialCache = m_DefaultMaterial.Dereference();
    Material* first = nullptr;
    // Only the kit's first material (index 0) serves as the default; if there is none, nothing is
    // applied.
    if (kit.physics->GetMaterials(&first, 1, 0) != 1)
        return;
    if (m_DefaultMaterialCache != nullptr)
    {
        m_DefaultMaterialCache->ApplyToKitMaterial(first);
        return;
    }
    // With no default material, the fixed values are written, which the start-up test expects.
    first->SetDynamicFriction(0.6f);
    first->SetStaticFriction(0.6f);
    first->SetRestitution(0.0f);
}

void PhysicsManager::SetDefaultMaterial(PhysicMaterial* material)
{
    m_DefaultMaterial = material;
    ApplyDefaultMaterial();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // Exact component equality, so repeating a value makes no kit call even if the scene was
    // changed directly. A NaN component never compares equal and goes on to the finite check.
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    if (!(std::isfinite(gravity.x) && std::isfinite(gravity.y) && std::isfinite(gravity.z)))
    {
        // Bullet would spread the NaN through every body.
        ErrorString("Physics.gravity must be finite");
        return;
    }
    // Stored before the scene check, so a value set while there is no scene is kept for a later
    // AwakeFromLoad to push.
    m_Gravity = gravity;
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.scene == nullptr)
        return;
    kit.scene->SetGravity(Vec3(gravity.x, gravity.y, gravity.z));
    // Walks every depth bucket and wakes each body whose dynamic actor is in a scene and not
    // kinematic, so sleeping bodies feel the new gravity.
    for (PhysicsBody* bucket : m_DepthBuckets)
    {
        for (PhysicsBody* body = bucket; body != nullptr; body = body->m_DepthNext)
        {
            if (RigidDynamic* actor = body->GetActor())
            {
                if (actor->GetScene() != nullptr && !actor->IsKinematic())
                    actor->WakeUp();
            }
        }
    }
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    // Ignored while the kit is stopped, even for a valid value.
    if (!GetPhysicsKit().running)
        return;
    // Written so that NaN is refused too.
    if (!(offset > 0.0f) || !std::isfinite(offset))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

bool PhysicsManager::AreLayersIgnored(int layerA, int layerB) const
{
    // Reads row layerA, bit layerB, and a clear bit means the pair is ignored. Only row A is read,
    // so both orders give the same answer only while the matrix is symmetric. Example: word 2 =
    // 0x1 has bit 1 clear, so layers 2 and 1 are ignored.
    if (layerA >= 0 && layerA < kLayerCount && layerB >= 0 && layerB < kLayerCount)
        return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
    // Out-of-range layers are logged and count as colliding.
    ErrorString(FormatString("layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
    return false;
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    // Only a's side is compared; both sides are then written the same way.
    if (a.IsIgnoring(&b) == ignore)
        return;
    a.SetIgnoreCollision(&b, ignore);
    b.SetIgnoreCollision(&a, ignore);
}

// Checks in order: the collision-off bit on either shape, the layer pair from the low byte of word
// 0, then the colliders' own ignore lists. Any hit suppresses the pair and leaves pairFlags
// untouched.
uint32_t PhysicsManager::FilterShader(FilterObjectAttributes attributes0, FilterData data0, FilterObjectAttributes attributes1, FilterData data1,
    uint32_t& pairFlags, const void*, uint32_t)
{
    if (((data0.word2 | data1.word2) & kFilterCollisionOff) != 0)
        return kFilterSuppress;
    // Without a manager the layer check is skipped.
    if (const PhysicsManager* manager = GetPhysicsManager())
    {
        // The low byte can reach 255, so a layer above 31 is logged by AreLayersIgnored and the
        // pair collides.
        if (manager->AreLayersIgnored(int(data0.word0 & 0xFFu), int(data1.word0 & 0xFFu)))
            return kFilterSuppress;
    }
    const Collider* collider0 = Collider::FromFilterData(data0);
    const Collider* collider1 = Collider::FromFilterData(data1);
    if (collider0 != nullptr && collider1 != nullptr && collider0->IsIgnoring(collider1))
        return kFilterSuppress;
    const bool trigger = ((attributes0 | attributes1) & kFilterObjectTrigger) != 0;
    // Bits above the low byte of either word 0 are report flags passed on as they stand. The pair
    // gets 0x414 if either shape is a trigger, otherwise 0x401.
    pairFlags = ((data0.word0 | data1.word0) >> 8) | (trigger ? 0x414u : 0x401u);
    // Example: word 2 values 6 and 1 give 1 & (6 >> 2) = 1, which passes the mask and adds 0x801.
    // With 10 and 1, both terms are 0.
    if ((((data0.word2 & (data1.word2 >> 2)) | (data1.word2 & (data0.word2 >> 2))) & kFilterContinuousMask) != 0)
        pairFlags |= 0x801u;
    return kFilterDefault;
}

// The field order is the stored layout; reading and writing branch only where read values need
// checking.
template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    const bool running = GetPhysicsKit().running;
    TRANSFER(m_Gravity);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_BounceThreshold);
    // Read values go through checks. The sleep threshold and iteration counts are taken only while
    // the kit runs, with the iterations clamped to 1..255. A changed contact offset goes through
    // SetDefaultContactOffset, so 0 or NaN is refused with an error.
    if constexpr (TransferFunction::IsReading())
    {
        float sleepThreshold = m_SleepThreshold;
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        if (running)
            m_SleepThreshold = sleepThreshold;
        float contactOffset = m_DefaultContactOffset;
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        if (contactOffset != m_DefaultContactOffset)
            SetDefaultContactOffset(contactOffset);
        int32_t iterations = m_DefaultSolverIterations;
        transfer.Transfer(iterations, "m_DefaultSolverIterations");
        int32_t velocityIterations = m_DefaultSolverVelocityIterations;
        transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
        if (running)
        {
            m_DefaultSolverIterations = ClampSolverIterations(iterations);
            m_DefaultSolverVelocityIterations = ClampSolverIterations(velocityIterations);
        }
    }
    else
    {
        TRANSFER(m_SleepThreshold);
        TRANSFER(m_DefaultContactOffset);
        TRANSFER(m_DefaultSolverIterations);
        TRANSFER(m_DefaultSolverVelocityIterations);
    }
    TRANSFER(m_QueriesHitBackfaces);
    bool readOldName = false;
    // Type-tree data of version 1 or lower stores this flag as m_RaycastsHitTriggers.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
            readOldName = true;
        }
    }
    if (!readOldName)
        TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_EnableAdaptiveForce);
    TRANSFER(m_EnablePCM);
    transfer.Align();
    // Goes through a temporary array so the stored length can differ from 32.
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        matrix.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount);
    transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        bool readMatrix = true;
        // A type tree without this field leaves the current matrix in place.
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
            readMatrix = transfer.DidReadLastField();
        if (readMatrix)
        {
            // Stored matrices of another length: at most 32 words, the
            // missing ones colliding with everything.
            const size_t count = std::min<size_t>(matrix.size(), kLayerCount);
            // Example: 3 stored words set words 0-2 from the data and words 3-31 to all ones; 40
            // stored words give only their first 32.
            std::copy(matrix.begin(), matrix.begin() + count, m_LayerCollisionMatrix);
            std::fill(m_LayerCollisionMatrix + count, m_LayerCollisionMatrix + kLayerCount, 0xFFFFFFFFu);
        }
    }
    transfer.Align();
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_AutoSyncTransforms);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

PhysicsManager* GetPhysicsManager()
{
    // Null when the slot is empty or holds an object of another class.
    Object* manager = GetManagerFromContext(ManagerContext::kPhysicsManager);
    return manager != nullptr && manager->Is<PhysicsManager>() ? static_cast<PhysicsManager*>(manager) : nullptr;
}
