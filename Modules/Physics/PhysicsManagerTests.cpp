/*
 * Tests the manager and the kit glue against a started kit. The fixture starts the kit, installs a
 * reset manager in the context slot and awakes it. On tear-down it withdraws the manager before
 * destroying the objects it made and stopping the kit. The Stored* classes write older or damaged
 * layouts, each with its own field names, defaults and version, and ReadStoredThroughTypeTree
 * reads these into the current classes to check clamping, validation and former names. The other
 * tests drive the error stream, the job dispatcher, the filter shader, gravity, scene replacement
 * after an unload and the kit's stop through kit state they can observe.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsTestMesh.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

// The physics settings as older or damaged data stores them.
class StoredPhysicsSettings : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(StoredPhysicsSettings, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    StoredPhysicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Drives both SetVersion and the name of the triggers flag: version 1 writes
    // m_RaycastsHitTriggers, the name the manager reads for versions up to 1.
    int version = 3;
    Vector3f gravity{0.0f, -9.81f, 0.0f};
    // These are the fields the tests change; the rest are locals written with default values.
    float contactOffset = 0.01f;
    int32_t iterations = 6;
    int32_t velocityIterations = 1;
    bool queriesHitTriggers = true;
    // 32 all-ones words by default; tests assign other lengths to reach the manager's length
    // handling.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
};

// A material as data of the former field name stores it.
class StoredPhysicMaterial : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(StoredPhysicMaterial, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    StoredPhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // Written under the field name bouncyness; the material test expects it to arrive in
    // PhysicMaterial::bounciness.
    float bouncyness = 0.75f;
};

Type StoredPhysicMaterial::s_TypeRecord;

void StoredPhysicMaterial::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<StoredPhysicMaterial>("StoredPhysicMaterial", "", 1900102, kTypeNoFlags));
}

template<class TransferFunction>
void StoredPhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Written as locals; the material test expects dynamicFriction 0.2 and frictionCombine 3 after
    // the read.
    float dynamicFriction = 0.2f, staticFriction = 0.3f;
    int32_t frictionCombine = 3, bounceCombine = 1;
    TRANSFER(dynamicFriction);
    TRANSFER(staticFriction);
    TRANSFER(bouncyness);
    TRANSFER(frictionCombine);
    TRANSFER(bounceCombine);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(StoredPhysicMaterial)

// A box collider and a body as their version-1 data stores them.
class StoredBoxColliderV1 : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(StoredBoxColliderV1, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    StoredBoxColliderV1(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    // Read back as a box size of twice these values: 1, 2, 4.
    Vector3f extents{0.5f, 1.0f, 2.0f};
};

class StoredRigidbodyV1 : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(StoredRigidbodyV1, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    StoredRigidbodyV1(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    // Read back as constraints 112 when true and 0 when false.
    bool freezeRotation = true;
};

Type StoredBoxColliderV1::s_TypeRecord;
Type StoredRigidbodyV1::s_TypeRecord;

void StoredBoxColliderV1::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<StoredBoxColliderV1>("StoredBoxColliderV1", "", 1900106, kTypeNoFlags));
}

void StoredRigidbodyV1::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<StoredRigidbodyV1>("StoredRigidbodyV1", "", 1900107, kTypeNoFlags));
}

template<class TransferFunction>
void StoredBoxColliderV1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    PPtr<PhysicMaterial> material;
    bool trigger = false, enabled = true;
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(trigger, "m_IsTrigger");
    transfer.Transfer(enabled, "m_Enabled");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(extents, "m_Extents");
    Vector3f center(0.0f, 0.0f, 0.0f);
    transfer.Transfer(center, "m_Center");
}

template<class TransferFunction>
void StoredRigidbodyV1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // The mass of 2 is checked after the read.
    float mass = 2.0f, drag = 0.0f, angularDrag = 0.05f;
    bool gravity = true, kinematic = false;
    uint8_t interpolate = 0;
    int32_t detection = 0;
    transfer.Transfer(mass, "m_Mass");
    transfer.Transfer(drag, "m_Drag");
    transfer.Transfer(angularDrag, "m_AngularDrag");
    transfer.Transfer(gravity, "m_UseGravity");
    transfer.Transfer(kinematic, "m_IsKinematic");
    transfer.Transfer(interpolate, "m_Interpolate");
    transfer.Align();
    transfer.Transfer(freezeRotation, "m_FreezeRotation");
    transfer.Align();
    transfer.Transfer(detection, "m_CollisionDetection");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(StoredBoxColliderV1)
MIRUX_IMPLEMENT_OBJECT_SERIALIZE(StoredRigidbodyV1)

Type StoredPhysicsSettings::s_TypeRecord;
// PhysicsTestBody's type record and registration sit here alongside the stored classes.
Type PhysicsTestBody::s_TypeRecord;

void StoredPhysicsSettings::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<StoredPhysicsSettings>("StoredPhysicsSettings", "", 1900100, kTypeNoFlags));
}

void PhysicsTestBody::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PhysicsTestBody>("PhysicsTestBody", "", 1900101, kTypeNoFlags));
}

template<class TransferFunction>
void StoredPhysicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Uses the version field rather than a constant, so one object can write either version 1 or
    // version 3 data.
    transfer.SetVersion(version);
    transfer.Transfer(gravity, "m_Gravity");
    PPtr<PhysicMaterial> material;
    transfer.Transfer(material, "m_DefaultMaterial");
    float bounce = 2.0f, sleep = 0.005f;
    transfer.Transfer(bounce, "m_BounceThreshold");
    transfer.Transfer(sleep, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    bool backfaces = false, adaptive = false, pcm = true;
    transfer.Transfer(backfaces, "m_QueriesHitBackfaces");
    transfer.Transfer(queriesHitTriggers, version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    transfer.Transfer(adaptive, "m_EnableAdaptiveForce");
    transfer.Transfer(pcm, "m_EnablePCM");
    transfer.Align();
    transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    transfer.Align();
    bool autoSimulation = true, autoSync = true;
    transfer.Transfer(autoSimulation, "m_AutoSimulation");
    transfer.Transfer(autoSync, "m_AutoSyncTransforms");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(StoredPhysicsSettings)

namespace
{
::testing::Environment* const s_PhysicsClasses = ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, NamedObject,
    Mirux::Component, GameObject, Transform, GameManager, GlobalGameManager, PhysicsManager, PhysicMaterial, Collider, Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, StoredPhysicsSettings,
    StoredPhysicMaterial, PhysicsTestBody, PhysicsTestLog, PhysicsTestReceiver, PhysicsTestEnterReceiver, StoredBoxColliderV1, StoredRigidbodyV1,
    MeshCollider, PhysicsTestMesh>);
}

// The kit starts first so the constructor sees it running and makes the manager the scene's
// callback. The context slot is set before AwakeFromLoad because its material step only runs when
// a manager is in that slot.
void PhysicsManagerTest::SetUp()
{
    InitializePhysicsKit();
    manager = NewObject<PhysicsManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void PhysicsManagerTest::TearDown()
{
    // The manager first: it lets go of the bodies filed with it.
    SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    // Ids are looked up again so that objects already destroyed are skipped.
    for (int32_t id : objects)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
    }
    CleanupPhysicsKit();
}

// Builds an active game object with a transform and a test body. It gives the body a dynamic actor
// at the same position with a 0.5 sphere on the kit's first material, and points the actor's user
// data back at the body. It then adds the actor to the scene, files the body by transform depth
// and registers its transform interest.
PhysicsTestBody& PhysicsManagerTest::MakeBody(const Vector3f& position)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    // Recorded so that TearDown destroys the hierarchy.
    objects.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    PhysicsTestBody* body = static_cast<PhysicsTestBody*>(AddComponentUnchecked(*gameObject, TypeOf<PhysicsTestBody>()));
    gameObject->Activate();
    transform->SetPosition(position);
    PhysicsKitState& kit = GetPhysicsKit();
    body->actor = kit.physics->CreateRigidDynamic(Pose(Vec3(position.x, position.y, position.z)));
    body->actor->userData = static_cast<PhysicsBody*>(body);
    Material* material = nullptr;
    kit.physics->GetMaterials(&material, 1, 0);
    body->actor->AttachShape(*kit.physics->CreateShape(SphereGeometry(0.5f), *material));
    kit.scene->AddActor(*body->actor);
    manager->FileBodyByDepth(*body, transform->GetDepth());
    manager->SetBodyTransformInterest(*transform, true);
    return *body;
}

// Adds a static box actor at y = -0.5 on the kit's first material; the returned pointer lets a
// test remove and release it.
RigidStatic* PhysicsManagerTest::AddGround()
{
    PhysicsKitState& kit = GetPhysicsKit();
    RigidStatic* ground = kit.physics->CreateRigidStatic(Pose(Vec3(0.0f, -0.5f, 0.0f)));
    Material* material = nullptr;
    kit.physics->GetMaterials(&material, 1, 0);
    ground->AttachShape(*kit.physics->CreateShape(BoxGeometry(Vec3(10.0f, 0.5f, 10.0f)), *material));
    kit.scene->AddActor(*ground);
    return ground;
}

namespace
{
// Checks what a started kit provides: scene flags, the manager as callback, the three player-loop
// slots, four registered transform systems, the default first material and interpolation turned
// on.
TEST_F(PhysicsManagerTest, TheKitStartsWithItsSceneStepsAndDefaultMaterial)
{
    PhysicsKitState& kit = GetPhysicsKit();
    EXPECT_TRUE(kit.running);
    ASSERT_NE(nullptr, kit.scene);
    EXPECT_EQ(kSceneEnableCcd | kSceneEnablePcm, kit.scene->GetFlags());
    EXPECT_EQ(manager, kit.scene->GetSimulationEventCallback());
    EXPECT_NE(nullptr, GetPlayerLoopSlot(kPlayerLoopStepPhysics));
    EXPECT_NE(nullptr, GetPlayerLoopSlot(kPlayerLoopInterpolateBodies));
    EXPECT_NE(nullptr, GetPlayerLoopSlot(kPlayerLoopRestoreInterpolatedBodies));
    for (int32_t system : kit.transformSystems)
        EXPECT_GE(system, 0);
    Material* first = nullptr;
    ASSERT_EQ(1u, kit.physics->GetMaterials(&first, 1, 0));
    EXPECT_EQ(0.6f, first->GetStaticFriction());
    EXPECT_EQ(0.6f, first->GetDynamicFriction());
    EXPECT_EQ(0.0f, first->GetRestitution());
    EXPECT_TRUE(manager->IsInterpolationEnabled());
}

TEST_F(PhysicsManagerTest, TheModuleIsPublishedAndWithdrawnThroughItsCallbacks)
{
    ModuleCallbacks& process = GetModuleCallbacks();
    // Counting before and after shows that RegisterPhysicsModule adds exactly one create callback.
    const uint32_t before = process.createCallbacks.GetCount();
    RegisterPhysicsModule();
    ASSERT_EQ(before + 1, process.createCallbacks.GetCount());
    IPhysics* const previous = GetIPhysics();
    // Cleared so that only the invoked callbacks can publish an IPhysics; the previous one is
    // restored at the end for the other tests.
    SetIPhysics(nullptr);
    process.createCallbacks.Invoke();
    ASSERT_NE(nullptr, GetIPhysics());
    manager->SetGravity(Vector3f(0.0f, -1.0f, 0.0f));
    // The scene is changed behind the manager's back so that AwakePhysicsManager visibly pushes -1
    // over -5.
    GetPhysicsKit().scene->SetGravity(Vec3(0.0f, -5.0f, 0.0f));
    GetIPhysics()->AwakePhysicsManager();
    EXPECT_EQ(-1.0f, GetPhysicsKit().scene->GetGravity().y);
    process.destroyCallbacks.Invoke();
    EXPECT_EQ(nullptr, GetIPhysics());
    SetIPhysics(previous);
}

TEST(PhysicsKitGlue, ErrorStreamDropsWarningsLogsInfoTwiceAndCutsLongMessages)
{
    LogCapture capture;
    ErrorStream stream;
    // Debug and performance warnings produce no entry.
    stream.ReportError(kErrorDebugWarning, "dropped", "kit.cpp", 1);
    stream.ReportError(kErrorPerfWarning, "dropped", "kit.cpp", 2);
    EXPECT_TRUE(capture.Entries().empty());
    stream.ReportError(kErrorDebugInfo, "info", "kit.cpp", 3);
    stream.ReportError(kErrorInvalidParameter, "bad", "kit.cpp", 4);
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    // The two messages give three entries: the info message first as a plain log, and the
    // invalid-parameter message last as an error carrying the kit's file and line.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("[Physics.PhysX] info", entries[0].message);
    EXPECT_EQ(kLogTypeLog, entries[0].type);
    EXPECT_EQ(kLogTypeError, entries[1].type);
    EXPECT_EQ("[Physics.PhysX] bad", entries[2].message);
    EXPECT_EQ(kLogTypeError, entries[2].type);
    EXPECT_EQ("kit.cpp", entries[2].file);
    EXPECT_EQ(4, entries[2].line);

    capture.Clear();
    // A 10300-character message is logged once, cut to 10239 characters.
    stream.ReportError(kErrorInvalidOperation, std::string(10300, 'x').c_str(), "kit.cpp", 5);
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ(10239u, capture.Entries()[0].message.size());
}

TEST(PhysicsKitGlue, TheDispatcherRunsTasksAsJobsAndCountsTheCaller)
{
    struct Task : LightCpuTask
    {
        void Run() override { ++runs; }
        const char* GetName() const override { return "Task"; }
        std::atomic<int> runs{0};
    } task;
    PhysxJobDispatcher dispatcher;
    TaskManager manager(&dispatcher);
    task.SetTaskManager(manager);
    // After this call the task must reach the dispatcher. The loop runs queued jobs on this
    // thread, or yields, until the task has run, so it also ends when there are no worker threads.
    task.RemoveReference();
    JobQueue* queue = GetJobQueue();
    while (task.runs.load() == 0)
    {
        if (queue == nullptr || !queue->ExecuteOneJob())
            std::this_thread::yield();
    }
    EXPECT_EQ(1, task.runs.load());
    // The caller is counted: queue workers plus one, or just one without a job queue.
    EXPECT_EQ(queue != nullptr ? uint32_t(queue->GetWorkerCount() + 1) : 1u, dispatcher.GetWorkerCount());
}

TEST_F(PhysicsManagerTest, LayerNumbersOutsideTheMatrixAreLoggedAndCollide)
{
    LogCapture capture;
    // Layer 32 is outside 0-31, so it is logged once and treated as colliding.
    EXPECT_FALSE(manager->AreLayersIgnored(3, 32));
    EXPECT_EQ(std::vector<std::string>{"layer numbers must be between 0 and 31"}, Messages(capture));
    EXPECT_FALSE(manager->AreLayersIgnored(0, 31));

    uint32_t flags = 0;
    // Word 0 = 200 gives layer 200 through the low-byte mask, so the shader logs the second entry
    // and keeps the pair.
    EXPECT_EQ(uint32_t(kFilterDefault), PhysicsManager::FilterShader(0, FilterData(200, 0, 0, 0), 0, FilterData(0, 0, 0, 0), flags, nullptr, 0));
    EXPECT_EQ(2u, capture.Entries().size());
}

struct FilterCase
{
    const char* name;
    FilterObjectAttributes attributes0;
    FilterData data0;
    FilterObjectAttributes attributes1;
    FilterData data1;
    uint32_t result;
    uint32_t pairFlags;
};

TEST_F(PhysicsManagerTest, TheFilterShaderGivesThePairFlags)
{
    // Report flags travel above the low byte of word 0, which holds the layer; the shader shifts
    // them back down.
    const uint32_t reports = (kPairNotifyTouchFound | kPairNotifyContactPoints) << 8;
    // Trace of the continuous cases: word 2 values 6 and 1 give 1 & (6 >> 2) = 1, which adds
    // 0x801. With 10 and 1, 1 & (10 >> 2) = 0 and 10 & (1 >> 2) = 0, so nothing is added.
    // Attributes 1 and 0 stand for non-trigger shapes.
    const FilterCase cases[] = {
        {"two non-triggers", 0, FilterData(0, 0, 1, 0), 1, FilterData(0, 0, 2, 0), kFilterDefault, 0x401},
        {"a trigger and a non-trigger", kFilterObjectTrigger, FilterData(0, 0, 1, 0), 1, FilterData(0, 0, 2, 0), kFilterDefault, 0x414},
        {"report flags of either shape", 1, FilterData(reports, 0, 2, 0), 0, FilterData(0, 0, 1, 0), kFilterDefault,
            0x401 | kPairNotifyTouchFound | kPairNotifyContactPoints},
        // Continuous against static actors (bit 2) meets a static actor (bit 0).
        {"continuous against statics", 1, FilterData(0, 0, 2 | 4, 0), 0, FilterData(0, 0, 1, 0), kFilterDefault, 0x401 | 0x801},
        {"continuous against dynamics meets a static", 1, FilterData(0, 0, 2 | 8, 0), 0, FilterData(0, 0, 1, 0), kFilterDefault, 0x401},
        {"collision detection off", 1, FilterData(0, 0, 2 | 16, 0), 0, FilterData(0, 0, 1, 0), kFilterSuppress, 0},
    };
    for (const FilterCase& c : cases)
    {
        uint32_t flags = 0;
        EXPECT_EQ(c.result, PhysicsManager::FilterShader(c.attributes0, c.data0, c.attributes1, c.data1, flags, nullptr, 0)) << c.name;
        // Suppressed pairs leave flags untouched, so only kept pairs have their flags compared.
        if (c.result == kFilterDefault)
        {
            EXPECT_EQ(c.pairFlags, flags) << c.name;
        }
    }
}

TEST_F(PhysicsManagerTest, StoredSettingsAreClampedCheckedAndReadFromTheirFormerNames)
{
    StoredPhysicsSettings* stored = NewObject<StoredPhysicsSettings>();
    struct IterationCase
    {
        int32_t stored;
        int32_t read;
    };
    // Each count goes through ClampSolverIterations: anything below 1 becomes 1 and anything above
    // 255 becomes 255.
    for (const IterationCase c : {IterationCase{0, 1}, IterationCase{300, 255}, IterationCase{-5, 1}, IterationCase{12, 12}})
    {
        stored->iterations = c.stored;
        stored->velocityIterations = c.stored;
        ReadStoredThroughTypeTree(*stored, *manager);
        EXPECT_EQ(c.read, manager->GetDefaultSolverIterations()) << c.stored;
        EXPECT_EQ(c.read, manager->GetDefaultSolverVelocityIterations()) << c.stored;
    }

    LogCapture capture;
    // Zero reaches SetDefaultContactOffset because it differs from 0.01; the old value stays and
    // one error is logged.
    stored->contactOffset = 0.0f;
    ReadStoredThroughTypeTree(*stored, *manager);
    EXPECT_EQ(0.01f, manager->GetDefaultContactOffset());
    EXPECT_EQ(std::vector<std::string>{"The default contact offset must be greater than zero"}, Messages(capture));
    // NaN fails the greater-than test and is refused as well.
    manager->SetDefaultContactOffset(std::nanf(""));
    EXPECT_EQ(0.01f, manager->GetDefaultContactOffset());

    stored->contactOffset = 0.01f;
    // Version 1 writes the former field name, which the manager's read still maps onto the
    // triggers flag.
    stored->version = 1;
    stored->queriesHitTriggers = false;
    ReadStoredThroughTypeTree(*stored, *manager);
    EXPECT_FALSE(manager->GetQueriesHitTriggers());
    DestroySingleObject(stored);
}

TEST_F(PhysicsManagerTest, VersionOneBoxesAndBodiesAreReadIntoTheCurrentFields)
{
    StoredBoxColliderV1* storedBox = NewObject<StoredBoxColliderV1>();
    BoxCollider* box = NewObject<BoxCollider>();
    box->Reset();
    // Stored extents of 0.5, 1, 2 must come back as a size of 1, 2, 4.
    ReadStoredThroughTypeTree(*storedBox, *box);
    EXPECT_EQ(1.0f, box->GetSize().x);
    EXPECT_EQ(2.0f, box->GetSize().y);
    EXPECT_EQ(4.0f, box->GetSize().z);

    for (bool freeze : {true, false})
    {
        StoredRigidbodyV1* storedBody = NewObject<StoredRigidbodyV1>();
        storedBody->freezeRotation = freeze;
        Rigidbody* body = NewObject<Rigidbody>();
        body->Reset();
        ReadStoredThroughTypeTree(*storedBody, *body);
        // freezeRotation must land in the constraints, and the stored mass of 2 must be kept.
        EXPECT_EQ(freeze ? 112u : 0u, body->GetConstraints()) << freeze;
        EXPECT_EQ(2.0f, body->GetMass());
        DestroySingleObject(body);
        DestroySingleObject(storedBody);
    }
    DestroySingleObject(box);
    DestroySingleObject(storedBox);
}

TEST_F(PhysicsManagerTest, AStoredMatrixOfAnotherLengthReadsAtMost32Words)
{
    StoredPhysicsSettings* stored = NewObject<StoredPhysicsSettings>();
    // With 40 words only the first 32 are read, so word 31 takes the stored 0xF.
    stored->matrix.assign(40, 0x0000000Fu);
    ReadStoredThroughTypeTree(*stored, *manager);
    EXPECT_EQ(0x0000000Fu, manager->GetLayerCollisionMask(31));
    // Missing words collide with everything.
    stored->matrix.assign(3, 0x1u);
    // With 3 words of 0x1, words 0-2 take 0x1 and words 3-31 become all ones. Layers 2 and 1 are
    // ignored because bit 1 of 0x1 is clear, while layer 5 keeps every bit.
    ReadStoredThroughTypeTree(*stored, *manager);
    EXPECT_EQ(0x1u, manager->GetLayerCollisionMask(2));
    EXPECT_EQ(0xFFFFFFFFu, manager->GetLayerCollisionMask(3));
    EXPECT_TRUE(manager->AreLayersIgnored(2, 1));
    EXPECT_FALSE(manager->AreLayersIgnored(5, 1));

    // The stream form round-trips the current settings.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // Written and read through the stream form rather than a type tree; word 30 being all ones
    // shows that the filled words are stored too.
    WriteObjectToMemory(*manager, bytes, 0);
    PhysicsManager* copy = NewObject<PhysicsManager>();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_EQ(0x1u, copy->GetLayerCollisionMask(2));
    EXPECT_EQ(0xFFFFFFFFu, copy->GetLayerCollisionMask(30));
    DestroySingleObject(copy);
    DestroySingleObject(stored);
}

TEST_F(PhysicsManagerTest, GravityIsRefusedWhenNotFiniteAndTheSameValueMakesNoKitCall)
{
    PhysicsWorld::Scene& scene = *GetPhysicsKit().scene;
    manager->SetGravity(Vector3f(0.0f, -20.0f, 0.0f));
    EXPECT_EQ(-20.0f, scene.GetGravity().y);
    // Behind the manager's back: the same value again must not reach the kit.
    scene.SetGravity(Vec3(0.0f, -3.0f, 0.0f));
    // This equals the stored value, so SetGravity returns early and -3 stays in the scene.
    manager->SetGravity(Vector3f(0.0f, -20.0f, 0.0f));
    EXPECT_EQ(-3.0f, scene.GetGravity().y);

    LogCapture capture;
    // NaN is refused with one logged entry, and -20 is kept.
    manager->SetGravity(Vector3f(0.0f, std::nanf(""), 0.0f));
    EXPECT_EQ(-20.0f, manager->GetGravity().y);
    EXPECT_EQ(1u, capture.Entries().size());
}

TEST_F(PhysicsManagerTest, AnEmptySceneIsReplacedAfterAnUnloadAndOneWithActorsKept)
{
    PhysicsKitState& kit = GetPhysicsKit();
    manager->SetGravity(Vector3f(0.0f, -20.0f, 0.0f));
    PhysicsWorld::Scene* before = kit.scene;
    RigidStatic* ground = AddGround();
    // A scene holding the ground actor is kept, so the pointer stays the same.
    GlobalCallbacks::Get().afterUnusedAssetsUnloaded.Invoke();
    EXPECT_EQ(before, kit.scene);

    kit.scene->RemoveActor(*ground);
    // Once the ground is removed and released, the scene is empty and the next unload callback
    // replaces it.
    ground->Release();
    GlobalCallbacks::Get().afterUnusedAssetsUnloaded.Invoke();
    ASSERT_NE(nullptr, kit.scene);
    // The settings are applied to the new scene.
    EXPECT_EQ(-20.0f, kit.scene->GetGravity().y);
    EXPECT_EQ(manager, kit.scene->GetSimulationEventCallback());
    for (int32_t system : kit.transformSystems)
        EXPECT_GE(system, 0);
}

TEST_F(PhysicsManagerTest, TheKitStopsWithItsClass)
{
    // Stops the kit inside the test while the manager stays alive.
    CleanupPhysicsKit();
    PhysicsKitState& kit = GetPhysicsKit();
    EXPECT_FALSE(kit.running);
    EXPECT_EQ(nullptr, kit.physics);
    EXPECT_EQ(nullptr, kit.scene);
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopStepPhysics));
    // Without the kit the setters that need it do nothing.
    manager->SetDefaultContactOffset(0.5f);
    EXPECT_EQ(0.01f, manager->GetDefaultContactOffset());
    // Must return without a kit.
    manager->Simulate(0.02f);
    // Restarted so that TearDown's CleanupPhysicsKit stops a running kit, as in every other test.
    InitializePhysicsKit();
}

TEST(PhysicMaterialClass, TheFormerBouncinessNameIsRead)
{
    // The class hooks register the former name (and start the kit).
    TypeRegistry::Get().InitializeAllClasses();
    StoredPhysicMaterial* stored = NewObject<StoredPhysicMaterial>();
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->Reset();
    // The stored bounciness of 0.75, dynamic friction of 0.2 and friction combine of 3 must reach
    // the material.
    ReadStoredThroughTypeTree(*stored, *material);
    EXPECT_EQ(0.75f, material->bounciness);
    EXPECT_EQ(0.2f, material->dynamicFriction);
    EXPECT_EQ(3, material->frictionCombine);
    DestroySingleObject(material);
    DestroySingleObject(stored);
    // Runs the clean-up hooks, which stop the kit again.
    TypeRegistry::Get().CleanupAllClasses();
}
}
