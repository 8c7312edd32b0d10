// Test helpers of the transform room: the classes registered before the
// first test, a component that records the transform messages, a fake scene
// service, a scene of game objects with transforms that cleans up after
// itself, and the storage consistency checker.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

// Writes "<game object name>:<message>[:<flags>]" into TransformTestLog()
// and runs its hook when deactivated.
class TransformTestListener : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(TransformTestListener, Mirux::Component)
public:
    TransformTestListener(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    void Deactivate(DeactivateOperation) override
    {
        if (onDeactivate)
            onDeactivate();
    }

    std::function<void()> onDeactivate;
};

std::vector<std::string>& TransformTestLog();

// A scene stands in as a plain record; the transform code only passes its address on.
struct TransformTestSceneRecord
{
    std::vector<Transform*> roots;
    int32_t handle = 0;
};

class TransformTestScenes : public TransformSceneInterface
{
public:
    void AddRootObject(Scene& scene, Transform& root) override;
    void RemoveRootObject(Scene& scene, Transform& root) override;
    Scene* GetActiveScene() override { return active; }
    Scene* GetIntegratingScene() override { return nullptr; }
    int32_t GetSceneHandle(const Scene& scene) override;

    static Scene* AsScene(TransformTestSceneRecord& record) { return reinterpret_cast<Scene*>(&record); }
    static TransformTestSceneRecord& AsRecord(Scene& scene) { return reinterpret_cast<TransformTestSceneRecord&>(scene); }

    Scene* active = nullptr;
};

// Owns the game objects a test makes; destroys what is left of them.
class TransformTestScene
{
public:
    TransformTestScene();
    ~TransformTestScene();

    // An active game object with a transform (and a listener when asked).
    Transform& Make(const char* name, bool listen = false);
    // A transform of its own game object whose storage is not built, as
    // loading leaves it before AwakeFromLoad.
    Transform& MakeUnbuilt(const char* name);
    void Destroy(Transform& transform);

private:
    std::vector<int32_t> m_Objects;
};

// Every invariant of the storage of the tree rooted at root: the chain from
// slot 0 is the pre-order of the child lists, deep counts, parent slots,
// owners and accesses, and the free chain holds exactly the other slots.
// Returns an empty string when consistent, else what is wrong.
std::string CheckTransformHierarchyConsistency(const Transform& root);
