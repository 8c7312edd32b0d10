// Test classes of the game object, component and message tests: a minimal
// transform tree standing behind GameObjectTransformInterface (the real
// transforms live in a higher room), components that record what happens to
// them, message receivers and a script-like component. They are registered
// with the process registry before the first test; the process's message
// handler is resolved on first use by a fixture (GameObjectTestEnsureMessages).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ScriptMessageReceiver.h"

// A parent link, a child list, a scene handle on roots and one number that
// stands for the local position, rotation and scale.
class GameObjectTestTransform : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObjectTestTransform, Mirux::Component)
public:
    GameObjectTestTransform(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    ~GameObjectTestTransform() override;

    // Relinks and lets the game object re-evaluate its activation.
    void SetParent(GameObjectTestTransform* parent);
    void RemoveChild(GameObjectTestTransform* child);

    GameObjectTestTransform* parent = nullptr;
    std::vector<GameObjectTestTransform*> children;
    float localValues = 0.0f;
    int32_t scene = -1;
};

class GameObjectTestRectTransform : public GameObjectTestTransform
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObjectTestRectTransform, GameObjectTestTransform)
public:
    GameObjectTestRectTransform(MemLabelIdentifier label, ObjectCreationMode mode) : GameObjectTestTransform(label, mode) {}
};

class GameObjectTestTransforms : public GameObjectTransformInterface
{
public:
    const Type* GetTransformType() const override;
    const Type* GetRectTransformType() const override;
    Mirux::Component* GetParent(const Mirux::Component& transform) const override;
    int GetChildCount(const Mirux::Component& transform) const override;
    Mirux::Component* GetChild(const Mirux::Component& transform, int index) const override;
    int32_t GetSceneHandle(const Mirux::Component& transform) const override;
    void ReplaceTransformHierarchy(Mirux::Component& oldTransform, Mirux::Component& newTransform) override;
    void MoveTransformHierarchy(Mirux::Component& from, Mirux::Component& into, bool copyLocalValues) override;
    void DetachForDestroy(Mirux::Component& transform) override;
};

// Writes "<label>:<event>" lines into GameObjectTestLog() and runs the hooks.
class GameObjectTestRecorder : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObjectTestRecorder, Mirux::Component)
public:
    GameObjectTestRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void WillDestroyComponent() override;
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesDidChange(uint32_t mask) override { toldMasks.push_back(mask); }

    std::string label = "?";
    uint32_t supportedMessages = 0;
    std::vector<uint32_t> toldMasks;
    std::function<void(GameObjectTestRecorder&)> onAwake;
    std::function<void(GameObjectTestRecorder&)> onDeactivate;
    std::function<void(GameObjectTestRecorder&)> onWillDestroy;
};

// Handles "GameObjectTestPing", "OnLayersChanged" and "OnDidRemoveComponent"
// (registered with the process's handler); the subclass registers nothing.
class GameObjectTestReceiver : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObjectTestReceiver, Mirux::Component)
public:
    GameObjectTestReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    std::string label = "?";
    int layersChanged = 0;
    std::vector<Mirux::Component*> removed;
    std::function<void(GameObjectTestReceiver&)> onPing;
};

class GameObjectTestSubReceiver : public GameObjectTestReceiver
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObjectTestSubReceiver, GameObjectTestReceiver)
public:
    GameObjectTestSubReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : GameObjectTestReceiver(label, mode) {}
};

// A script component: the methods it "implements" are names in `methods`.
class GameObjectTestScript : public Mirux::Component, public ScriptMessageReceiver
{
    MIRUX_DECLARE_OBJECT_CLASS(GameObjectTestScript, Mirux::Component)
public:
    GameObjectTestScript(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    uint32_t GetSupportedMessages() override { return ComputeScriptSupportedMessages(MessageHandler::Get(), *this); }

    bool HasScriptMethod(const MessageIdentifier& message) const override { return methods.count(message.GetName()) != 0; }
    void CallScriptMethod(const MessageIdentifier& message, MessageData&) override { calls.push_back(message.GetName()); }

    bool enabled = true;
    std::set<std::string> methods;
    std::vector<std::string> calls;
};

// Classes for handler inheritance in a handler of the test's own; they
// register nothing with the process's handler.
class MessageTestBase : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(MessageTestBase, Mirux::Component)
public:
    MessageTestBase(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
};

class MessageTestDerived : public MessageTestBase
{
    MIRUX_DECLARE_OBJECT_CLASS(MessageTestDerived, MessageTestBase)
public:
    MessageTestDerived(MemLabelIdentifier label, ObjectCreationMode mode) : MessageTestBase(label, mode) {}
};

class MessageTestMostDerived : public MessageTestDerived
{
    MIRUX_DECLARE_OBJECT_CLASS(MessageTestMostDerived, MessageTestDerived)
public:
    MessageTestMostDerived(MemLabelIdentifier label, ObjectCreationMode mode) : MessageTestDerived(label, mode) {}
};

// Messages of the process's list, for the tests.
extern MessageIdentifier kGameObjectTestPing;
extern MessageIdentifier kGameObjectTestScriptCall;
extern MessageIdentifier kGameObjectTestScriptWhileEnabled;
extern MessageIdentifier kGameObjectTestNotForScripts;
extern MessageIdentifier kGameObjectTestScriptMasked;

std::vector<std::string>& GameObjectTestLog();
// Indexes the process's messages, registers the receivers' handlers and
// resolves, once.
void GameObjectTestEnsureMessages();

// Owns the objects a test makes and destroys what is left of them.
class GameObjectTestScene
{
public:
    GameObjectTestScene();
    ~GameObjectTestScene();

    // Reset, named, with a transform at index 0 (inactive).
    GameObject& MakeGameObject(const char* name);
    // Without any component.
    GameObject& MakeBareGameObject(const char* name);
    template<class T>
    T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponentToTestObject(gameObject, TypeOf<T>()));
    }
    template<class T>
    T& MakeDetached()
    {
        return *static_cast<T*>(Track(NewObject<T>()));
    }
    GameObjectTestRecorder& AddRecorder(GameObject& gameObject, const char* label);
    static GameObjectTestTransform& TransformOf(GameObject& gameObject);
    // Child's transform under parent's.
    static void Parent(GameObject& child, GameObject& parent);
    // Destroyed with the scene when still alive.
    Object* Track(Object* object);

private:
    Mirux::Component* AddComponentToTestObject(GameObject& gameObject, const Type* type);

    std::vector<int32_t> m_Objects;
};
