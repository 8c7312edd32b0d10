/*
 * Checks the engine's module slots and module messages with gtest. Each settable slot must start
 * null and give back what was stored, and each getter-only slot must answer null. The VR device's
 * static clean-up must delete a published device, which is tested in a forked child. The message
 * tests compare each definition's name, options and parameter type against a fixed table and check
 * the non-object type ids. A global environment registers and initialises all types before any
 * test, since parameter types resolve through the type registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IAudioPause.h"
#include "Runtime/Interfaces/ICaptureScreenshot.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Interfaces/IFramePacing.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Interfaces/IPauseListener.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IPhysicsCompanion.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/IRenderingCompanion.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/TestVRDevice.h"

namespace
{
// Registers the non-object types and initialises all types once for the whole test program, before
// any test runs, so message parameter types and class-id lookups resolve.
class ModuleSlotsTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        registry.InitializeAllTypes();
    }
};

::testing::Environment* const s_ModuleSlotsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModuleSlotsTestEnvironment);

// One settable slot: its name for failure messages, and checks bound to its own getter and setter.
struct ModuleSlotCase
{
    const char* name;
    // True while the slot is empty.
    std::function<bool()> isNull;
    // Stores a marker pointer, reads it back, then empties the slot again.
    std::function<bool()> roundTrips;
};

// Slots only store and answer the pointer, so a marker address stands for a module.
template<class Interface>
ModuleSlotCase MakeModuleSlotCase(const char* name, Interface* (*get)(), void (*set)(Interface*))
{
    // The lambdas copy the function pointers, so a case stays usable after this function returns.
    return ModuleSlotCase{name, [get]() { return get() == nullptr; }, [get, set]() {
        // Static so the address stays valid; there is one marker per Interface instantiation, and
        // it is only stored and compared, never dereferenced.
        alignas(16) static unsigned char marker[16];
        Interface* module = reinterpret_cast<Interface*>(marker);
        set(module);
        const bool stored = get() == module;
        set(nullptr);
        // Both the read-back and the final emptying must hold; leaving the slot null keeps later
        // tests from seeing the marker.
        return stored && get() == nullptr;
    }};
}

// Built fresh on each call: thirteen slots, each paired with its own getter and setter, with the
// raycast pair named GetRaycastInterface and SetRaycastInterface.
std::vector<ModuleSlotCase> ModuleSlotCases()
{
    return {
        MakeModuleSlotCase<IAnimation>("IAnimation", &GetIAnimation, &SetIAnimation),
        MakeModuleSlotCase<IAnimationStateNetworkProvider>("IAnimationStateNetworkProvider", &GetIAnimationStateNetworkProvider, &SetIAnimationStateNetworkProvider),
        MakeModuleSlotCase<IAudio>("IAudio", &GetIAudio, &SetIAudio),
        MakeModuleSlotCase<ICaptureScreenshot>("ICaptureScreenshot", &GetICaptureScreenshot, &SetICaptureScreenshot),
        MakeModuleSlotCase<IEnlighten>("IEnlighten", &GetIEnlighten, &SetIEnlighten),
        MakeModuleSlotCase<IIMGUI>("IIMGUI", &GetIIMGUI, &SetIIMGUI),
        MakeModuleSlotCase<IParticleSystem>("IParticleSystem", &GetIParticleSystem, &SetIParticleSystem),
        MakeModuleSlotCase<IPhysics>("IPhysics", &GetIPhysics, &SetIPhysics),
        MakeModuleSlotCase<IRaycast>("IRaycast", &GetRaycastInterface, &SetRaycastInterface),
        MakeModuleSlotCase<ITerrainManager>("ITerrainManager", &GetITerrainManager, &SetITerrainManager),
        MakeModuleSlotCase<ITerrainPhysics>("ITerrainPhysics", &GetITerrainPhysics, &SetITerrainPhysics),
        MakeModuleSlotCase<ITextRendering>("ITextRendering", &GetITextRendering, &SetITextRendering),
        MakeModuleSlotCase<IVRDevice>("IVRDevice", &GetIVRDevice, &SetIVRDevice),
    };
}

// Declared first: no other test may have filled a slot yet.
TEST(ModuleSlots, EverySlotStartsNullAndReturnsWhatWasSet)
{
    // isNull is checked before roundTrips fills the slot, and each case ends with its slot empty
    // again.
    for (const ModuleSlotCase& slot : ModuleSlotCases())
    {
        EXPECT_TRUE(slot.isNull()) << slot.name;
        EXPECT_TRUE(slot.roundTrips()) << slot.name;
    }
}

// These slots have no setter, so only their null answer can be checked.
TEST(ModuleSlots, GetterOnlySlotsAreAlwaysNull)
{
    EXPECT_EQ(nullptr, GetIPhysics2D());
    EXPECT_EQ(nullptr, GetIFramePacing());
    EXPECT_EQ(nullptr, GetIAudioPause());
    EXPECT_EQ(nullptr, GetIPauseListener());
    EXPECT_EQ(nullptr, GetIPhysicsCompanion());
    EXPECT_EQ(nullptr, GetIPhysicsCompanion2());
    EXPECT_EQ(nullptr, GetIRenderingCompanion());
}

// Test device that reports its own destruction through a flag it holds by reference.
class ModuleSlotsTestVRDevice : public TestVRDevice
{
public:
    explicit ModuleSlotsTestVRDevice(bool& destroyed) : m_Destroyed(destroyed) {}
    ~ModuleSlotsTestVRDevice() override { m_Destroyed = true; }

private:
    // A reference, so the flag must outlive the device.
    bool& m_Destroyed;
};

// At namespace scope because the child's lambda captures nothing; only the child's copy changes,
// and the parent's stays false.
bool s_ModuleSlotsVRDeviceDestroyed = false;

// The process's static clean-up deletes the device and empties the slot (in a
// child, since the clean-up releases every static of the process).
TEST(ModuleSlots, StaticCleanupDeletesTheVRDevice)
{
    // The child returns a short reason for the first failed check, or a default-constructed string
    // when every check passes, which is what the expectation compares against.
    EXPECT_EQ("", RunInForkedChild([]() {
        // Allocated under kMemVR so that the clean-up's delete under the same label matches.
        SetIVRDevice(MIRUX_NEW(ModuleSlotsTestVRDevice, kMemVR)(s_ModuleSlotsVRDeviceDestroyed));
        // Runs every registered clean-up, CleanupIVRDevice among them, which deletes the device
        // and nulls the slot.
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
        if (!s_ModuleSlotsVRDeviceDestroyed)
            return std::string("kept");
        // The destructor running is not enough; the slot must be emptied too.
        if (GetIVRDevice() != nullptr)
            return std::string("slot set");
        return std::string();
    }));
}

// One expected message definition: its identifier, name, options and parameter class id.
struct ModuleMessageCase
{
    const MessageIdentifier* message;
    const char* name;
    int32_t options;
    // A ClassID of a non-object type, -1 for none, 1 for GameObject.
    int32_t parameterClassID;
};

// Sentinels that lie outside the 100000 range of non-object ids, told apart in the loop's
// branches.
const int32_t kModuleMessageNoParameter = -1;
const int32_t kModuleMessageGameObject = 1;

// Each parameter id maps through the next test's name list: for example, 100001 is bool (pause,
// focus), 100004 is Collision and 100006 is RootMotionData.
TEST(ModuleMessages, DefinitionsCarryTheirNamesOptionsAndParameterTypes)
{
    // The trigger messages carry a collider; no collider class is in this build.
    const ModuleMessageCase cases[] = {
        {&kOnAnimatorMove, "OnAnimatorMove", 13, kModuleMessageNoParameter},
        {&kOnAnimatorMoveBuiltin, "OnAnimatorMoveBuiltin", 0, 100006},
        {&kOnAnimatorIK, "OnAnimatorIK", 13, 100000},
        {&kOnParticleCollision, "OnParticleCollision", 1, kModuleMessageGameObject},
        {&kOnParticleTrigger, "OnParticleTrigger", 1, kModuleMessageNoParameter},
        {&kOnTriggerEnter, "OnTriggerEnter", 1, kModuleMessageNoParameter},
        {&kOnTriggerExit, "OnTriggerExit", 1, kModuleMessageNoParameter},
        {&kOnTriggerStay, "OnTriggerStay", 9, kModuleMessageNoParameter},
        {&kOnCollisionEnter, "OnCollisionEnter", 9, 100004},
        {&kOnCollisionExit, "OnCollisionExit", 9, 100004},
        {&kOnCollisionStay, "OnCollisionStay", 9, 100004},
        {&kOnJointBreak, "OnJointBreak", 1, 100002},
        {&kOnDidVelocityChange, "OnDidVelocityChange", 12, 100005},
        {&kOnApplicationPause, "OnApplicationPause", 1, 100001},
        {&kOnApplicationFocus, "OnApplicationFocus", 1, 100001},
        {&kOnApplicationQuit, "OnApplicationQuit", 1, kModuleMessageNoParameter},
    };
    const MessageDefinitionList& definitions = MessageIdentifier::GetDefinitions();
    for (const ModuleMessageCase& expected : cases)
    {
        const MessageIdentifier& message = *expected.message;
        EXPECT_STREQ(expected.name, message.GetName());
        EXPECT_EQ(expected.options, message.GetOptions()) << expected.name;
        // The identifier must also be registered in the global definition list, compared by
        // address.
        EXPECT_NE(definitions.end(), std::find(definitions.begin(), definitions.end(), &message)) << expected.name;
        const Type* parameter = message.GetParameterType();
        // Three cases: no parameter, GameObject checked by type identity, or a non-object type
        // checked by class id.
        if (expected.parameterClassID == kModuleMessageNoParameter)
        {
            EXPECT_EQ(nullptr, parameter) << expected.name;
        }
        else if (expected.parameterClassID == kModuleMessageGameObject)
        {
            EXPECT_EQ(TypeOf<GameObject>(), parameter) << expected.name;
        }
        else
        {
            // ASSERT stops this test here on null, since the next lines dereference parameter.
            ASSERT_NE(nullptr, parameter) << expected.name;
            EXPECT_EQ(expected.parameterClassID, parameter->GetPersistentTypeID()) << expected.name;
            // The registry lookup must give back the very same Type object, not just one with an
            // equal id.
            EXPECT_EQ(TypeRegistry::Get().FindTypeByPersistentID(expected.parameterClassID), parameter) << expected.name;
        }
    }
}

// Ids 100000 to 100011 each name one type in list order; ids just around that range and the object
// ids give null.
TEST(ModuleMessages, NonObjectTypesResolveByClassIDOnly)
{
    const char* const names[] = {"int", "bool", "float", "MonoObject", "Collision", "Vector3f", "RootMotionData",
        "Collision2D", "AudioMixerLiveUpdateFloat", "AudioMixerLiveUpdateBool", "Polygon2D", "void"};
    // Twelve names, so the loop covers ids 100000 through 100011.
    for (int32_t i = 0; i < 12; ++i)
    {
        const Type* type = GetNonObjectType(100000 + i);
        ASSERT_NE(nullptr, type) << i;
        EXPECT_STREQ(names[i], type->GetName());
        EXPECT_EQ(100000 + i, type->GetPersistentTypeID());
    }
    // 99999 and 100012 lie just outside the range; 1, used above for GameObject, is not a
    // non-object type either.
    for (int32_t classID : {-1, 0, 1, 99999, 100012})
        EXPECT_EQ(nullptr, GetNonObjectType(classID)) << classID;
}

TEST(ModuleMessages, PauseCarriesOneByteAndQuitNoArgument)
{
    MessageData pause;
    // Stores the bool value with the pause message's parameter type, which the next check reads
    // back by name.
    pause.SetData(true, kOnApplicationPause.GetParameterType());
    EXPECT_STREQ("bool", pause.GetType()->GetName());
    // One byte: the rest of the value cell stays clear.
    EXPECT_EQ(1u, pause.GetData<uint64_t>());
    // Read back at its own width, the value is true.
    EXPECT_TRUE(pause.GetData<bool>());

    // Default-constructed, so its type is the same null as quit's parameter type.
    const MessageData quit;
    EXPECT_EQ(quit.GetType(), kOnApplicationQuit.GetParameterType());
    EXPECT_EQ(nullptr, kOnApplicationQuit.GetParameterType());
}
}
