/*
 * Checks that PhysicMaterial values reach the physics kit: clamping and combine modes on a
 * material's own kit material, and the default material's values flowing into the kit's first
 * material, including across a scene rebuild.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include "Modules/Physics/PhysicMaterial.h"

using namespace PhysicsWorld;

namespace
{
Material* FirstKitMaterial()
{
    // Index 0 of the kit's material list is the material that shapes without one of their own use.
    Material* first = nullptr;
    GetPhysicsKit().physics->GetMaterials(&first, 1, 0);
    return first;
}

TEST_F(PhysicsManagerTest, AMaterialReachesTheKitWithItsBouncinessClamped)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->Reset();
    material->bounciness = 1.5f;
    material->frictionCombine = 1;
    material->bounceCombine = 3;
    // Bounciness 1.5 should reach the kit as 1.0 while the stored field keeps 1.5; combine modes 1
    // and 3 map to minimum and maximum.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Material* kit = material->GetKitMaterial();
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(1.0f, kit->GetRestitution());
    EXPECT_EQ(1.5f, material->bounciness);
    EXPECT_EQ(kCombineMin, kit->GetFrictionCombineMode());
    EXPECT_EQ(kCombineMax, kit->GetRestitutionCombineMode());
    material->bounciness = -0.5f;
    // A second awake reuses the same kit material and pushes -0.5 as 0.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(kit, material->GetKitMaterial());
    EXPECT_EQ(0.0f, kit->GetRestitution());
    // Not the default material: the kit's first material keeps its values.
    EXPECT_EQ(0.6f, FirstKitMaterial()->GetDynamicFriction());
    DestroySingleObject(material);
}

TEST_F(PhysicsManagerTest, TheDefaultMaterialFeedsTheKitsFirstMaterial)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->Reset();
    material->dynamicFriction = 0.25f;
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Becoming the default makes the manager push 0.25 into the first material.
    manager->SetDefaultMaterial(material);
    EXPECT_EQ(material, manager->GetDefaultMaterial());
    EXPECT_EQ(0.25f, FirstKitMaterial()->GetDynamicFriction());
    material->dynamicFriction = 0.5f;
    // Awaking the default again updates both its own kit material and the first material.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(0.5f, FirstKitMaterial()->GetDynamicFriction());
    EXPECT_EQ(0.5f, material->GetKitMaterial()->GetDynamicFriction());

    // Materials live on across a replaced scene, with kit materials made anew.
    RecreatePhysicsSceneIfEmpty();
    ASSERT_NE(nullptr, material->GetKitMaterial());
    EXPECT_EQ(0.5f, material->GetKitMaterial()->GetDynamicFriction());
    EXPECT_EQ(0.5f, FirstKitMaterial()->GetDynamicFriction());

    manager->SetDefaultMaterial(nullptr);
    // With no default left, the test expects the first material back at 0.6.
    EXPECT_EQ(0.6f, FirstKitMaterial()->GetDynamicFriction());
    DestroySingleObject(material);
}
}
