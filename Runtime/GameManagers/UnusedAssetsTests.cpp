/*
 * Checks which objects survive UnloadUnusedAssetsImmediate in small reference graphs. Four test
 * classes are registered before any test runs. Two of them, an asset and a scene component, each
 * hold one reference that Transfer writes, so the remapping pass sees it. A third is an asset
 * class that lists the no-references attribute, and the fourth is a component registered under the
 * name the collection looks up for script components. The fixture records the identifier of each
 * object it makes and, on teardown, destroys only those still alive. Collect runs the collection
 * and captures the console text, and a recording UnusedAssetScripting is set as the bridge for the
 * script tests.
 */
#include "Runtime/GameManagers/UnusedAssets.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/AssetReference.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

// An asset holding one object reference.
class UnusedAssetsTestAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(UnusedAssetsTestAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedAssetsTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Written by Transfer, which is how the collection's remapping pass finds it.
    PPtr<Object> m_Reference;
};

// A scene component holding one object reference.
class UnusedAssetsTestComponent : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(UnusedAssetsTestComponent, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedAssetsTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    PPtr<Object> m_Reference;
};

// A class whose objects are never followed, whatever they hold.
class UnusedAssetsTestOpaqueAsset : public UnusedAssetsTestAsset
{
    MIRUX_DECLARE_OBJECT_CLASS(UnusedAssetsTestOpaqueAsset, UnusedAssetsTestAsset)
public:
    UnusedAssetsTestOpaqueAsset(MemLabelIdentifier label, ObjectCreationMode mode) : UnusedAssetsTestAsset(label, mode) {}
};

// Stands for the script component class, which the collection finds by name.
class UnusedAssetsTestScriptComponent : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(UnusedAssetsTestScriptComponent, Mirux::Component)
public:
    UnusedAssetsTestScriptComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
};

template<class TransferFunction>
void UnusedAssetsTestAsset::Transfer(TransferFunction& transfer)
{
    // The base class's data goes first, then the reference.
    Super::Transfer(transfer);
    TRANSFER(m_Reference);
}

template<class TransferFunction>
void UnusedAssetsTestComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Reference);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(UnusedAssetsTestAsset)
MIRUX_IMPLEMENT_OBJECT_SERIALIZE(UnusedAssetsTestComponent)
Type UnusedAssetsTestAsset::s_TypeRecord;
Type UnusedAssetsTestComponent::s_TypeRecord;
Type UnusedAssetsTestOpaqueAsset::s_TypeRecord;
Type UnusedAssetsTestScriptComponent::s_TypeRecord;

void UnusedAssetsTestScriptComponent::RegisterClass(TypeRegistry& registry)
{
    // Registered under the script-component name, so the collection's lookup by name resolves to
    // this class.
    registry.RegisterType(MakeTypeDescriptor<UnusedAssetsTestScriptComponent>("MonoBehaviour", "", 94110, kTypeNoFlags));
}

void UnusedAssetsTestAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<UnusedAssetsTestAsset>("UnusedAssetsTestAsset", "", 94107, kTypeNoFlags));
}

void UnusedAssetsTestComponent::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<UnusedAssetsTestComponent>("UnusedAssetsTestComponent", "", 94108, kTypeNoFlags));
}

namespace
{
// Names the no-references attribute type; the collection matches it by address when it builds its
// set.
const TypeAttribute s_UnusedAssetsTestOpaqueAttributes[] = {{GetNoReferencesAttributeType(), nullptr}};
}

void UnusedAssetsTestOpaqueAsset::RegisterClass(TypeRegistry& registry)
{
    TypeRegistrationDesc desc = MakeTypeDescriptor<UnusedAssetsTestOpaqueAsset>("UnusedAssetsTestOpaqueAsset", "", 94109, kTypeNoFlags);
    // Only this class gets the attribute; its base UnusedAssetsTestAsset stays traversable.
    desc.init.attributes = s_UnusedAssetsTestOpaqueAttributes;
    desc.init.attributeCount = 1;
    registry.RegisterType(desc);
}

namespace
{
class UnusedAssetsTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterClassesForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, UnusedAssetsTestAsset,
            UnusedAssetsTestComponent, UnusedAssetsTestOpaqueAsset, UnusedAssetsTestScriptComponent>();
        // Built after registration, because the set is read from the registry.
        BuildUnusedAssetNoTraversalSet();
    }
};

::testing::Environment* const s_UnusedAssetsTestEnvironment = ::testing::AddGlobalTestEnvironment(new UnusedAssetsTestEnvironment);

// Makes objects and destroys, at the end, those the collection left.
class UnusedAssetsTest : public ::testing::Test
{
protected:
    ~UnusedAssetsTest() override
    {
        // An object the collection already deleted has no pointer and is skipped.
        for (int32_t instanceID : m_Made)
        {
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        }
    }

    UnusedAssetsTestAsset& Asset(Object* reference = nullptr)
    {
        UnusedAssetsTestAsset* asset = NewObject<UnusedAssetsTestAsset>();
        asset->m_Reference = PPtr<Object>(reference);
        m_Made.push_back(asset->GetInstanceID());
        return *asset;
    }

    // A game object in the scene (not stored in a file) with one component.
    UnusedAssetsTestComponent& SceneComponent(Object* reference)
    {
        // The game object is never stored, so it is not a candidate and its component is a root.
        GameObject* gameObject = NewObject<GameObject>();
        UnusedAssetsTestComponent* component = NewObject<UnusedAssetsTestComponent>();
        gameObject->AppendComponent(*component);
        component->m_Reference = PPtr<Object>(reference);
        // Listed before its game object, so teardown destroys the component first.
        m_Made.push_back(component->GetInstanceID());
        m_Made.push_back(gameObject->GetInstanceID());
        return *component;
    }

    // Collects and returns what it printed.
    static std::string Collect(bool includeScripts = false)
    {
        // Captures only what this one collection prints.
        ConsoleCapture console;
        UnloadUnusedAssetsImmediate(includeScripts);
        return console.Text();
    }

    std::vector<int32_t> m_Made;
};

size_t UnusedAssetsTestLiveObjects()
{
    dynamic_array<int32_t> identifiers(kMemTempAlloc);
    // Counts live objects the same way the collection does, so the expected counts match its
    // printed numbers.
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), identifiers);
    return identifiers.size();
}

TEST_F(UnusedAssetsTest, FreesOnlyWhatNoRootReachesAndPrintsItsLines)
{
    // Whatever other tests left behind is collected first, so the count below is this graph's.
    Collect();
    // root (scene component) -> A -> B; C alone; D <-> E alone.
    UnusedAssetsTestAsset& b = Asset();
    UnusedAssetsTestAsset& a = Asset(&b);
    UnusedAssetsTestComponent& root = SceneComponent(&a);
    UnusedAssetsTestAsset& c = Asset();
    UnusedAssetsTestAsset& d = Asset();
    UnusedAssetsTestAsset& e = Asset(&d);
    // D and E reference each other, but the cycle alone does not keep them.
    d.m_Reference = PPtr<Object>(&e);
    const int32_t ids[] = {root.GetInstanceID(), a.GetInstanceID(), b.GetInstanceID(), c.GetInstanceID(), d.GetInstanceID(), e.GetInstanceID()};

    const size_t before = UnusedAssetsTestLiveObjects();
    ASSERT_NE(Object::IDToPointer(ids[0]), nullptr);
    const std::string text = Collect();

    EXPECT_NE(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_NE(Object::IDToPointer(ids[1]), nullptr);
    EXPECT_NE(Object::IDToPointer(ids[2]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[3]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[4]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[5]), nullptr);
    // Three assets are freed: C, D and E. The game object and the component stay, so the printed
    // count is the count before minus 3.
    const std::string first = "\nUnloading 3 unused Assets to reduce memory usage. Loaded Objects now: " + std::to_string(before - 3) + ".\n";
    // rfind at position 0 tests that the text starts with this line.
    EXPECT_EQ(text.rfind(first, 0), 0u) << text;
}

// Each time printed as %f (digits, a point, six digits) becomes "#".
std::string UnusedAssetsTestMaskTimes(const std::string& text)
{
    // Walks the text once. A run of digits followed by a point and exactly six digits becomes "#",
    // so "0.123456 ms" gives "# ms". Other digit runs, such as counts, are copied unchanged.
    std::string masked;
    for (size_t i = 0; i < text.size();)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            masked += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        size_t decimals = 0;
        if (end < text.size() && text[end] == '.')
        {
            while (end + 1 + decimals < text.size() && text[end + 1 + decimals] >= '0' && text[end + 1 + decimals] <= '9')
                ++decimals;
        }
        // When the point is not followed by exactly six digits, only the digit run is copied here,
        // and the point is copied on the next pass.
        masked += decimals == 6 ? "#" : text.substr(i, end - i);
        i = decimals == 6 ? end + 1 + decimals : end;
    }
    return masked;
}

TEST_F(UnusedAssetsTest, PrintsTheExactLines)
{
    Collect();
    // Counted after the first collection and before the two assets exist, so once they are freed
    // the printed count is this number again.
    const size_t live = UnusedAssetsTestLiveObjects();
    Asset();
    Asset();
    const std::string text = Collect();

    const std::string first = "\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: " + std::to_string(live) + ".\n";
    ASSERT_EQ(text.compare(0, first.size(), first), 0) << text;
    // Only the times vary, so masking them allows an exact comparison of the second line.
    EXPECT_EQ(UnusedAssetsTestMaskTimes(text.substr(first.size())),
        "Total: # ms (FindLiveObjects: # ms CreateObjectMapping: # ms MarkObjects: # ms  DeleteObjects: # ms)\n\n")
        << text;

    // Nothing left to unload: 0 and the same count.
    const std::string again = Collect();
    EXPECT_EQ(again.rfind("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: " + std::to_string(live) + ".\n", 0), 0u) << again;
}

TEST_F(UnusedAssetsTest, RootsOtherThanSceneComponents)
{
    // Keep flag (32, and 63 of built-in resources, which holds it), a global
    // manager slot and a markObjectsInUse callback each keep an asset and
    // what it references.
    UnusedAssetsTestAsset& keptByFlag = Asset(&Asset());
    // Bit 32 is set, so this asset is a root and the asset it references is kept through it.
    keptByFlag.SetHideFlags(32);
    UnusedAssetsTestAsset& builtin = Asset();
    // 63 = 32 + 31, so the keep bit is set.
    builtin.SetHideFlags(63);
    UnusedAssetsTestAsset& notKept = Asset();
    // 64 | 31 = 95, which lacks bit 32, so this asset is expected to be freed.
    notKept.SetHideFlags(64 | 31);

    UnusedAssetsTestAsset& manager = Asset(&Asset());
    // The slot must be empty, so the test replaces no real manager.
    ASSERT_EQ(GetManagerFromContext(ManagerContext::kPerformanceReportingManager), nullptr);
    // The test expects this slot to lie inside the global-manager range that the collection marks
    // from.
    SetManagerInContext(ManagerContext::kPerformanceReportingManager, &manager);
    // Slots past the global managers are the scenes' business, not roots.
    UnusedAssetsTestAsset& levelManager = Asset();
    ASSERT_EQ(GetManagerFromContext(ManagerContext::kNavMeshSettings), nullptr);
    SetManagerInContext(ManagerContext::kNavMeshSettings, &levelManager);

    // Static, so the capture-less lambda below, which must convert to a plain function pointer,
    // can read it.
    static int32_t s_CallbackKept;
    UnusedAssetsTestAsset& byCallback = Asset(&Asset());
    s_CallbackKept = byCallback.GetInstanceID();
    void (*markKept)(UnusedAssetScan&) = [](UnusedAssetScan& scan) { MarkReachableInstanceID(s_CallbackKept, scan); };
    GlobalCallbacks::Get().markObjectsInUse.Register(markKept);

    const int32_t keptIDs[] = {keptByFlag.GetInstanceID(), keptByFlag.m_Reference.GetInstanceID(), builtin.GetInstanceID(), manager.GetInstanceID(),
        manager.m_Reference.GetInstanceID(), byCallback.GetInstanceID(), byCallback.m_Reference.GetInstanceID()};
    const int32_t freedIDs[] = {notKept.GetInstanceID(), levelManager.GetInstanceID()};
    Collect();
    // The callback is unregistered and the slots are cleared right away, so later tests see none
    // of these roots.
    GlobalCallbacks::Get().markObjectsInUse.Unregister(markKept);
    SetManagerInContext(ManagerContext::kPerformanceReportingManager, nullptr);
    SetManagerInContext(ManagerContext::kNavMeshSettings, nullptr);

    for (int32_t instanceID : keptIDs)
        EXPECT_NE(Object::IDToPointer(instanceID), nullptr) << instanceID;
    for (int32_t instanceID : freedIDs)
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr) << instanceID;
}

TEST_F(UnusedAssetsTest, AnAssetGoesOnceTheComponentReferencingItIsDestroyed)
{
    UnusedAssetsTestAsset& asset = Asset();
    UnusedAssetsTestComponent& component = SceneComponent(&asset);
    const int32_t assetID = asset.GetInstanceID();
    Collect();
    ASSERT_NE(Object::IDToPointer(assetID), nullptr);

    // With the component gone nothing references the asset, and the next collection frees it.
    DestroySingleObject(&component);
    Collect();
    EXPECT_EQ(Object::IDToPointer(assetID), nullptr);
}

TEST_F(UnusedAssetsTest, AnAssetReferenceHandleKeepsItsAsset)
{
    const int32_t assetID = Asset().GetInstanceID();
    {
        // The asset is kept only while the handle is in scope.
        AssetReference handle(assetID);
        Collect();
        ASSERT_NE(Object::IDToPointer(assetID), nullptr);
    }
    Collect();
    EXPECT_EQ(Object::IDToPointer(assetID), nullptr);
}

TEST_F(UnusedAssetsTest, SceneGameObjectsAndTransformsAreNeverCandidates)
{
    // Nothing references them, and a detached component is still a root.
    GameObject* gameObject = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    gameObject->AppendComponent(*transform);
    // Attached to nothing and not a script component, yet a root: IsRoot accepts any
    // non-persistent component of that kind.
    UnusedAssetsTestComponent* detached = NewObject<UnusedAssetsTestComponent>();
    // m_Made holds the transform, the game object and the component in that order, and the checks
    // below index it that way.
    m_Made.insert(m_Made.end(), {transform->GetInstanceID(), gameObject->GetInstanceID(), detached->GetInstanceID()});

    Collect();
    EXPECT_NE(Object::IDToPointer(m_Made[0]), nullptr);
    EXPECT_NE(Object::IDToPointer(m_Made[1]), nullptr);
    EXPECT_NE(Object::IDToPointer(m_Made[2]), nullptr);
}

TEST_F(UnusedAssetsTest, StoredGameObjectsAreFollowedThroughTheirComponents)
{
    // A stored prefab: its game object and component are candidates, kept
    // only while something references the game object.
    GameObject* prefab = NewObject<GameObject>();
    UnusedAssetsTestComponent* component = NewObject<UnusedAssetsTestComponent>();
    prefab->AppendComponent(*component);
    UnusedAssetsTestAsset& mesh = Asset();
    component->m_Reference = PPtr<Object>(&mesh);
    // Marked as stored, so both become candidates and the component is no longer a root.
    prefab->SetIsPersistent(true);
    component->SetIsPersistent(true);
    m_Made.insert(m_Made.end(), {component->GetInstanceID(), prefab->GetInstanceID()});
    const int32_t ids[] = {prefab->GetInstanceID(), component->GetInstanceID(), mesh.GetInstanceID()};

    UnusedAssetsTestAsset& holder = Asset(prefab);
    // The keep flag makes the holder a root. Through its reference the game object is reached,
    // then its components, then the mesh.
    holder.SetHideFlags(32);
    Collect();
    for (int32_t instanceID : ids)
        EXPECT_NE(Object::IDToPointer(instanceID), nullptr) << instanceID;

    // Once the reference is cleared nothing reaches the prefab, and all three are freed.
    holder.m_Reference = PPtr<Object>();
    Collect();
    for (int32_t instanceID : ids)
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr) << instanceID;
}

TEST_F(UnusedAssetsTest, NoReferencesClassesAreKeptButNotFollowed)
{
    UnusedAssetsTestOpaqueAsset* opaque = NewObject<UnusedAssetsTestOpaqueAsset>();
    UnusedAssetsTestAsset& behind = Asset();
    opaque->m_Reference = PPtr<Object>(&behind);
    m_Made.push_back(opaque->GetInstanceID());
    // The scene component reaches the opaque asset, which is marked but never visited, so its
    // reference to behind is not followed.
    SceneComponent(opaque);
    const int32_t opaqueID = opaque->GetInstanceID();
    const int32_t behindID = behind.GetInstanceID();

    Collect();
    EXPECT_NE(Object::IDToPointer(opaqueID), nullptr);
    EXPECT_EQ(Object::IDToPointer(behindID), nullptr);
}

// The scripting bridge's share, recorded.
class UnusedAssetsTestScripting : public UnusedAssetScripting
{
public:
    void LivenessBegin(UnusedAssetScan& scan) override
    {
        calls.push_back("begin");
        // Marks heapHolds as if the script heap held it; 0 means the heap holds nothing.
        if (heapHolds != 0)
            scan.MarkReachableInstanceID(heapHolds);
    }
    void LivenessFromScriptComponent(Object&, UnusedAssetScan&) override { calls.push_back("component"); }
    void LivenessFromStatics(UnusedAssetScan&) override { calls.push_back("statics"); }
    void LivenessEnd() override { calls.push_back("end"); }
    void RunDestructionCallbacks(Object& component) override
    {
        calls.push_back("destroy");
        destroyed.push_back(&component);
        if (onDestroy)
            onDestroy(component);
    }

    int32_t heapHolds = 0;
    std::vector<std::string> calls;
    std::vector<Object*> destroyed;
    std::function<void(Object&)> onDestroy;
};

TEST_F(UnusedAssetsTest, ScriptHeapRootsCountOnlyWhenScriptsAreIncluded)
{
    UnusedAssetsTestScripting scripting;
    SetUnusedAssetScripting(&scripting);
    UnusedAssetsTestAsset& heldByScript = Asset();
    scripting.heapHolds = heldByScript.GetInstanceID();

    // No script component is a candidate here, so only begin, statics and end are recorded, in
    // that order.
    Collect(true);
    EXPECT_NE(Object::IDToPointer(scripting.heapHolds), nullptr);
    EXPECT_EQ(scripting.calls, (std::vector<std::string>{"begin", "statics", "end"}));

    scripting.calls.clear();
    // Without scripts the bridge gets no call during marking, and the asset, now unreferenced, is
    // freed.
    Collect(false);
    SetUnusedAssetScripting(nullptr);
    EXPECT_EQ(Object::IDToPointer(scripting.heapHolds), nullptr);
    EXPECT_TRUE(scripting.calls.empty());
}

TEST_F(UnusedAssetsTest, ScriptCallbacksThatDestroyAnotherUnloadedScriptComponent)
{
    // Two unused script components attached to nothing; the first one's
    // destruction callbacks destroy the second, which must not be handed
    // over afterwards.
    UnusedAssetsTestScripting scripting;
    SetUnusedAssetScripting(&scripting);
    // Clears what earlier tests left before the two components exist; destroyed is reset for the
    // same reason.
    Collect();
    scripting.destroyed.clear();
    UnusedAssetsTestScriptComponent* first = NewObject<UnusedAssetsTestScriptComponent>();
    UnusedAssetsTestScriptComponent* second = NewObject<UnusedAssetsTestScriptComponent>();
    const int32_t ids[] = {first->GetInstanceID(), second->GetInstanceID()};
    // Destroys whichever of the two remains, then clears itself so that any later callback does
    // nothing.
    scripting.onDestroy = [&scripting, ids](Object& component) {
        const int32_t other = component.GetInstanceID() == ids[0] ? ids[1] : ids[0];
        if (Object* object = Object::IDToPointer(other))
        {
            scripting.onDestroy = nullptr;
            DestroySingleObject(object);
        }
    };

    // Both script components are attached to nothing, so they stay unmarked. includeScripts is
    // false, yet callbacks still run because the bridge is set.
    Collect();
    SetUnusedAssetScripting(nullptr);
    // Only one callback runs: the second component was already gone when its identifier was looked
    // up again.
    ASSERT_EQ(scripting.destroyed.size(), 1u);
    // Which component goes first depends on the candidate order, so either one is accepted.
    EXPECT_TRUE(scripting.destroyed[0] == first || scripting.destroyed[0] == second);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
}

TEST_F(UnusedAssetsTest, TheSlotOfTheLoadingLayerRunsTheCollection)
{
    const int32_t assetID = Asset().GetInstanceID();
    ConsoleCapture console;
    // Goes through the slot interface, which forwards to the same collection.
    GetUnusedAssetCollector().CollectUnusedAssets(false);
    EXPECT_EQ(Object::IDToPointer(assetID), nullptr);
    // The printed report shows that the full collection ran.
    EXPECT_NE(console.Text().find("unused Assets to reduce memory usage"), std::string::npos);
}
}
