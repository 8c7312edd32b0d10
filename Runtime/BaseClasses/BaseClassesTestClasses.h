// Made-up engine classes for the object model's tests, registered with the
// process registry (with the pseudo types, EditorExtension and NamedObject)
// before the first test, as the engine's class registration would.
#pragma once

#include <atomic>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/TestPersistentManager.h"

class BaseClassesTestThing : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestThing, EditorExtension)
public:
    BaseClassesTestThing(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void Reset() override { resetCount++; }
    void MainThreadCleanup() override { cleanupCount++; }

    static std::atomic<int> resetCount;
    static std::atomic<int> cleanupCount;
};

class BaseClassesTestSubThing : public BaseClassesTestThing
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestSubThing, BaseClassesTestThing)
public:
    BaseClassesTestSubThing(MemLabelIdentifier label, ObjectCreationMode mode) : BaseClassesTestThing(label, mode) {}
};

class BaseClassesTestAbstractThing : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestAbstractThing, EditorExtension)
public:
    BaseClassesTestAbstractThing(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

class BaseClassesTestConcreteThing : public BaseClassesTestAbstractThing
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestConcreteThing, BaseClassesTestAbstractThing)
public:
    BaseClassesTestConcreteThing(MemLabelIdentifier label, ObjectCreationMode mode) : BaseClassesTestAbstractThing(label, mode) {}
};

class BaseClassesTestAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestAsset, NamedObject)
public:
    BaseClassesTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// Registered under the name "TestManager", directly below Object.
class BaseClassesTestManager : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestManager, Object)
public:
    BaseClassesTestManager(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

// Never registered.
class BaseClassesTestUnregistered : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(BaseClassesTestUnregistered, EditorExtension)
public:
    BaseClassesTestUnregistered(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// A persistent manager that records what the object model asks of it and
// answers LoadObject with the object it was given.
class BaseClassesTestPersistentManager : public TestPersistentManager
{
public:
    Object* LoadObject(int32_t instanceID) override
    {
        loadRequests.push_back(instanceID);
        return loadAnswer;
    }
    Object* LoadObjectLocked(int32_t instanceID) override { return LoadObject(instanceID); }
    bool IsObjectAvailable(int32_t instanceID) override { return instanceID == availableID; }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t flag) override
    {
        unpersistRequests.push_back(instanceID);
        unpersistFlags.push_back(flag);
    }

    std::vector<int32_t> loadRequests;
    std::vector<int32_t> unpersistRequests;
    std::vector<int32_t> unpersistFlags;
    Object* loadAnswer = nullptr;
    int32_t availableID = 0;
};
