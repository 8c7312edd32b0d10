/*
 * Tests for definition indexing, handler resolution and message delivery. MessageDefinitionsTest
 * puts definitions into a list of its own, then drives IndexDefinitions or a local MessageHandler
 * with that list. Its recording handlers are templated on a number and append "type:N:index" to a
 * shared call list. MessageTestEnsure builds GameObjects in a test scene with receiver components
 * from the test support. Those receivers append the pings they get to a shared log, which each
 * test takes and clears.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<std::string> MessageTestLogMessages(const LogCapture& capture)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : capture.Entries())
        messages.push_back(entry.message);
    return messages;
}

// Definitions in a list of their own, indexed by a handler of the test's own.
class MessageDefinitionsTest : public ::testing::Test
{
protected:
    MessageIdentifier& Define(const char* name, int32_t options = MessageIdentifier::kNoOptions, const Type* parameterType = nullptr, const char* scriptName = nullptr)
    {
        // The unique_ptr owns the definition, and the list holds the same pointer, as the
        // constructor appends it.
        m_Storage.emplace_back(new MessageIdentifier(m_Definitions, name, options, parameterType, scriptName));
        return *m_Storage.back();
    }

    std::vector<std::string> IndexedNames() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < m_Definitions.size(); ++i)
        {
            // Also checks that each definition's index equals its position after sorting.
            EXPECT_EQ(int32_t(i), m_Definitions[i]->GetIndex());
            names.push_back(m_Definitions[i]->GetName());
        }
        return names;
    }

    MessageDefinitionList m_Definitions;
    std::vector<std::unique_ptr<MessageIdentifier>> m_Storage;
};

std::vector<std::string>& MessageTestCalls()
{
    // Shared across tests, so each test clears it before recording.
    static std::vector<std::string> calls;
    return calls;
}

template<int N>
void MessageTestRecordingHandler(Mirux::Component& receiver, int32_t messageIndex, MessageData&)
{
    MessageTestCalls().push_back(std::string(receiver.GetType()->GetName()) + ":" + std::to_string(N) + ":" + std::to_string(messageIndex));
}

class MessageTestEnsure : public ::testing::Test
{
protected:
    // Returns the log and empties it, so the next read sees only later pings.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log = GameObjectTestLog();
        GameObjectTestLog().clear();
        return log;
    }

    GameObjectTestScene m_Scene;
};
}

TEST_F(MessageDefinitionsTest, MaskMessagesComeFirstThenNamesInByteOrder)
{
    Define("Zeta");
    Define("beta", MessageIdentifier::kSendToScripts);
    Define("Omega", MessageIdentifier::kHasSupportedMessageBit);
    Define("Beta");
    Define("Alpha", MessageIdentifier::kSendToScripts | MessageIdentifier::kHasSupportedMessageBit);
    EXPECT_EQ(-1, m_Definitions[0]->GetIndex());

    // Alpha and Omega carry the mask option and come first. The rest follow in byte order: "Beta"
    // and "Zeta" before lowercase "beta".
    EXPECT_EQ(2, MessageIdentifier::IndexDefinitions(m_Definitions));
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Omega", "Beta", "Zeta", "beta"}), IndexedNames());
}

TEST_F(MessageDefinitionsTest, ConflictingDefinitionsAreLoggedForTheLaterOneAndAllStay)
{
    MessageIdentifier& first = Define("OnHit", MessageIdentifier::kSendToScripts, TypeOf<Mirux::Component>());
    MessageIdentifier& typed = Define("OnHit", MessageIdentifier::kSendToScripts, TypeOf<GameObject>());
    MessageIdentifier& optioned = Define("OnHit", MessageIdentifier::kNoOptions, TypeOf<Mirux::Component>());
    MessageIdentifier& scripted = Define("OnHit", MessageIdentifier::kSendToScripts, TypeOf<Mirux::Component>(), "HitInfo");
    Define("OnMiss");

    LogCapture capture;
    MessageIdentifier::IndexDefinitions(m_Definitions);
    const std::string definitions = "There are conflicting definitions of the message: OnHit. The parameter of one message has to be the same across all definitions of that message.";
    // Each later definition is compared with the first. typed differs in parameter type, giving
    // the definitions text. optioned differs in options, giving the options text. scripted differs
    // in script name, giving the definitions text again.
    EXPECT_EQ((std::vector<std::string>{definitions, "There are conflicting options of the message: OnHit", definitions}), MessageTestLogMessages(capture));
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        EXPECT_EQ(kLogTypeError, entry.type);
        EXPECT_EQ(0, entry.instanceID);
    }
    // Equal names keep their construction order.
    EXPECT_EQ((std::vector<std::string>{"OnHit", "OnHit", "OnHit", "OnHit", "OnMiss"}), IndexedNames());
    EXPECT_EQ(0, first.GetIndex());
    EXPECT_EQ(1, typed.GetIndex());
    EXPECT_EQ(2, optioned.GetIndex());
    EXPECT_EQ(3, scripted.GetIndex());
}

TEST_F(MessageDefinitionsTest, AtMostThirtyTwoMessagesOwnAMaskBit)
{
    for (int i = 0; i < 33; ++i)
    {
        // The names are static because Define stores the name pointer without copying it.
        static char names[33][8];
        snprintf(names[i], sizeof(names[i]), "M%02d", i);
        Define(names[i], MessageIdentifier::kHasSupportedMessageBit);
    }
    Define("A");

    LogCapture capture;
    // M00 to M31 keep the bit. M32 loses it and, after the second sort, lands behind "A" at index
    // 33.
    EXPECT_EQ(32, MessageIdentifier::IndexDefinitions(m_Definitions));
    EXPECT_EQ((std::vector<std::string>{"The message M32 cannot have a supported-message bit: at most 32 messages can. It is sent without one."}),
        MessageTestLogMessages(capture));
    EXPECT_STREQ("M31", m_Definitions[31]->GetName());
    EXPECT_STREQ("A", m_Definitions[32]->GetName());
    EXPECT_STREQ("M32", m_Definitions[33]->GetName());
    EXPECT_FALSE(m_Definitions[33]->HasOption(MessageIdentifier::kHasSupportedMessageBit));
}

TEST_F(MessageDefinitionsTest, HandlersAreInheritedFromTheNearestAncestor)
{
    MessageIdentifier& first = Define("First");
    MessageIdentifier& second = Define("Second");
    MessageIdentifier& scriptOnly = Define("ScriptOnly", MessageIdentifier::kSendToScripts);
    MessageHandler handler;
    handler.Initialize(TypeRegistry::Get(), TypeOf<Object>(), m_Definitions);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), first, &MessageTestRecordingHandler<1>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), second, &MessageTestRecordingHandler<2>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageTestDerived>(), first, &MessageTestRecordingHandler<3>, nullptr);
    handler.RegisterAllMessagesHandler(TypeOf<MessageTestBase>(), &MessageTestRecordingHandler<4>, nullptr);
    handler.ResolveCallbacks();
    // The tables cover only Object's range, which holds 12 fewer types than the registry's runtime
    // type count.
    EXPECT_EQ(int32_t(TypeRegistry::Get().GetRuntimeTypeCount()), handler.GetClassCount() + 12);
    EXPECT_EQ(3, handler.GetMessageCount());

    GameObjectTestScene scene;
    MessageTestMostDerived& mostDerived = scene.MakeDetached<MessageTestMostDerived>();
    MessageTestBase& base = scene.MakeDetached<MessageTestBase>();
    MessageTestCalls().clear();
    MessageData data;
    for (Mirux::Component* receiver : {static_cast<Mirux::Component*>(&mostDerived), static_cast<Mirux::Component*>(&base)})
    {
        for (const MessageIdentifier* message : {&first, &second, &scriptOnly})
            handler.HandleMessage(*receiver, int32_t(receiver->GetRuntimeTypeIndex()), message->GetIndex(), data);
    }
    // Indices by name: First 0, ScriptOnly 1, Second 2.
    EXPECT_EQ((std::vector<std::string>{"MessageTestMostDerived:3:0", "MessageTestMostDerived:2:2", "MessageTestMostDerived:4:1",
                  "MessageTestBase:1:0", "MessageTestBase:2:2", "MessageTestBase:4:1"}),
        MessageTestCalls());

    const int32_t componentIndex = int32_t(TypeOf<Mirux::Component>()->GetRuntimeTypeIndex());
    // Component registered nothing and has no ancestor that did.
    EXPECT_FALSE(handler.HasMessageCallback(componentIndex, first.GetIndex()));
    // Indices outside the tables are never served.
    EXPECT_FALSE(handler.HasMessageCallback(handler.GetClassCount(), first.GetIndex()));
    // Message indices -1 and 3 fall outside the three definitions.
    EXPECT_FALSE(handler.HasMessageCallback(int32_t(mostDerived.GetRuntimeTypeIndex()), -1));
    EXPECT_FALSE(handler.HasMessageCallback(int32_t(mostDerived.GetRuntimeTypeIndex()), 3));
    EXPECT_EQ(nullptr, handler.GetMessageForIndex(3));
}

TEST_F(MessageDefinitionsTest, MismatchingParameterTypeIsReportedAndNeverServed)
{
    MessageIdentifier& plain = Define("Plain");
    MessageIdentifier& withComponent = Define("WithComponent", MessageIdentifier::kNoOptions, TypeOf<Mirux::Component>());
    MessageHandler handler;
    handler.Initialize(TypeRegistry::Get(), TypeOf<Object>(), m_Definitions);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), plain, &MessageTestRecordingHandler<1>, TypeOf<Mirux::Component>());
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), withComponent, &MessageTestRecordingHandler<2>, TypeOf<GameObject>());
    handler.RegisterMessageCallback(TypeOf<MessageTestDerived>(), withComponent, &MessageTestRecordingHandler<3>, TypeOf<Mirux::Component>());

    LogCapture capture;
    // The log follows class order, then message order. Base reports Plain (it expects Component
    // while Plain has no type), then WithComponent (GameObject against Component). base + 1 and
    // base + 2 report only the Plain handler they inherited, because Derived's own WithComponent
    // handler matches.
    handler.ResolveCallbacks();
    // The subclasses inherit the mismatching handler of "Plain" and are reported too.
    const int32_t base = int32_t(TypeOf<MessageTestBase>()->GetRuntimeTypeIndex());
    ASSERT_EQ(3u, TypeOf<MessageTestBase>()->GetDescendantCount());
    auto plainMismatch = [](int32_t typeIndex) {
        return "The message: Plain in the class with type index: " + std::to_string(typeIndex)
            + " uses a parameter type that is different from the message's parameter type: Component != null.";
    };
    EXPECT_EQ((std::vector<std::string>{plainMismatch(base),
                  "The message: WithComponent in the class with type index: " + std::to_string(base)
                      + " uses a parameter type that is different from the message's parameter type: GameObject != Component.",
                  plainMismatch(base + 1), plainMismatch(base + 2)}),
        MessageTestLogMessages(capture));

    EXPECT_FALSE(handler.HasMessageCallback(base, plain.GetIndex()));
    EXPECT_FALSE(handler.HasMessageCallback(base, withComponent.GetIndex()));
    // Derived's own handler expects the message's type, so its bit is set.
    EXPECT_TRUE(handler.HasMessageCallback(int32_t(TypeOf<MessageTestDerived>()->GetRuntimeTypeIndex()), withComponent.GetIndex()));
}

TEST_F(MessageDefinitionsTest, RegistrationBeforeIndexingIsRefused)
{
    MessageIdentifier& early = Define("Early");
    MessageHandler handler;
    LogCapture capture;
    // Nothing indexed m_Definitions, so the definition's index is still -1.
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), early, &MessageTestRecordingHandler<1>, nullptr);
    EXPECT_EQ((std::vector<std::string>{"The message Early is registered before the messages are indexed; the handler is ignored."}),
        MessageTestLogMessages(capture));
}

TEST_F(MessageTestEnsure, DeliveryFollowsTheListAsHandlersChangeIt)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    GameObjectTestReceiver& a = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestReceiver& b = m_Scene.Add<GameObjectTestSubReceiver>(go);
    GameObjectTestReceiver& c = m_Scene.Add<GameObjectTestReceiver>(go);
    a.label = "A";
    b.label = "B";
    c.label = "C";
    // A leaves: B moves into A's index and waits for the next delivery; C
    // appends D, which is reached in this one.
    a.onPing = [&](GameObjectTestReceiver& self) {
        self.onPing = nullptr;
        go.RemoveComponentAtIndex(go.IndexOfComponent(&self));
    };
    c.onPing = [&](GameObjectTestReceiver& self) {
        self.onPing = nullptr;
        m_Scene.Add<GameObjectTestReceiver>(go).label = "D";
    };
    TakeLog();
    MessageData data;
    go.SendMessageAny(kGameObjectTestPing, data);
    // A removes itself during its ping, and B shifts into index 0, which this delivery has already
    // passed. D is appended by C and reached in the same pass.
    EXPECT_EQ((std::vector<std::string>{"A:ping", "C:ping", "D:ping"}), TakeLog());
    go.SendMessageAny(kGameObjectTestPing, data);
    EXPECT_EQ((std::vector<std::string>{"B:ping", "C:ping", "D:ping"}), TakeLog());
    EXPECT_TRUE(go.WillHandleMessage(kGameObjectTestPing));
    EXPECT_FALSE(go.WillHandleMessage(kGameObjectTestNotForScripts));
}

TEST_F(MessageTestEnsure, HandlerDestroyingItsGameObjectEndsTheDelivery)
{
    GameObject& go = m_Scene.MakeGameObject("Host");
    GameObjectTestReceiver& a = m_Scene.Add<GameObjectTestReceiver>(go);
    GameObjectTestReceiver& b = m_Scene.Add<GameObjectTestReceiver>(go);
    a.label = "A";
    b.label = "B";
    // Destroying the GameObject stops the delivery, so B is never pinged and ends detached.
    a.onPing = [&](GameObjectTestReceiver&) { DestroySingleObject(&go); };
    TakeLog();
    MessageData data;
    go.SendMessageAny(kGameObjectTestPing, data);
    EXPECT_EQ((std::vector<std::string>{"A:ping"}), TakeLog());
    EXPECT_EQ(nullptr, b.GetGameObjectPtr());
}

TEST_F(MessageTestEnsure, ScriptComponentsReceiveOnlyScriptMessagesThroughTheirAllMessagesHandler)
{
    GameObject& go = m_Scene.MakeGameObject("Scripted");
    GameObjectTestScript& script = m_Scene.Add<GameObjectTestScript>(go);
    script.methods = {"GameObjectTestScriptCall", "GameObjectTestScriptWhileEnabled", "GameObjectTestNotForScripts", "GameObjectTestScriptMasked"};
    MessageData data;
    for (const MessageIdentifier* message : {&kGameObjectTestScriptCall, &kGameObjectTestScriptWhileEnabled, &kGameObjectTestNotForScripts})
        go.SendMessageAny(*message, data);
    script.enabled = false;
    go.SendMessageAny(kGameObjectTestScriptWhileEnabled, data);
    go.SendMessageAny(kGameObjectTestScriptCall, data);
    // NotForScripts is not delivered even though the script lists it. While the script is
    // disabled, WhileEnabled is skipped but ScriptCall still arrives.
    EXPECT_EQ((std::vector<std::string>{"GameObjectTestScriptCall", "GameObjectTestScriptWhileEnabled", "GameObjectTestScriptCall"}), script.calls);

    // The filter answers for the all-messages handler.
    EXPECT_TRUE(go.WillHandleMessage(kGameObjectTestScriptCall));
    EXPECT_FALSE(go.WillHandleMessage(kGameObjectTestNotForScripts));
    script.methods.clear();
    // With no methods the filter answers false, even though the all-messages handler's bit stays
    // set.
    EXPECT_FALSE(go.WillHandleMessage(kGameObjectTestScriptCall));

    // Mask bits: messages with a bit and kSendToScripts that the script implements.
    const MessageHandler& handler = MessageHandler::Get();
    ASSERT_LT(kGameObjectTestScriptMasked.GetIndex(), handler.GetMaskMessageCount());
    // methods was just cleared, so the script supports no mask message.
    EXPECT_EQ(0u, ComputeScriptSupportedMessages(handler, script));
    script.methods = {"GameObjectTestScriptMasked", "GameObjectTestScriptCall"};
    go.UpdateSupportedMessages();
    // Only Masked sets a bit, at its own index; that index is below the mask count, as asserted
    // above.
    EXPECT_EQ(1u << kGameObjectTestScriptMasked.GetIndex(), go.GetSupportedMessages());
}

TEST_F(MessageTestEnsure, MessageToAllGameObjectsReachesTheActiveOnes)
{
    GameObject& tagged = m_Scene.MakeGameObject("Tagged");
    GameObject& untagged = m_Scene.MakeGameObject("Untagged");
    GameObject& inactive = m_Scene.MakeGameObject("Inactive");
    GameObject& skipped = m_Scene.MakeGameObject("Skipped");
    for (GameObject* go : {&tagged, &untagged, &inactive, &skipped})
        m_Scene.Add<GameObjectTestReceiver>(*go).label = go->GetName();
    tagged.SetTag(2);
    tagged.Activate();
    skipped.Activate();
    untagged.Activate();
    // The tagged object's handler deactivates one that would come later.
    tagged.QueryComponent<GameObjectTestReceiver>()->onPing = [&](GameObjectTestReceiver&) { skipped.SetActive(false); };
    TakeLog();

    MessageData data;
    SendMessageToAllGameObjects(kGameObjectTestPing, data);
    // Inactive was never activated. Skipped is deactivated by Tagged's handler during the same
    // sweep and is not reached.
    EXPECT_EQ((std::vector<std::string>{"Tagged:ping", "Untagged:ping"}), TakeLog());
}
