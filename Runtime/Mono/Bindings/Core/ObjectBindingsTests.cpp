// Object and resource bindings called from C#.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/ResourceManager.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Adds a counter of captured log entries of one type, so tests can assert exact error and warning
// totals.
class ObjectBindingsTest : public BindingTest
{
protected:
    static int Count(const LogCapture& capture, LogType type)
    {
        int count = 0;
        for (const LogCapture::Entry& entry : capture.Entries())
            count += entry.type == type ? 1 : 0;
        return count;
    }
};

// The stored form of a resource manager: the container (path, reference)
// pairs, then no dependency records; references as (instance identifier, 0).
class ResourceStream
{
public:
    // Appends the value least significant byte first, so 1 becomes 01 00 00 00.
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(value >> (8 * i)));
    }

    // Writes the path's length and bytes, zero-pads to a multiple of four, then writes the
    // identifier and two zero words. "prefabs/hero" has 12 bytes and needs no padding, while a
    // 3-byte path would get one zero byte.
    void Entry(const std::string& path, int32_t instanceID)
    {
        U32(uint32_t(path.size()));
        m_Bytes.insert(m_Bytes.end(), path.begin(), path.end());
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        U32(uint32_t(instanceID));
        U32(0);
        U32(0);
    }

    // Copies the collected bytes into a dynamic_array labelled kMemSerialization, which the memory
    // reader is then built over.
    dynamic_array<uint8_t> Bytes() const
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        return bytes;
    }

private:
    std::vector<uint8_t> m_Bytes;
};
}

TEST_F(ObjectBindingsTest, ClonesAreNamedWithCloneAppendedAndPlacedAsAsked)
{
    RunCheck("ObjectChecks", "ClonesAreNamedWithCloneAppended");
}

TEST_F(ObjectBindingsTest, NullOriginalsAreRefusedAndDestroyedOnesOrParentsRaise)
{
    RunCheck("ObjectChecks", "NullAndDestroyedOriginalsAndParents");
}

// Exactly one error with this message must be tied to an object, which means it carries a nonzero
// instance identifier.
TEST_F(ObjectBindingsTest, AParentBeingDestroyedIsLoggedAndTheCloneHasNoParent)
{
    LogCapture capture;
    RunCheck("ObjectChecks", "ParentBeingDestroyedGivesACloneWithoutParent");
    int tied = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.message == "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent." &&
            entry.type == kLogTypeError && entry.instanceID != 0)
            ++tied;
    }
    EXPECT_EQ(1, tied);
}

// The live object is created natively and handed to the check as its wrapper, then destroyed after
// the check returns.
TEST_F(ObjectBindingsTest, DestroyedObjectsCompareAsNullAndHaveNoIdentifier)
{
    GameObject* live = CreateGameObject("Live", "Transform", nullptr);
    RunCheck("ObjectChecks", "DestroyedObjectsCompareAsNull", ScriptingWrapperFor(live));
    DestroyObjectImmediate(live);
}

TEST_F(ObjectBindingsTest, ObjectsOfAHierarchyDestroyedInBatchesLoseTheirPointers)
{
    RunCheck("ObjectChecks", "BatchDestroyedObjectsHaveNoIdentifier");
}

TEST_F(ObjectBindingsTest, DestroyingNullOrDestroyedObjectsDoesNothingAndLogsNothing)
{
    LogCapture capture;
    RunCheck("ObjectChecks", "DestroyingNullOrDestroyedObjectsDoesNothing");
    EXPECT_EQ(0, Count(capture, kLogTypeError));
    EXPECT_EQ(0, Count(capture, kLogTypeWarning));
}

TEST_F(ObjectBindingsTest, NamesHideFlagsTextAndTheInstanceIdentifierOffset)
{
    RunCheck("ObjectChecks", "NamesHideFlagsAndText");
}

// Two errors are expected, one for each bad type; the text after << is shown only if the assertion
// fails.
TEST_F(ObjectBindingsTest, FindObjectsOfTypeGivesLiveSceneObjectsOnlyAndBadTypesAreLogged)
{
    LogCapture capture;
    RunCheck("ObjectChecks", "FindObjectsOfTypeSkipsInactiveObjects");
    EXPECT_EQ(2, Count(capture, kLogTypeError)) << "one per bad type";
}

TEST_F(ObjectBindingsTest, ResourcesLoadFindsTheLowerCasedPathAndTheWantedType)
{
    // Builds a container with one entry that maps "prefabs/hero" to Hero, followed by a zero
    // dependency count, and loads it into a new resource manager through VirtualTransfer.
    GameObject* hero = CreateGameObject("Hero", "Transform", nullptr);
    ResourceStream stream;
    stream.U32(1);
    stream.Entry("prefabs/hero", hero->GetInstanceID());
    stream.U32(0);
    ResourceManager* resources = NewObject<ResourceManager>();
    dynamic_array<uint8_t> bytes = stream.Bytes();
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, resources->GetMemoryLabel());
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    resources->VirtualTransfer(reader);
    reader.GetCachedReader().Close();
    // The container must hold the entry before the manager is installed for the check.
    ASSERT_EQ(1u, resources->GetContainer().size());
    // The current manager is saved so the context can be given it back after the check.
    Object* previous = GetManagerFromContext(ManagerContext::kResourceManager);
    SetManagerInContext(ManagerContext::kResourceManager, resources);

    RunCheck("ObjectChecks", "ResourcesLoadByPathAndType");

    // The saved manager is restored first, so the context never names the temporary manager that
    // is destroyed just after.
    SetManagerInContext(ManagerContext::kResourceManager, previous);
    DestroySingleObject(resources);
    DestroyObjectImmediate(hero);
}

TEST_F(ObjectBindingsTest, AnOperationsCompletionHandlerRunsOnceUnlessItThrows)
{
    RunCheck("AsyncOperationChecks", "CompletionRunsItsHandlerOnce");
}
