/*
 * Exercises the object model declared in BaseObject.h through its public entry points. A global
 * gtest environment registers the test classes and initializes the type registry once before any
 * test runs, so TypeOf, the factories behind NewObject and Produce, and the cached type indices
 * are ready. Each test makes its own objects, checks identifiers, flag-word bits, map
 * registration, events or persistence calls, and destroys what it made so the shared identifier
 * map is left as it found it. Tests that need a fresh identifier counter run in death-test child
 * processes. While a BaseClassesTestPersistentManager is alive, the persistent-manager calls go to
 * it; the other tests expect no manager to be installed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/BaseClassesTestClasses.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Testing/LogCapture.h"

// Every class declared with MIRUX_DECLARE_OBJECT_CLASS needs its private static type record
// defined in exactly one .cpp; these are the definitions for the test classes.
Type BaseClassesTestThing::s_TypeRecord;
Type BaseClassesTestSubThing::s_TypeRecord;
Type BaseClassesTestAbstractThing::s_TypeRecord;
Type BaseClassesTestConcreteThing::s_TypeRecord;
Type BaseClassesTestAsset::s_TypeRecord;
Type BaseClassesTestManager::s_TypeRecord;
Type BaseClassesTestUnregistered::s_TypeRecord;
// The tests read these counters to see how many objects were reset when Produce refused them and
// how many ran MainThreadCleanup on destruction.
std::atomic<int> BaseClassesTestThing::resetCount(0);
std::atomic<int> BaseClassesTestThing::cleanupCount(0);

void BaseClassesTestThing::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestThing>("BaseClassesTestThing", "", 90001, kTypeNoFlags));
}
void BaseClassesTestSubThing::RegisterClass(TypeRegistry& registry)
{
    // Sealed, so nothing may derive from it; the tests also use it as a target that a plain
    // BaseClassesTestThing falls outside of.
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestSubThing>("BaseClassesTestSubThing", "", 90002, kTypeIsSealed));
}
void BaseClassesTestAbstractThing::RegisterClass(TypeRegistry& registry)
{
    // Registered abstract: NewObject of it gives null, but it still works as Produce's target for
    // a concrete subclass and as a type to search for.
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestAbstractThing>("BaseClassesTestAbstractThing", "", 90003, kTypeIsAbstract));
}
void BaseClassesTestConcreteThing::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestConcreteThing>("BaseClassesTestConcreteThing", "", 90004, kTypeNoFlags));
}
void BaseClassesTestAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestAsset>("BaseClassesTestAsset", "", 90005, kTypeNoFlags));
}
void BaseClassesTestManager::RegisterClass(TypeRegistry& registry)
{
    // Registered under "TestManager" rather than its class name.
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestManager>("TestManager", "", 90006, kTypeNoFlags));
}
// Defined but never called by the environment, so this class has no registered factory and
// NewObject of it gives null.
void BaseClassesTestUnregistered::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BaseClassesTestUnregistered>("BaseClassesTestUnregistered", "", 90007, kTypeNoFlags));
}

namespace
{
class BaseClassesTestEnvironment : public ::testing::Environment
{
public:
    // Registers the non-object types and the base classes before the test classes.
    // InitializeAllTypes comes after every registration and before any test reads a runtime type
    // index or produces an object.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        EditorExtension::RegisterClass(registry);
        NamedObject::RegisterClass(registry);
        BaseClassesTestThing::RegisterClass(registry);
        BaseClassesTestSubThing::RegisterClass(registry);
        BaseClassesTestAbstractThing::RegisterClass(registry);
        BaseClassesTestConcreteThing::RegisterClass(registry);
        BaseClassesTestAsset::RegisterClass(registry);
        BaseClassesTestManager::RegisterClass(registry);
        registry.InitializeAllTypes();
    }
};

::testing::Environment* const s_BaseClassesEnvironment = ::testing::AddGlobalTestEnvironment(new BaseClassesTestEnvironment);

// Counts only objects entered in the identifier map (the type or any subclass), so an object
// produced with kCreateDeferred and not yet registered is not counted.
size_t CountLiveObjects(const Type* type)
{
    dynamic_array<Object*> objects;
    Object::FindObjectsOfType(type, objects);
    return objects.size();
}

// Reads the four bytes at offset 8 the way script code does; memcpy avoids an unaligned or
// type-punned read through the object pointer.
int32_t IdentifierAtByteEight(const Object* object)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + 8, sizeof(value));
    return value;
}
}

// Pins the sizes of Object, EditorExtension and NamedObject and the registry's recorded sizes, so
// a field added to the base shows up here before the byte-8 contract that scripts rely on can
// drift.
TEST(BaseObject, LayoutPutsTheIdentifierAtByteEight)
{
    EXPECT_EQ(8, GetInstanceIDOffset());
    EXPECT_EQ(48u, sizeof(Object));
    EXPECT_EQ(48u, sizeof(EditorExtension));
    EXPECT_EQ(56u, sizeof(NamedObject));
    EXPECT_EQ(48, TypeOf<Object>()->GetSize());
    EXPECT_EQ(56, TypeOf<NamedObject>()->GetSize());

    BaseClassesTestThing* thing = NewObject<BaseClassesTestThing>();
    BaseClassesTestAsset* asset = NewObject<BaseClassesTestAsset>();
    ASSERT_NE(nullptr, thing);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(thing->GetInstanceID(), IdentifierAtByteEight(thing));
    EXPECT_EQ(asset->GetInstanceID(), IdentifierAtByteEight(asset));
    DestroySingleObject(thing);
    DestroySingleObject(asset);
}

// The child exits with 0 only when the first two draws are -12 and then -14, the counter stepping
// down by two.
TEST(BaseObject, FirstRuntimeIdentifiersAreMinusTwelveAndMinusFourteen)
{
    // A death-test child re-runs this test in a fresh process: nothing has
    // drawn an identifier there yet.
    EXPECT_EXIT(
        {
            BaseClassesTestThing* first = NewObject<BaseClassesTestThing>();
            BaseClassesTestThing* second = NewObject<BaseClassesTestThing>();
            const bool fresh = first->GetInstanceID() == -12 && second->GetInstanceID() == -14;
            std::exit(fresh ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The counter is process-wide and other tests have drawn from it, so only the relative step is
// checked: each draw is exactly two below the one before, never above -12, and even.
TEST(BaseObject, RuntimeIdentifiersAreNegativeEvenAndStepByTwo)
{
    int32_t previous = Object::NextRuntimeInstanceID();
    for (int i = 0; i < 1000; ++i)
    {
        const int32_t id = Object::NextRuntimeInstanceID();
        ASSERT_EQ(previous - 2, id);
        ASSERT_LE(id, -12);
        ASSERT_EQ(0, id % 2);
        previous = id;
    }
}

#if !defined(MIRUX_SANITIZE)
// The child draws every identifier the range holds, e.g. (-12 - INT32_MIN) / 2 + 1 = 2147483636 /
// 2 + 1 = 1073741819 draws, the last being INT32_MIN; the next must be -12 again. Running in a
// child leaves the parent's counter untouched.
TEST(BaseObject, RuntimeIdentifiersWrapInsideTheNegativeRange)
{
    // After every negative even identifier down to INT32_MIN has been drawn
    // the counter starts again at -12 instead of reaching 0 or positive ones.
    EXPECT_EXIT(
        {
            const int64_t available = (int64_t(-12) - INT32_MIN) / 2 + 1;
            int32_t last = 0;
            for (int64_t i = 0; i < available; ++i)
                last = Object::NextRuntimeInstanceID();
            const int32_t wrapped = Object::NextRuntimeInstanceID();
            std::exit(last == INT32_MIN && wrapped == -12 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// The flag word packs the label in bits 0-10, hide flags in 13-19, the persistent bit at 20 and
// the type index in 21-31; the checks after each setter show that writing one field leaves the
// others intact.
TEST(BaseObject, FlagWordHoldsLabelTypeIndexHideFlagsAndPersistentBit)
{
    BaseClassesTestThing* thing = NewObject<BaseClassesTestThing>(kMemTexture);
    ASSERT_NE(nullptr, thing);
    EXPECT_EQ(kMemTexture, thing->GetMemoryLabel());
    EXPECT_EQ(TypeOf<BaseClassesTestThing>()->GetRuntimeTypeIndex(), thing->GetRuntimeTypeIndex());
    EXPECT_EQ(0u, thing->GetHideFlags());
    EXPECT_FALSE(thing->IsPersistent());

    // 0x1FF has nine bits set; SetHideFlags keeps the low seven, giving 0x7F.
    thing->SetHideFlags(0x1FF);
    EXPECT_EQ(0x7Fu, thing->GetHideFlags());
    thing->SetIsPersistent(true);
    EXPECT_TRUE(thing->IsPersistent());
    EXPECT_EQ(kMemTexture, thing->GetMemoryLabel());
    EXPECT_EQ(TypeOf<BaseClassesTestThing>()->GetRuntimeTypeIndex(), thing->GetRuntimeTypeIndex());
    EXPECT_EQ(0x7Fu, thing->GetHideFlags());
    // Cleared again so that destruction takes the non-persistent path.
    thing->SetIsPersistent(false);
    DestroySingleObject(thing);

    // Before an identifier is assigned the type bits are all ones.
    Object* bare = ProduceObjectOfClass<BaseClassesTestThing>(kMemBaseObject, kCreateLocked);
    // ProduceObjectOfClass only allocates and constructs, so nothing has cached the type index
    // (all eleven bits ones, 2047) or assigned an identifier. Such an object was never in the map
    // and must be freed with DeleteObjectWithoutUnregistering.
    EXPECT_EQ(uint32_t(Object::kUnassignedTypeIndex), bare->GetRuntimeTypeIndex());
    EXPECT_EQ(0, bare->GetInstanceID());
    DeleteObjectWithoutUnregistering(bare);
}

namespace
{
// alignas(64) makes alignof greater than 16, so ProduceObjectOfClass passes 64 to the allocator
// instead of its default 16.
class alignas(64) BaseClassesTestAlignedThing : public BaseClassesTestThing
{
public:
    BaseClassesTestAlignedThing(MemLabelIdentifier label, ObjectCreationMode mode) : BaseClassesTestThing(label, mode) {}
    char hot[8] = {};
};
}

TEST(BaseObject, FactoryKeepsTheAlignmentOfAnOverAlignedClass)
{
    std::vector<Object*> objects;
    for (int i = 0; i < 8; ++i)
    {
        // Each of the eight objects is checked on its own, and none is registered, so they are
        // freed without unregistering.
        objects.push_back(ProduceObjectOfClass<BaseClassesTestAlignedThing>(kMemBaseObject, kCreateLocked));
        ASSERT_NE(nullptr, objects.back());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(objects.back()) % 64);
    }
    for (Object* object : objects)
        DeleteObjectWithoutUnregistering(object);
}

TEST(BaseObject, ProduceRegistersAsTheModeSays)
{
    const Type* thingType = TypeOf<BaseClassesTestThing>();

    // kCreateLocked with a non-zero identifier: the object keeps 5000 and is found in the map at
    // once.
    Object* locked = Object::Produce(thingType, thingType, 5000, kMemBaseObject, kCreateLocked);
    ASSERT_NE(nullptr, locked);
    EXPECT_EQ(5000, locked->GetInstanceID());
    EXPECT_EQ(locked, Object::IDToPointer(5000));

    // kCreateDeferred with an identifier sets the identifier and the cached type index but leaves
    // the map alone until RegisterInstanceIDLocked, as the persistent manager does for objects
    // from the loading thread.
    Object* deferred = Object::Produce(thingType, thingType, 5002, kMemBaseObject, kCreateDeferred);
    ASSERT_NE(nullptr, deferred);
    EXPECT_EQ(5002, deferred->GetInstanceID());
    EXPECT_EQ(thingType->GetRuntimeTypeIndex(), deferred->GetRuntimeTypeIndex());
    EXPECT_EQ(nullptr, Object::IDToPointer(5002));
    Object::RegisterInstanceIDLocked(deferred);
    EXPECT_EQ(deferred, Object::IDToPointer(5002));

    // kCreateCallerHoldsLock needs the caller to hold the object-creation lock around Produce;
    // with zero it still draws a negative runtime identifier and registers it.
    LockObjectCreation();
    Object* held = Object::Produce(thingType, thingType, 0, kMemBaseObject, kCreateCallerHoldsLock);
    UnlockObjectCreation();
    ASSERT_NE(nullptr, held);
    EXPECT_LT(held->GetInstanceID(), 0);
    EXPECT_EQ(held, Object::IDToPointer(held->GetInstanceID()));

    // Deferred without an identifier is registered like the default.
    Object* deferredRuntime = Object::Produce(thingType, thingType, 0, kMemBaseObject, kCreateDeferred);
    EXPECT_EQ(deferredRuntime, Object::IDToPointer(deferredRuntime->GetInstanceID()));

    // An identifier present is kept by a second registration.
    Object* duplicate = Object::Produce(thingType, thingType, 5000, kMemBaseObject, kCreateLocked);
    EXPECT_EQ(locked, Object::IDToPointer(5000));
    // Destroying the object that never got the entry leaves the entry alone.
    DestroySingleObject(duplicate);
    EXPECT_EQ(locked, Object::IDToPointer(5000));

    // After the owner of 5000 is destroyed the entry is gone, while the earlier destruction of the
    // duplicate left it alone.
    DestroySingleObject(locked);
    DestroySingleObject(deferred);
    DestroySingleObject(held);
    DestroySingleObject(deferredRuntime);
    EXPECT_EQ(nullptr, Object::IDToPointer(5000));
}

TEST(BaseObject, ProduceRefusesWrongClassesAndAbstractClasses)
{
    const Type* thingType = TypeOf<BaseClassesTestThing>();
    const size_t before = CountLiveObjects(TypeOf<Object>());
    // Taken before the refused calls: each refused object is reset before it is destroyed, so two
    // refusals add exactly two.
    const int resetsBefore = BaseClassesTestThing::resetCount;

    // A produced object outside the target's range is reset, destroyed and refused.
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<BaseClassesTestSubThing>(), thingType, 0, kMemBaseObject, kCreateLocked));
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<BaseClassesTestSubThing>(), thingType, 6000, kMemBaseObject, kCreateLocked));
    EXPECT_EQ(nullptr, Object::IDToPointer(6000));
    EXPECT_EQ(resetsBefore + 2, BaseClassesTestThing::resetCount);

    // Each of these has no usable factory (abstract, unregistered or a base class), and a null
    // produced type is refused too; the live count below shows none leaves an object behind.
    EXPECT_EQ(nullptr, NewObject<BaseClassesTestAbstractThing>());
    EXPECT_EQ(nullptr, NewObject<EditorExtension>());
    EXPECT_EQ(nullptr, NewObject<Object>());
    EXPECT_EQ(nullptr, NewObject<BaseClassesTestUnregistered>());
    EXPECT_EQ(nullptr, Object::Produce(thingType, nullptr, 0, kMemBaseObject, kCreateLocked));
    EXPECT_EQ(before, CountLiveObjects(TypeOf<Object>()));

    // A subclass is of the target's class.
    Object* sub = Object::Produce(thingType, TypeOf<BaseClassesTestSubThing>(), 0, kMemBaseObject, kCreateLocked);
    ASSERT_NE(nullptr, sub);
    EXPECT_TRUE(sub->Is<BaseClassesTestThing>());
    DestroySingleObject(sub);
}

TEST(BaseObject, ProduceRefusesTheMapsReservedIdentifiers)
{
    const Type* thingType = TypeOf<BaseClassesTestThing>();
    // -1 and -2 are reserved by the identifier map: Produce logs exactly one error, returns null,
    // and neither a look-up nor a dereference finds anything there.
    for (int32_t reserved : {-1, -2})
    {
        LogCapture log;
        EXPECT_EQ(nullptr, Object::Produce(thingType, thingType, reserved, kMemBaseObject, kCreateLocked));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
        EXPECT_EQ(nullptr, Object::IDToPointer(reserved));
        EXPECT_EQ(nullptr, DereferenceInstanceID(reserved));
    }
}

TEST(BaseObject, DereferencingLoadsOnlyPositiveIdentifiers)
{
    // The manager is created first so that every load request in this test reaches it and can be
    // counted.
    BaseClassesTestPersistentManager manager;
    // Zero and negative identifiers never reach the manager: they are either registered runtime
    // objects or nothing.
    EXPECT_EQ(nullptr, DereferenceInstanceID(0));
    EXPECT_EQ(nullptr, DereferenceInstanceID(-4000));
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(-4000));
    EXPECT_TRUE(manager.loadRequests.empty());

    // Deferred, so 7000 is unregistered and the first dereference must go through the manager's
    // load, which answers with this object.
    BaseClassesTestThing* file = static_cast<BaseClassesTestThing*>(Object::Produce(TypeOf<BaseClassesTestThing>(), TypeOf<BaseClassesTestThing>(), 7000, kMemBaseObject, kCreateDeferred));
    manager.loadAnswer = file;
    EXPECT_EQ(file, DereferenceInstanceID(7000));
    ASSERT_EQ(1u, manager.loadRequests.size());
    EXPECT_EQ(7000, manager.loadRequests[0]);

    // Once registered, no load.
    Object::RegisterInstanceIDLocked(file);
    EXPECT_EQ(file, DereferenceInstanceID(7000));
    EXPECT_EQ(1u, manager.loadRequests.size());

    // Available means registered, or reported available by the manager: 7002 becomes available
    // only once the manager names it.
    EXPECT_FALSE(IsObjectAvailable(7002));
    manager.availableID = 7002;
    EXPECT_TRUE(IsObjectAvailable(7002));
    EXPECT_TRUE(IsObjectAvailable(7000));

    // Only identifiers naming a registered object are zeroed: 7000 is registered, 7002 is merely
    // available, 0 and -4000 name nothing.
    int32_t ids[] = {7000, 7002, 0, -4000};
    RemoveLoadedIdentifiers(ids, 4);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(7002, ids[1]);
    EXPECT_EQ(-4000, ids[3]);

    // Destroying a persistent object makes the manager forget it, with flag 1.
    file->SetIsPersistent(true);
    DestroySingleObject(file);
    ASSERT_EQ(1u, manager.unpersistRequests.size());
    EXPECT_EQ(7000, manager.unpersistRequests[0]);
    EXPECT_EQ(1, manager.unpersistFlags[0]);
}

TEST(BaseObject, WithoutAPersistentManagerNothingIsPersistent)
{
    // With no manager every positive identifier resolves to null or a zero file reference, and the
    // thread-safe look-up with flag bit 0 set only probes the map.
    ASSERT_EQ(nullptr, GetPersistentManagerPtr());
    EXPECT_EQ(nullptr, DereferenceInstanceID(123));
    EXPECT_FALSE(IsObjectAvailable(123));
    EXPECT_EQ(0, FileReferenceToInstanceID(FileReference{1, 5}));
    const FileReference reference = InstanceIDToFileReference(123);
    EXPECT_EQ(0, reference.fileIndex);
    EXPECT_EQ(0, reference.pathID);
    EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(123, 1));
    EXPECT_EQ(nullptr, InstanceIDToObjectLoading(123, true));
}

// A PPtr holds only the identifier: it resolves to null when the registered object is not of its
// class, and after destruction it keeps the identifier but resolves to null.
TEST(BaseObject, PPtrResolvesOnlyObjectsOfItsClass)
{
    BaseClassesTestThing* thing = NewObject<BaseClassesTestThing>();
    BaseClassesTestAsset* asset = NewObject<BaseClassesTestAsset>();

    PPtr<BaseClassesTestThing> reference(thing);
    EXPECT_EQ(thing, static_cast<BaseClassesTestThing*>(reference));
    EXPECT_TRUE(reference.IsLoaded());
    EXPECT_EQ(asset, PPtr<Object>::FromInstanceID(asset->GetInstanceID()).Dereference());
    EXPECT_EQ(nullptr, PPtr<BaseClassesTestThing>::FromInstanceID(asset->GetInstanceID()).Dereference());
    EXPECT_EQ(nullptr, PPtr<BaseClassesTestThing>().Dereference());

    const int32_t id = thing->GetInstanceID();
    DestroySingleObject(thing);
    EXPECT_EQ(id, reference.GetInstanceID());
    EXPECT_EQ(nullptr, reference.Dereference());
    EXPECT_FALSE(reference.IsLoaded());
    DestroySingleObject(asset);
}

TEST(BaseObject, FindObjectsOfTypeCoversSubclassesAndSortsByIdentifier)
{
    const Type* abstractType = TypeOf<BaseClassesTestAbstractThing>();
    // Precondition: no object of the abstract type is live, so the two found below are exactly the
    // ones made here.
    ASSERT_EQ(0u, CountLiveObjects(abstractType));
    Object* file = Object::Produce(abstractType, TypeOf<BaseClassesTestConcreteThing>(), 8000, kMemBaseObject, kCreateLocked);
    Object* runtime = NewObject<BaseClassesTestConcreteThing>();
    Object* other = NewObject<BaseClassesTestThing>();

    dynamic_array<Object*> found;
    // Sorted ascending, the runtime object's negative identifier comes before the file identifier
    // 8000; the unrelated BaseClassesTestThing is outside the range.
    Object::FindObjectsOfType(abstractType, found, true);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(runtime, found[0]);
    EXPECT_EQ(file, found[1]);

    dynamic_array<int32_t> ids;
    Object::FindAllDerivedObjectIDs(abstractType, ids, true);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(runtime->GetInstanceID(), ids[0]);
    EXPECT_EQ(8000, ids[1]);

    found.clear();
    Object::FindObjectsOfType(TypeOf<Object>(), found);
    // At least the three made here; other live objects may add to the count.
    EXPECT_GE(found.size(), 3u);

    DestroySingleObject(file);
    DestroySingleObject(runtime);
    DestroySingleObject(other);
}

namespace
{
// removeTarget, removeCallback and removeUserData let a callback remove another listener while the
// event is being dispatched.
struct BaseObjectEventLog
{
    std::vector<int32_t> codes;
    std::vector<bool> registeredDuringCall;
    Object* removeTarget = nullptr;
    ObjectEventCallback removeCallback = nullptr;
    void* removeUserData = nullptr;
};

void RecordBaseObjectEvent(void* userData, Object* object, int32_t code)
{
    BaseObjectEventLog* log = static_cast<BaseObjectEventLog*>(userData);
    log->codes.push_back(code);
    // Records whether the object is still in the identifier map when the callback runs.
    log->registeredDuringCall.push_back(Object::IDToPointer(object->GetInstanceID()) == object);
    if (log->removeTarget != nullptr)
        log->removeTarget->RemoveEvent(log->removeCallback, log->removeUserData);
}
}

TEST(BaseObject, DestructionRaisesEventTwoBeforeTheEntryIsErased)
{
    BaseClassesTestThing* thing = NewObject<BaseClassesTestThing>();
    BaseObjectEventLog first;
    BaseObjectEventLog second;
    // Added last, so called first: it removes the other listener.
    thing->AddEvent(&RecordBaseObjectEvent, &second);
    thing->AddEvent(&RecordBaseObjectEvent, &first);
    first.removeTarget = thing;
    first.removeCallback = &RecordBaseObjectEvent;
    first.removeUserData = &second;
    EXPECT_TRUE(thing->HasEvent(&RecordBaseObjectEvent, &second));

    const int cleanups = BaseClassesTestThing::cleanupCount;
    // Event 2 reaches only the first listener, while the object is still registered; the first
    // listener removed the second before it could run, and MainThreadCleanup ran once.
    DestroySingleObject(thing);
    ASSERT_EQ(1u, first.codes.size());
    EXPECT_EQ(2, first.codes[0]);
    EXPECT_TRUE(first.registeredDuringCall[0]);
    EXPECT_TRUE(second.codes.empty());
    EXPECT_EQ(cleanups + 1, BaseClassesTestThing::cleanupCount);
}

TEST(BaseObject, EventsAddRemoveAndInvoke)
{
    BaseClassesTestThing* thing = NewObject<BaseClassesTestThing>();
    BaseObjectEventLog log;
    // The same callback and user data added twice make two entries, so one invoke calls it twice.
    thing->AddEvent(&RecordBaseObjectEvent, &log);
    thing->AddEvent(&RecordBaseObjectEvent, &log);
    thing->InvokeEvent(0);
    EXPECT_EQ(2u, log.codes.size());

    // Each remove takes out one matching entry: one remains after the first, none after the
    // second, and the third finds no match and does nothing.
    thing->RemoveEvent(&RecordBaseObjectEvent, &log);
    EXPECT_TRUE(thing->HasEvent(&RecordBaseObjectEvent, &log));
    thing->RemoveEvent(&RecordBaseObjectEvent, &log);
    EXPECT_FALSE(thing->HasEvent(&RecordBaseObjectEvent, &log));
    thing->RemoveEvent(&RecordBaseObjectEvent, &log);
    thing->InvokeEvent(1);
    EXPECT_EQ(2u, log.codes.size());
    DestroySingleObject(thing);
}

TEST(BaseObject, DeleteObjectUnregistersWithoutThePersistentManager)
{
    BaseClassesTestPersistentManager manager;
    BaseClassesTestThing* thing = NewObject<BaseClassesTestThing>();
    // DeleteObject unregisters the object but, unlike DestroySingleObject, never asks the manager
    // to forget it even though it is persistent; both functions accept null.
    thing->SetIsPersistent(true);
    const int32_t id = thing->GetInstanceID();
    DeleteObject(thing);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_TRUE(manager.unpersistRequests.empty());
    DestroySingleObject(nullptr);
    DeleteObject(nullptr);
}

TEST(BaseObject, ExecutionRestrictionsReturnThePreviousBits)
{
    // The first call returns the bits in force before the test; restoring them at the end keeps
    // other tests unaffected.
    const uint32_t original = SetExecutionRestrictions(kDisableImmediateDestruction);
    EXPECT_EQ(uint32_t(kDisableImmediateDestruction), SetExecutionRestrictions(kDisableSendMessage));
    EXPECT_EQ(uint32_t(kDisableSendMessage), GetExecutionRestrictions());
    SetExecutionRestrictions(original);
}

TEST(BaseObject, LookupsAreSafeWhileAnotherThreadRegisters)
{
    const Type* thingType = TypeOf<BaseClassesTestThing>();
    // An erase makes the next insert shrink the table, so the writer below
    // rebuilds it many times while the reader probes.
    DestroySingleObject(NewObject<BaseClassesTestThing>());

    const int kCount = 20000;
    const int32_t kFirstID = 100000;
    std::vector<Object*> made(kCount, nullptr);
    for (int i = 0; i < kCount; ++i)
        made[i] = Object::Produce(thingType, thingType, kFirstID + 2 * i, kMemBaseObject, kCreateDeferred);

    std::atomic<bool> done(false);
    std::thread loader([&]() {
        for (int i = 0; i < kCount; ++i)
            Object::RegisterInstanceIDLocked(made[i]);
        done.store(true);
    });

    size_t wrong = 0;
    size_t searches = 0;
    // At least one pass, however quickly the loader finishes.
    do
    {
        // Probing every 97th identifier: a miss is allowed while the loader runs, but any hit must
        // be exactly the object made for it. The search also takes the lock against the concurrent
        // inserts.
        for (int i = 0; i < kCount; i += 97)
        {
            Object* found = Object::IDToPointer(kFirstID + 2 * i);
            if (found != nullptr && found != made[i])
                wrong++;
        }
        dynamic_array<int32_t> ids;
        Object::FindAllDerivedObjectIDs(thingType, ids);
        searches++;
    } while (!done.load());
    loader.join();

    EXPECT_EQ(0u, wrong);
    EXPECT_GT(searches, 0u);
    for (int i = 0; i < kCount; ++i)
    {
        // After the join every object must be registered under its identifier before it is
        // destroyed.
        ASSERT_EQ(made[i], Object::IDToPointer(kFirstID + 2 * i));
        DestroySingleObject(made[i]);
    }
}
