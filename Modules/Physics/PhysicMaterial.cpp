/*
 * Holds a physics material's frictions, bounciness and combine modes, and mirrors them into one
 * kit material. AwakeFromLoad creates that kit material on its first call, then ApplyToKitMaterial
 * copies all five values into it. When the physics manager's default material is this one, the
 * same values also go to the kit's first material. The kit material pointer is the only state
 * shared with the kit; MainThreadCleanup or ReleaseKitMaterial drops it, and a later AwakeFromLoad
 * builds it again. Transfer serializes the five fields, and a registered rename lets old
 * "bouncyness" data load into bounciness.
 */
#include "Modules/Physics/PhysicMaterial.h"

#include <algorithm>

#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsWorld/Material.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Limits bounciness to [0, 1] for the kit: 1.5 becomes 1.0, -0.5 becomes 0.0, and 0.3 passes
// unchanged.
float ClampBounciness(float value)
{
    // NaN reaches the kit as 0, like a negative value.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

PhysicsWorld::CombineMode ToCombineMode(int32_t mode)
{
    // Only 0 to 3 map straight onto kit modes; any other stored value, such as 7 or -1, falls back
    // to averaging.
    return mode >= 0 && mode <= 3 ? PhysicsWorld::CombineMode(mode) : PhysicsWorld::kCombineAverage;
}

void InitializePhysicMaterialClass()
{
    // Data saved under the old field name loads into bounciness.
    RegisterRenamedField("PhysicMaterial", "bouncyness", "bounciness");
}
}

Type PhysicMaterial::s_TypeRecord;

void PhysicMaterial::RegisterClass(TypeRegistry& registry)
{
    // The initialiser callback registers the field rename when the type itself is registered.
    registry.RegisterType(MakeTypeDescriptor<PhysicMaterial>("PhysicMaterial", "", kClassID, kTypeNoFlags, &InitializePhysicMaterialClass));
}

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , dynamicFriction(0.6f)
    , staticFriction(0.6f)
    , bounciness(0.0f)
    , frictionCombine(0)
    , bounceCombine(0)
    , m_KitMaterial(nullptr)
{
}

PhysicMaterial::~PhysicMaterial()
{
}

void PhysicMaterial::Reset()
{
    // Restores the constructor's defaults; the kit material keeps its old values until the next
    // AwakeFromLoad applies these.
    Super::Reset();
    frictionCombine = 0;
    bounceCombine = 0;
    dynamicFriction = 0.6f;
    staticFriction = 0.6f;
    bounciness = 0.0f;
}

void PhysicMaterial::MainThreadCleanup()
{
    // The kit material is released before the base clean-up runs.
    ReleaseKitMaterial();
    Super::MainThreadCleanup();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial != nullptr)
    {
        m_KitMaterial->Release();
        m_KitMaterial = nullptr;
    }
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    PhysicsWorld::Physics* physics = GetPhysicsKit().physics;
    if (physics == nullptr)
        return;
    if (m_KitMaterial == nullptr)
    {
        // Created only once, with frictions clamped to [0, 1], so a stored friction of 1.4 starts
        // at 1.0; ApplyToKitMaterial right after writes the stored frictions as they are.
        m_KitMaterial = physics->CreateMaterial(std::min(std::max(staticFriction, 0.0f), 1.0f), std::min(std::max(dynamicFriction, 0.0f), 1.0f),
            ClampBounciness(bounciness));
        if (m_KitMaterial == nullptr)
            ErrorStringObject("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.", GetInstanceID());
    }
    // Runs on every awake, so changed fields reach an existing kit material; after a failed
    // creation it does nothing.
    ApplyToKitMaterial();
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetDefaultMaterial() == this)
    {
        PhysicsWorld::Material* first = nullptr;
        // Reads only index 0 of the kit's materials, and applies the values only when exactly one
        // came back.
        if (physics->GetMaterials(&first, 1, 0) == 1)
            ApplyToKitMaterial(first);
    }
}

void PhysicMaterial::ApplyToKitMaterial(PhysicsWorld::Material* target) const
{
    PhysicsWorld::Material* material = target != nullptr ? target : m_KitMaterial;
    if (material == nullptr)
        return;
    material->SetDynamicFriction(dynamicFriction);
    material->SetStaticFriction(staticFriction);
    material->SetRestitution(ClampBounciness(bounciness));
    material->SetFrictionCombineMode(ToCombineMode(frictionCombine));
    material->SetRestitutionCombineMode(ToCombineMode(bounceCombine));
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The field order below is the serialized layout for version 1.
    transfer.SetVersion(1);
    TRANSFER(dynamicFriction);
    TRANSFER(staticFriction);
    TRANSFER(bounciness);
    TRANSFER(frictionCombine);
    TRANSFER(bounceCombine);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)
