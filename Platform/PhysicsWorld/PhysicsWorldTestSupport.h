// A foundation, physics object and scene for the world's tests, with an
// error recorder, an inline dispatcher, a 32-layer matrix filter and an
// event recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/PhysicsWorld/PhysicsWorld.h"

namespace PhysicsWorldTesting
{
using namespace PhysicsWorld;

class MallocAllocator : public AllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 becomes 32 and 16 stays 16.
    void* Allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Deallocate(void* pointer) override { std::free(pointer); }
};

class ErrorRecorder : public ErrorCallback
{
public:
    // Codes and messages are kept in call order, in two parallel vectors, for the tests to
    // inspect.
    void ReportError(ErrorCode code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<ErrorCode> codes;
    std::vector<std::string> messages;
};

class InlineDispatcher : public CpuDispatcher
{
public:
    // Each task runs at once on the calling thread and is then released. The counter lets tests
    // see how many tasks were submitted.
    void SubmitTask(BaseTask& task) override
    {
        ++submitted;
        task.Run();
        task.Release();
    }
    uint32_t GetWorkerCount() const override { return 0; }
    int submitted = 0;
};

// Layers in the low byte of word 0, report flags above it, like the engine.
inline uint32_t* TestLayerMatrix()
{
    // One row per layer, with one bit per other layer. The array is static and shared by every
    // test, so SetUp resets it to all ones.
    static uint32_t matrix[32];
    return matrix;
}

inline uint32_t TestFilterShader(FilterObjectAttributes attributes0, FilterData data0, FilterObjectAttributes attributes1, FilterData data1,
    uint32_t& pairFlags, const void*, uint32_t)
{
    // Only the row of the first object's layer is consulted, so the matrix need not be symmetric.
    // Layer indices are masked to 0–31; for example, layer 33 reads row 1.
    const uint32_t layer0 = data0.word0 & 0xFF, layer1 = data1.word0 & 0xFF;
    if ((TestLayerMatrix()[layer0 & 31] & (1u << (layer1 & 31))) == 0)
        return kFilterSuppress;
    const bool trigger = ((attributes0 | attributes1) & kFilterObjectTrigger) != 0;
    // The report flags come from the bits above the layer byte of either word0, OR'd with a fixed
    // base set that differs for trigger pairs.
    pairFlags = ((data0.word0 | data1.word0) >> 8) | (trigger ? 0x414u : 0x401u);
    return kFilterDefault;
}

struct ContactEvent
{
    Shape* shapes[2];
    uint16_t events;
    uint16_t flags;
    uint16_t headerFlags;
    std::vector<ContactPoint> points;
};

class EventRecorder : public SimulationEventCallback
{
public:
    void OnContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) override
    {
        // Produces one record per pair, each carrying its own copy of the pair's points and the
        // header flags.
        for (uint32_t i = 0; i < count; ++i)
            contacts.push_back({{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, header.flags,
                std::vector<ContactPoint>(pairs[i].points, pairs[i].points + pairs[i].pointCount)});
    }
    void OnTrigger(TriggerPair* pairs, uint32_t count) override { triggers.insert(triggers.end(), pairs, pairs + count); }

    // Counts the records that have any bit of the event set, not the number of bits set.
    int Count(uint16_t event) const
    {
        int n = 0;
        for (const ContactEvent& contact : contacts)
            n += (contact.events & event) != 0;
        return n;
    }
    std::vector<ContactEvent> contacts;
    std::vector<TriggerPair> triggers;
};

// The touch flags are shifted by 8 so they sit above the layer byte of word0, matching the filter
// shader's right shift by 8.
const uint32_t kReportTouches = (kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost) << 8;

class PhysicsWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The matrix is reset before anything else, because a previous test may have changed it.
        for (int i = 0; i < 32; ++i)
            TestLayerMatrix()[i] = 0xFFFFFFFFu;
        foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
        ASSERT_NE(nullptr, foundation);
        physics = Physics::Create(kPhysicsWorldVersion, *foundation, TolerancesScale());
        ASSERT_NE(nullptr, physics);
        material = physics->CreateMaterial(0.6f, 0.6f, 0.0f);
        SceneDesc desc;
        desc.gravity = Vec3(0.0f, -9.81f, 0.0f);
        desc.filterShader = &TestFilterShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        // CCD is enabled in every test scene. The shared material has a friction of 0.6 and a
        // restitution of 0.
        desc.flags = kSceneEnableCcd;
        scene = physics->CreateScene(desc);
        ASSERT_NE(nullptr, scene);
    }

    void TearDown() override
    {
        // Physics is released before the foundation it allocates from, freeing everything the test
        // left behind.
        physics->Release();
        foundation->Release();
    }

    // A static box whose top face is at y = 0.
    RigidStatic* AddGround(uint32_t word0 = 0)
    {
        RigidStatic* ground = physics->CreateRigidStatic(Pose(Vec3(0.0f, -0.5f, 0.0f)));
        Shape* shape = physics->CreateShape(BoxGeometry(Vec3(10.0f, 0.5f, 10.0f)), *material);
        shape->SetSimulationFilterData(FilterData(word0, 0, 0, 0));
        ground->AttachShape(*shape);
        scene->AddActor(*ground);
        return ground;
    }

    RigidDynamic* AddBody(const Geometry& geometry, const Vec3& position, uint32_t word0 = 0)
    {
        RigidDynamic* body = physics->CreateRigidDynamic(Pose(position));
        Shape* shape = physics->CreateShape(geometry, *material);
        shape->SetSimulationFilterData(FilterData(word0, 0, 0, 0));
        body->AttachShape(*shape);
        scene->AddActor(*body);
        return body;
    }

    void Step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
        {
            // An ASSERT failure here only returns from Step; the calling test keeps running unless
            // it checks for the failure itself.
            ASSERT_TRUE(scene->Simulate(dt));
            scene->FetchResults(true);
        }
    }

    static Shape* FirstShape(RigidActor& actor)
    {
        // Null when the actor has no shapes.
        Shape* shape = nullptr;
        actor.GetShapes(&shape, 1);
        return shape;
    }

    MallocAllocator allocator;
    ErrorRecorder errors;
    InlineDispatcher dispatcher;
    EventRecorder events;
    Foundation* foundation = nullptr;
    Physics* physics = nullptr;
    Material* material = nullptr;
    Scene* scene = nullptr;
};
}
