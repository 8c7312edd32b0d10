/*
 * Tests the foundation's single-instance and version rules and its error mask. With the fixture's
 * physics they also test material combining and lifetime, and the refusal of bad geometries, shape
 * flags and poses, counting the errors each refusal reports.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

namespace PhysicsWorldTesting
{
namespace
{
TEST(PhysicsWorldFoundation, OneAtATimeAndOnlyForItsVersion)
{
    MallocAllocator allocator;
    ErrorRecorder errors;
    // Wrong version: the first of two recorded errors.
    EXPECT_EQ(nullptr, Foundation::Create(0x03040000u, allocator, errors));
    Foundation* foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
    ASSERT_NE(nullptr, foundation);
    // A foundation already lives: the second recorded error.
    EXPECT_EQ(nullptr, Foundation::Create(kPhysicsWorldVersion, allocator, errors));
    EXPECT_EQ(2u, errors.codes.size());
    foundation->Release();
    EXPECT_EQ(nullptr, Foundation::Get());
}

TEST(PhysicsWorldFoundation, TheErrorLevelDropsMaskedCodes)
{
    MallocAllocator allocator;
    ErrorRecorder errors;
    Foundation* foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
    // Clears bits 2 and 128, so only the kErrorInvalidParameter report below reaches the recorder.
    foundation->SetErrorLevel(~(kErrorDebugWarning | kErrorPerfWarning));
    PHYSICS_WORLD_ERROR(kErrorDebugWarning, "dropped");
    PHYSICS_WORLD_ERROR(kErrorPerfWarning, "dropped");
    PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "kept %d", 4);
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ("kept 4", errors.messages[0]);
    foundation->Release();
}

TEST_F(PhysicsWorldTest, MaterialsCombineByTheLargerModeAndOutliveTheirShapes)
{
    Material* ice = physics->CreateMaterial(0.1f, 0.1f, 0.0f);
    Material* rubber = physics->CreateMaterial(1.0f, 0.9f, 0.8f);
    // Default modes combine 0.1 and 0.9 to their average, 0.5.
    EXPECT_NEAR(0.5f, Material::CombineFriction(*ice, *rubber), 1e-6f);
    // Per the test's name, the pair takes the larger mode, so Min set on one material gives
    // min(0.1, 0.9) = 0.1.
    rubber->SetFrictionCombineMode(kCombineMin);
    EXPECT_NEAR(0.1f, Material::CombineFriction(*ice, *rubber), 1e-6f);
    ice->SetRestitutionCombineMode(kCombineMax);
    // Max set on ice applies in the same way: max(0.0, 0.8) = 0.8.
    EXPECT_NEAR(0.8f, Material::CombineRestitution(*ice, *rubber), 1e-6f);

    Shape* shape = physics->CreateShape(SphereGeometry(1.0f), *ice);
    ice->Release();
    // The fixture's material, rubber, and ice held alive by the shape make three.
    EXPECT_EQ(3u, physics->GetNbMaterials());
    shape->Release();
    // Releasing the shape drops its reference, and ice goes.
    EXPECT_EQ(2u, physics->GetNbMaterials());
    Material* first = nullptr;
    EXPECT_EQ(1u, physics->GetMaterials(&first, 1, 0));
    // Only the fixture's material and rubber remain, and the fixture's comes first.
    EXPECT_EQ(material, first);
}

TEST_F(PhysicsWorldTest, InvalidGeometriesAndShapeFlagsAreRefused)
{
    // A zero half extent, a NaN radius, a negative half height and simulation together with
    // trigger make four errors.
    EXPECT_EQ(nullptr, physics->CreateShape(BoxGeometry(Vec3(1.0f, 0.0f, 1.0f)), *material));
    EXPECT_EQ(nullptr, physics->CreateShape(SphereGeometry(std::nanf("")), *material));
    EXPECT_EQ(nullptr, physics->CreateShape(CapsuleGeometry(0.5f, -1.0f), *material));
    EXPECT_EQ(nullptr, physics->CreateShape(SphereGeometry(1.0f), *material, true, kShapeSimulation | kShapeTrigger));
    Shape* shape = physics->CreateShape(CapsuleGeometry(0.5f, 1.0f), *material);
    ASSERT_NE(nullptr, shape);
    // Changing a capsule shape to a sphere is refused, giving the fifth error; the capsule keeps
    // its half height of 1.
    shape->SetGeometry(SphereGeometry(1.0f));
    CapsuleGeometry capsule;
    EXPECT_TRUE(shape->GetCapsuleGeometry(capsule));
    EXPECT_EQ(1.0f, capsule.halfHeight);
    EXPECT_EQ(5u, errors.codes.size());
}

TEST_F(PhysicsWorldTest, ActorsAtAnInvalidPoseAreRefusedNamingTheRequest)
{
    const Pose badPosition(Vec3(std::nanf(""), 0.0f, 0.0f));
    // This quaternion has squared length 4, not 1.
    const Pose badRotation(Vec3(0.0f, 0.0f, 0.0f), Quat(0.0f, 0.0f, 0.0f, 2.0f));
    for (const Pose& pose : { badPosition, badRotation })
    {
        errors.messages.clear();
        EXPECT_EQ(nullptr, physics->CreateRigidStatic(pose));
        EXPECT_EQ(nullptr, physics->CreateRigidDynamic(pose));
        // Each refusal names the call that was refused, in call order.
        EXPECT_EQ(std::vector<std::string>({ "Physics::createRigidStatic: invalid pose", "Physics::createRigidDynamic: invalid pose" }), errors.messages);
    }
}
}
}
