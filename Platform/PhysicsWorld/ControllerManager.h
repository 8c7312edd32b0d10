// The character controllers of one scene: makes them, knows their actors
// (which every controller's sweeps ignore) and releases them all with
// itself. Release it before its scene.
//
// Threading: one thread at a time.
//
//   ControllerManager* manager = CreateControllerManager(*scene);
//   CapsuleController* walker = manager->CreateController(desc);
//   manager->Release();
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class btCollisionObject;

namespace PhysicsWorld
{
class CapsuleController;
class Scene;
struct CapsuleControllerDesc;

class ControllerManager
{
public:
    // Null with an error for an invalid description or without a physics object.
    CapsuleController* CreateController(const CapsuleControllerDesc& desc);
    uint32_t GetNbControllers() const { return uint32_t(m_Controllers.size()); }
    CapsuleController* GetController(uint32_t index) const { return index < m_Controllers.size() ? m_Controllers[index] : nullptr; }
    Scene& GetScene() const { return m_Scene; }
    // Releases every controller, then the manager.
    void Release();

    // Whether a Bullet object is some controller's actor.
    bool IsControllerObject(const btCollisionObject* object) const { return m_Objects.count(object) != 0; }

private:
    friend class CapsuleController;
    friend ControllerManager* CreateControllerManager(Scene& scene);

    explicit ControllerManager(Scene& scene) : m_Scene(scene) {}
    ~ControllerManager() {}
    void Forget(CapsuleController& controller);

    Scene& m_Scene;
    std::vector<CapsuleController*> m_Controllers;
    std::unordered_set<const btCollisionObject*> m_Objects;
};

ControllerManager* CreateControllerManager(Scene& scene);
}
