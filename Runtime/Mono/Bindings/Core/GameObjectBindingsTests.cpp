// Game object, component, behaviour and scriptable object bindings called
// from C#.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Adds a log counter to BindingTest. Each test runs one named C# check through RunCheck, and some
// then inspect the captured log.
class GameObjectBindingsTest : public BindingTest
{
protected:
    // Counts error entries whose message contains text and whose instance ID matches; 0 matches
    // messages tied to no object.
    static int CountErrors(const LogCapture& capture, const std::string& text, int instanceID)
    {
        int count = 0;
        for (const LogCapture::Entry& entry : capture.Entries())
        {
            if (entry.message.find(text) != std::string::npos && entry.instanceID == instanceID && entry.type == kLogTypeError)
                ++count;
        }
        return count;
    }
};
}

TEST_F(GameObjectBindingsTest, CreatePrimitiveOutsideTheKindsGivesNullAndCreatesNothing)
{
    LogCapture capture;
    RunCheck("GameObjectChecks", "PrimitivesOutsideTheKindsGiveNull");
    // Out-of-range kinds must return null with no log entry at all.
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GameObjectBindingsTest, CreatePrimitiveOfAKnownKindIsAnErrorUntilPrimitiveMeshesExist)
{
    LogCapture capture;
    RunCheck("GameObjectChecks", "PrimitiveMeshesAreNotAvailableYet");
    // Exactly one error naming "Cube", tied to no object.
    EXPECT_EQ(1, CountErrors(capture, "\"Cube\"", 0));
}

TEST_F(GameObjectBindingsTest, NewGameObjectsAreNamedAndHaveATransform)
{
    RunCheck("GameObjectChecks", "NewGameObjectsHaveANameAndATransform");
}

TEST_F(GameObjectBindingsTest, ActiveStatesAndQueriesOnInactiveObjects)
{
    RunCheck("GameObjectChecks", "ActivityOfAChildUnderAnInactiveParent");
}

TEST_F(GameObjectBindingsTest, ComponentArraysListsAndANullType)
{
    RunCheck("GameObjectChecks", "ComponentListsAndArrays");
}

TEST_F(GameObjectBindingsTest, TagNamesAreCheckedBeforeTheReceiverAndBadOnesOnlyLogged)
{
    LogCapture capture;
    RunCheck("GameObjectChecks", "LayersAndTags");
    // A layer outside 0 to 31 logs once, tied to no object.
    EXPECT_EQ(1, CountErrors(capture, "The layer needs to be in the range [0...31]", 0));
    // Live object: tied to it; after its destruction: to nothing.
    int tied = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        // Counts null-or-empty messages with any instance ID, plus undefined-name messages tied to
        // a live object; two are expected in all.
        if (entry.message == "Tag: tag name is null or empty." || (entry.message == "Tag: NoSuchTag is not defined." && entry.instanceID != 0))
            ++tied;
    }
    EXPECT_EQ(2, tied);
    // The undefined-name message logged for a destroyed receiver carries instance ID 0.
    EXPECT_EQ(1, CountErrors(capture, "Tag: NoSuchTag is not defined.", 0));
}

TEST_F(GameObjectBindingsTest, TheFastPathFindsOrGivesNullAndLayerNamesMakeMasks)
{
    // Layer 8 is named "Enemies" before the check, so the script can turn that name into a layer
    // and a mask.
    static_cast<TagManager*>(Object::IDToPointer(m_TagsID))->RegisterLayer(8, "Enemies");
    RunCheck("GameObjectChecks", "FastPathLookupsAndLayerMasks");
}

TEST_F(GameObjectBindingsTest, TagOfAGameObjectWhoseTagHasNoNameRaises)
{
    GameObject* gameObject = CreateGameObject("Untagged", "Transform", nullptr);
    // With the tag manager taken out of the context, get_tag cannot name the tag and must raise.
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
    RunCheck("GameObjectChecks", "TagWithoutATagManagerIsUndefined", ScriptingWrapperFor(gameObject));
    DestroyObjectImmediate(gameObject);
}

TEST_F(GameObjectBindingsTest, ComponentWithoutAGameObjectHasNoTransform)
{
    // Made with NewObject and never added to a game object, so get_transform has no game object to
    // answer from.
    HostTestBehaviour* detached = NewObject<HostTestBehaviour>();
    RunCheck("GameObjectChecks", "DetachedComponentsHaveNoTransform", ScriptingWrapperFor(detached));
    DestroySingleObject(detached);
}

TEST_F(GameObjectBindingsTest, AddedComponentsEnabledStatesAndScriptableObjects)
{
    RunCheck("GameObjectChecks", "AddedComponentsAndScriptableObjects");
}

TEST_F(GameObjectBindingsTest, SendMessageBroadcastAndUpwardsFromScripts)
{
    RunCheck("GameObjectChecks", "MessagesReachTheScriptComponents");
}

TEST_F(GameObjectBindingsTest, TheEngineReadsRequirementsSingleInstancesEditModeAndOrderFromScriptAttributes)
{
    RunCheck("AttributeChecks", "TheEngineReadsComponentAttributes");
}

TEST_F(GameObjectBindingsTest, AddingAComponentFollowsItsScriptAttributes)
{
    LogCapture capture;
    RunCheck("AttributeChecks", "RequirementsAndSingleInstancesAtWork");
    // Adding a second single-instance component is refused with this message.
    EXPECT_TRUE(capture.HasMessageContaining("A GameObject can only contain one 'OnlyOne' component."));
}
