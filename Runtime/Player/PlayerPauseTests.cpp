/*
 * Tests the player's pause, focus, quit, low-memory and run-in-background entry points against a
 * minimal started engine. A global environment registers the needed classes once and routes the
 * pause, focus and quit messages of the test receiver type to a recorder. Each fixture installs
 * build settings, player settings and input managers and one pause callback. The fakes for VR
 * device, audio, director and screen, the network managers, the callbacks and the recorder all
 * append to one shared log, and tests compare exact ordered log contents. TakeLog drains the log
 * between steps, and TearDown returns the engine to the running state before the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IDirector.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPauseTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Testing/TestVRDevice.h"

// A function-local static, so the log is built on first call whatever the order in which
// file-level objects of the executable are initialized.
std::vector<std::string>& PlayerPauseTestLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Stands in for the network managers of slots 13 and 14.
class PlayerPauseTestNetworkManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(PlayerPauseTestNetworkManager, GlobalGameManager)
public:
    PlayerPauseTestNetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    // The label set by the quit test tells the two manager slots apart in the log, as in
    // "Network:network shut down".
    void NetworkOnApplicationQuit() override { PlayerPauseTestLog().push_back(label + ":network shut down"); }

    // Stays empty unless the test assigns it after MakeManager.
    std::string label;
};

Type PlayerPauseTestReceiver::s_TypeRecord;
Type PlayerPauseTestNetworkManager::s_TypeRecord;

void PlayerPauseTestReceiver::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PlayerPauseTestReceiver>("PlayerPauseTestReceiver", "", 94101, kTypeNoFlags));
}

void PlayerPauseTestNetworkManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PlayerPauseTestNetworkManager>("PlayerPauseTestNetworkManager", "", 94102, kTypeNoFlags));
}

namespace
{
// Registered for all three application messages. It builds "<game object name>:<message name>" and
// appends ":true" or ":false" when the message carries a bool. It logs the line, then runs the
// receiver's onMessage hook so a test can act in the middle of a delivery. For example, focus loss
// on "A" logs "A:OnApplicationFocus:false", while quit carries no data and logs
// "First:OnApplicationQuit".
void PlayerPauseTestRecordMessage(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    // The engine tests of this executable register the engine's classes after
    // this table was made, which renumbers the classes: a sample scene's
    // component may then arrive here.
    if (!receiver.Is<PlayerPauseTestReceiver>())
        return;
    // An index with no message is logged as "?" rather than dereferenced.
    const MessageIdentifier* message = MessageHandler::Get().GetMessageForIndex(messageIndex);
    std::string line = std::string(receiver.GetGameObject().GetName()) + ":" + (message != nullptr ? message->GetName() : "?");
    // Only messages registered with a parameter type carry data, so reading a bool is limited to
    // those.
    if (data.GetType() != nullptr)
        line += data.GetData<bool>() ? ":true" : ":false";
    PlayerPauseTestLog().push_back(line);
    // The static_cast is valid only because of the Is<PlayerPauseTestReceiver> check above.
    PlayerPauseTestReceiver& self = static_cast<PlayerPauseTestReceiver&>(receiver);
    // An empty std::function is skipped; calling it would throw.
    if (self.onMessage)
        self.onMessage();
}

class PlayerPauseTestEnvironment : public ::testing::Environment
{
public:
    // Runs once before any test. It registers the non-object types and the listed classes, sets up
    // the class-level state of four of them, builds the message table over the registered types
    // and attaches the recorder. Initialize comes after registration so the table includes the two
    // test classes.
    void SetUp() override
    {
        TypeRegistry::Get().RegisterNonObjectTypes();
        RegisterClassesForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, GameManager, GlobalGameManager,
            BuildSettings, PlayerSettings, InputManager, TimeManager, PlayerPauseTestReceiver, PlayerPauseTestNetworkManager>();
        GameObject::InitializeClass();
        Transform::InitializeClass();
        PlayerSettings::InitializeClass();
        InputManager::InitializeClass();
        MessageHandler& handler = MessageHandler::Get();
        handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
        // Each message is registered with its own parameter type, which is what lets the recorder
        // tell the pause and focus bools from the data-free quit.
        for (MessageIdentifier* message : {&kOnApplicationPause, &kOnApplicationFocus, &kOnApplicationQuit})
            handler.RegisterMessageCallback(TypeOf<PlayerPauseTestReceiver>(), *message, &PlayerPauseTestRecordMessage, message->GetParameterType());
        // Resolving comes after all three registrations, so it sees the whole set.
        handler.ResolveCallbacks();
    }

    // Only Transform and GameObject have class-level clean-up here, undone in the reverse of their
    // set-up order.
    void TearDown() override
    {
        Transform::CleanupClass();
        GameObject::CleanupClass();
    }
};

::testing::Environment* const s_PlayerPauseTestEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerPauseTestEnvironment);

// Logs each question as "vr:allow <from>-><to>" with the numeric states and answers with allow, so
// a test can make the device refuse. For example, running to paused logs "vr:allow 0->2".
class PlayerPauseTestVRDevice : public TestVRDevice
{
public:
    bool AllowPauseStateChange(int32_t from, int32_t to) override
    {
        PlayerPauseTestLog().push_back("vr:allow " + std::to_string(from) + "->" + std::to_string(to));
        return allow;
    }
    void SetPaused(bool paused) override { PlayerPauseTestLog().push_back(paused ? "vr:paused" : "vr:running"); }

    // True by default; a test sets it to false to check that a refused change leaves the state as
    // it was.
    bool allow = true;
};

class PlayerPauseTestAudio : public IAudio
{
public:
    void SetPlayerPaused(bool paused) override { PlayerPauseTestLog().push_back(paused ? "audio:paused" : "audio:running"); }
    void StopPlayers() override { PlayerPauseTestLog().push_back("audio:stop players"); }
};

class PlayerPauseTestDirector : public IDirector
{
public:
    void NotifyPause(bool paused) override { PlayerPauseTestLog().push_back(paused ? "director:paused" : "director:running"); }
};

// Reports a fixed 640×480 size. The cursor visibility starts hidden, so the quit test can see it
// turned visible.
class PlayerPauseTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
    bool GetCursorVisible() override { return m_Visible; }
    void SetCursorVisible(bool visible) override { m_Visible = visible; }

    bool m_Visible = false;
};

void PlayerPauseTestCallback(bool paused)
{
    PlayerPauseTestLog().push_back(paused ? "callback:true" : "callback:false");
}

// The user data is read as a C string and used as the line's prefix, so the log shows which
// registration ran and with what data.
void PlayerPauseTestCallbackWithData(void* userData, bool paused)
{
    PlayerPauseTestLog().push_back(std::string(static_cast<const char*>(userData)) + (paused ? ":true" : ":false"));
}

// The time the fake clock returns; a test moves time by assigning to it.
double s_PlayerPauseTestNow = 0.0;

double PlayerPauseTestClock()
{
    return s_PlayerPauseTestNow;
}

// A started engine as far as these entry points look: build settings,
// player settings, input and time managers in the manager table, the
// running state, and one pause callback listening.
class PlayerPauseTest : public ::testing::Test
{
protected:
    // The managers go through m_Managers so that TearDown's Restore can undo the slot changes. The
    // log is cleared last so nothing from set-up reaches the first TakeLog.
    void SetUp() override
    {
        m_BuildSettings = MakeManager<BuildSettings>(ManagerContext::kBuildSettings);
        m_PlayerSettings = MakeManager<PlayerSettings>(ManagerContext::kPlayerSettings);
        m_Input = MakeManager<InputManager>(ManagerContext::kInputManager);
        GlobalCallbacks::Get().playerPauseChanged.Register(&PlayerPauseTestCallback);
        PlayerPauseTestLog().clear();
    }

    // The fakes are locals of the tests, so they are detached first and no pointer to them
    // outlives the test. The state is then set back to running without notifying, queued pause
    // messages are flushed so none reach the next test, and the made objects are destroyed newest
    // first before the manager table is restored.
    void TearDown() override
    {
        SetIVRDevice(nullptr);
        SetIAudio(nullptr);
        SetIDirector(nullptr);
        SetScreenManager(nullptr);
        SetPlayerPause(kPlayerRunning, false);
        DeliverDeferredApplicationPauseMessages();
        GlobalCallbacks::Get().playerPauseChanged.Unregister(&PlayerPauseTestCallback);
        // The `i-- > 0` form counts down without unsigned wraparound and does nothing on an empty
        // vector.
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            // Objects are looked up by ID, so any that are already gone are skipped instead of
            // destroyed twice.
            if (Object* object = Object::IDToPointer(m_Objects[i]))
                DestroyObjectImmediate(object);
        }
        m_Managers.Restore();
        PlayerPauseTestLog().clear();
    }

    template<class T>
    T* MakeManager(int slot)
    {
        return m_Managers.Make<T>(slot);
    }

    // An active game object with a transform and a receiver.
    GameObject& MakeReceiver(const char* name, bool active = true)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        // The ID is kept for TearDown, which destroys what is still found.
        m_Objects.push_back(gameObject->GetInstanceID());
        AddComponentUnchecked(*gameObject, TypeOf<Transform>());
        AddComponentUnchecked(*gameObject, TypeOf<PlayerPauseTestReceiver>());
        // An inactive receiver is left out of the focus and quit deliveries, which the tests rely
        // on.
        if (active)
            gameObject->Activate();
        return *gameObject;
    }

    // The order among game objects is the active lists' own.
    static std::vector<std::string> SortedPrefix(std::vector<std::string> log, size_t count)
    {
        // Only the first count lines are sorted, because the order among game objects is not fixed
        // while the lines after them are. min keeps a short log in range. For example,
        // {"Second:OnApplicationQuit", "First:OnApplicationQuit", "audio:stop players"} with count
        // 2 becomes First, Second, audio.
        std::sort(log.begin(), log.begin() + std::min(count, log.size()));
        return log;
    }

    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        // The swap empties the shared log and hands back its lines in one step.
        log.swap(PlayerPauseTestLog());
        return log;
    }

    BuildSettings* m_BuildSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    InputManager* m_Input = nullptr;
    PlayerTestManagerTable m_Managers;
    // Instance IDs rather than pointers, so TearDown can tell which objects still exist.
    std::vector<int32_t> m_Objects;
};

// One transition. The before states are applied without notifying, then request is made with
// notify. The case expects the stored state to be expected and the log to equal told.
struct PlayerPauseTransitionCase
{
    std::vector<PlayerPauseState> before;
    PlayerPauseState request;
    bool notify;
    PlayerPauseState expected;
    std::vector<std::string> told;
};
}

TEST_F(PlayerPauseTest, TransitionsStoreTheStateAndTellOnlyForRunningAndPaused)
{
    // These cases show the rules. Pausing (1) tells VR and audio but not the callbacks or VR
    // SetPaused. A request from paused to pausing, or for the current state, keeps the state and
    // tells no one.
    const std::vector<PlayerPauseTransitionCase> cases = {
        {{}, kPlayerPaused, true, kPlayerPaused, {"vr:allow 0->2", "audio:paused", "callback:true", "vr:paused"}},
        {{kPlayerPaused}, kPlayerRunning, true, kPlayerRunning, {"vr:allow 2->0", "audio:running", "callback:false", "vr:running"}},
        // A paused application is not half-resumed: nobody is even asked.
        {{kPlayerPaused}, kPlayerPausing, true, kPlayerPaused, {}},
        {{}, kPlayerPausing, true, kPlayerPausing, {"vr:allow 0->1", "audio:paused"}},
        {{kPlayerPausing}, kPlayerRunning, true, kPlayerRunning, {"vr:allow 1->0", "audio:running", "callback:false", "vr:running"}},
        {{kPlayerPausing}, kPlayerPaused, true, kPlayerPaused, {"vr:allow 1->2", "audio:paused", "callback:true", "vr:paused"}},
        // Without notify the callbacks stay silent; the VR device is still told.
        {{}, kPlayerPaused, false, kPlayerPaused, {"vr:allow 0->2", "audio:paused", "vr:paused"}},
        {{kPlayerPaused}, kPlayerPaused, true, kPlayerPaused, {}},
    };
    PlayerPauseTestVRDevice vr;
    PlayerPauseTestAudio audio;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const PlayerPauseTransitionCase& c = cases[i];
        // The fakes are detached while the starting state is built, so only the requested
        // transition reaches them.
        SetIVRDevice(nullptr);
        SetIAudio(nullptr);
        SetPlayerPause(kPlayerRunning, false);
        for (PlayerPauseState state : c.before)
            SetPlayerPause(state, false);
        // ASSERT stops the test if a case's starting state could not be reached, since its
        // expectations would be meaningless.
        ASSERT_EQ(c.before.empty() ? kPlayerRunning : c.before.back(), GetPlayerPause()) << "case " << i;
        SetIVRDevice(&vr);
        SetIAudio(&audio);
        TakeLog();

        SetPlayerPause(c.request, c.notify);
        EXPECT_EQ(c.expected, GetPlayerPause()) << "case " << i;
        EXPECT_EQ(c.told, TakeLog()) << "case " << i;
    }
}

// The director follows audio for each change and is told about pausing too, even with notify
// false.
TEST_F(PlayerPauseTest, TheDirectorGetsTheAudioPauseValueAfterTheAudioModule)
{
    PlayerPauseTestAudio audio;
    PlayerPauseTestDirector director;
    SetIAudio(&audio);
    SetIDirector(&director);
    TakeLog();
    SetPlayerPause(kPlayerPausing, false);
    SetPlayerPause(kPlayerRunning, false);
    const std::vector<std::string> expected = {"audio:paused", "director:paused", "audio:running", "director:running"};
    EXPECT_EQ(expected, TakeLog());
}

// With no build settings in their slot, the pause and focus calls change nothing and log nothing.
// After the build settings are restored, a refusing VR device leaves the state running, and only
// its question is logged.
TEST_F(PlayerPauseTest, NothingChangesBeforeTheEngineStartsOrWhenTheVRDeviceRefuses)
{
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    SetPlayerPause(kPlayerPaused);
    MakeReceiver("Listener");
    SetApplicationFocus(false);
    EXPECT_TRUE(GetApplicationFocus());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(TakeLog().empty());

    SetManagerInContext(ManagerContext::kBuildSettings, m_BuildSettings);
    PlayerPauseTestVRDevice vr;
    vr.allow = false;
    SetIVRDevice(&vr);
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ((std::vector<std::string>{"vr:allow 0->2"}), TakeLog());
}

TEST_F(PlayerPauseTest, OutOfRangeStateIsRefusedWithAnError)
{
    // 3 and -1 lie on either side of the valid range 0 to 2. Each is refused with exactly one
    // error, the state is unchanged and no one is told.
    for (int32_t state : {3, -1})
    {
        LogCapture capture;
        SetPlayerPause(static_cast<PlayerPauseState>(state));
        EXPECT_EQ(kPlayerRunning, GetPlayerPause());
        EXPECT_TRUE(TakeLog().empty());
        const std::vector<LogCapture::Entry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("SetPlayerPause: the pause state must be 0, 1 or 2.", entries[0].message);
    }
}

TEST_F(PlayerPauseTest, CallbacksWithUserDataReceiveItBeforeTheArgument)
{
    char name[] = "withData";
    // Registered after the fixture's plain callback, so in the expected log its line follows
    // "callback:…" for each change.
    GlobalCallbacks::Get().playerPauseChanged.Register(nullptr, &PlayerPauseTestCallbackWithData, name);
    SetPlayerPause(kPlayerPaused);
    SetPlayerPause(kPlayerRunning);
    GlobalCallbacks::Get().playerPauseChanged.Unregister(&PlayerPauseTestCallbackWithData, name);
    EXPECT_EQ((std::vector<std::string>{"callback:true", "withData:true", "callback:false", "withData:false"}), TakeLog());
}

// The fake clock starts at 100 and two updates settle the time manager. A 60-second pause is then
// ended, and the first frame after it must take fixedDeltaTime instead of a 60-second step.
TEST_F(PlayerPauseTest, AFrameAfterAPauseChangeTakesTheNominalStep)
{
    s_PlayerPauseTestNow = 100.0;
    const TimeManager::ClockFunction previous = TimeManager::SetClockFunction(&PlayerPauseTestClock);
    TimeManager* time = MakeManager<TimeManager>(ManagerContext::kTimeManager);
    time->ResetTime(true);
    time->Update();
    time->Update();

    SetPlayerPause(kPlayerPaused);
    s_PlayerPauseTestNow += 60.0;
    SetPlayerPause(kPlayerRunning);
    time->Update();
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), time->GetDeltaTime());
    // The previous clock is restored so later tests read the usual time.
    TimeManager::SetClockFunction(previous);
}

TEST_F(PlayerPauseTest, PausingReleasesTheCursorAndThePauseMessageIsTheCallers)
{
    PlayerPauseTestScreen screen;
    screen.SetCursorInsideWindow(true);
    SetScreenManager(&screen);
    MakeReceiver("Listener");

    // Pausing leaves the cursor outside the window and disallows its lock. Only the callback is
    // told, because receivers get OnApplicationPause only through SendApplicationPauseMessage.
    SetPlayerPause(kPlayerPaused);
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ((std::vector<std::string>{"callback:true"}), TakeLog());

    SendApplicationPauseMessage(true);
    EXPECT_EQ((std::vector<std::string>{"Listener:OnApplicationPause:true"}), TakeLog());
}

TEST_F(PlayerPauseTest, DeferredPauseMessagesGoOutOnceAtTheNextDelivery)
{
    MakeReceiver("Listener");
    // Repeated true requests collapse into one queued message. True and false are queued
    // separately, and delivery sends true first.
    DeferApplicationPauseMessage(true);
    DeferApplicationPauseMessage(true);
    DeferApplicationPauseMessage(false);
    EXPECT_TRUE(IsApplicationPauseMessageDeferred(true));
    EXPECT_TRUE(IsApplicationPauseMessageDeferred(false));
    // A pause change does not send queued messages; only DeliverDeferredApplicationPauseMessages
    // does.
    SetPlayerPause(kPlayerPaused, false);
    EXPECT_TRUE(TakeLog().empty());

    DeliverDeferredApplicationPauseMessages();
    EXPECT_EQ((std::vector<std::string>{"Listener:OnApplicationPause:true", "Listener:OnApplicationPause:false"}), TakeLog());
    EXPECT_FALSE(IsApplicationPauseMessageDeferred(true));
    EXPECT_FALSE(IsApplicationPauseMessageDeferred(false));
    DeliverDeferredApplicationPauseMessages();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PlayerPauseTest, FocusLossThenRegainReachesActiveObjectsInOrder)
{
    GameObject& a = MakeReceiver("A");
    GameObject& b = MakeReceiver("B");
    MakeReceiver("Inactive", false);
    // Whichever of A and B is reached first deactivates the other and makes
    // a new object: neither is reached in that delivery.
    std::string firstReached;
    // The firstReached guard makes the hook act only once, on whichever receiver the delivery
    // reaches first.
    auto hook = [&](GameObject& self, GameObject& other)
    {
        if (!firstReached.empty())
            return;
        firstReached = self.GetName();
        other.SetActive(false);
        MakeReceiver("Late");
    };
    a.QueryComponent<PlayerPauseTestReceiver>()->onMessage = [&]() { hook(a, b); };
    b.QueryComponent<PlayerPauseTestReceiver>()->onMessage = [&]() { hook(b, a); };

    SetApplicationFocus(false);
    EXPECT_FALSE(GetApplicationFocus());
    // Only the first reached object gets the loss. The other is deactivated, "Late" was created
    // during the delivery and is not reached, and "Inactive" never is.
    EXPECT_EQ((std::vector<std::string>{firstReached + ":OnApplicationFocus:false"}), TakeLog());
    SetApplicationFocus(true);
    EXPECT_TRUE(GetApplicationFocus());
    // On regain, the first reached object and the now-active "Late" are told, and the other stays
    // inactive. The first two lines are sorted because their order comes from the active lists.
    EXPECT_EQ((std::vector<std::string>{firstReached + ":OnApplicationFocus:true", "Late:OnApplicationFocus:true"}), SortedPrefix(TakeLog(), 2));
}

TEST_F(PlayerPauseTest, LowMemoryRunsItsCallbacksEvenBeforeTheEngineStarts)
{
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    // Static because a lambda converted to a plain function pointer cannot capture a local.
    static int s_Plain = 0;
    int withData = 0;
    void (*plain)() = []() { ++s_Plain; };
    void (*counted)(void*) = [](void* userData) { ++*static_cast<int*>(userData); };
    s_Plain = 0;
    GlobalCallbacks::Get().lowMemory.Register(plain);
    GlobalCallbacks::Get().lowMemory.Register(nullptr, counted, &withData);
    HandleLowMemory();
    HandleLowMemory();
    GlobalCallbacks::Get().lowMemory.Unregister(plain);
    GlobalCallbacks::Get().lowMemory.Unregister(counted, &withData);
    EXPECT_EQ(2, s_Plain);
    EXPECT_EQ(2, withData);
}

TEST_F(PlayerPauseTest, QuitSetsBothFlagsForGoodAndSendsTheQuitMessageEachTime)
{
    PlayerPauseTestAudio audio;
    SetIAudio(&audio);
    PlayerPauseTestScreen screen;
    screen.SetCursorInsideWindow(true);
    SetScreenManager(&screen);
    MakeManager<PlayerPauseTestNetworkManager>(ManagerContext::kNetworkManager)->label = "Network";
    MakeManager<PlayerPauseTestNetworkManager>(ManagerContext::kMasterServerInterface)->label = "MasterServer";
    MakeReceiver("First");
    MakeReceiver("Sleeping", false);
    MakeReceiver("Second");

    // The active receivers come first in either order, sorted by SortedPrefix; "Sleeping" is
    // inactive and absent. Then audio stops its players, then the network manager and the master
    // server manager shut down, in that order.
    const std::vector<std::string> quitLines = {"First:OnApplicationQuit", "Second:OnApplicationQuit", "audio:stop players",
        "Network:network shut down", "MasterServer:network shut down"};
    EXPECT_TRUE(RequestQuitFromPlayer(false));
    EXPECT_TRUE(m_Input->ShouldQuit());
    EXPECT_EQ(quitLines, SortedPrefix(TakeLog(), 2));
    // Quitting shows the cursor, takes it out of the window and disallows its lock.
    EXPECT_TRUE(screen.GetCursorVisible());
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    EXPECT_FALSE(screen.GetAllowCursorLock());

    // A later clean-up asks again: the message goes out again, the flags stay.
    EXPECT_TRUE(RequestQuitFromPlayer(true));
    EXPECT_EQ(quitLines, SortedPrefix(TakeLog(), 2));
    // A processed input frame does not clear the quit request.
    m_Input->ProcessInput(0.1f);
    m_Input->EndInputFrame();
    EXPECT_TRUE(m_Input->ShouldQuit());
}

TEST_F(PlayerPauseTest, QuitWithoutPlayerSettingsDoesNothing)
{
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    MakeReceiver("First");
    // Without player settings, the call still answers true, but it sets no quit flag and sends
    // nothing.
    EXPECT_TRUE(RequestQuitFromPlayer(false));
    EXPECT_FALSE(m_Input->ShouldQuit());
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PlayerPauseTest, RunInBackgroundFollowsThePlayerSettings)
{
    // The fixture's player settings start with runInBackground false, and no player settings also
    // gives false.
    EXPECT_FALSE(ShouldRunInBackground());
    m_PlayerSettings->runInBackground = true;
    EXPECT_TRUE(ShouldRunInBackground());
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_FALSE(ShouldRunInBackground());
}
