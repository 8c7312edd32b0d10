// The tests' stand-in for GameCenterPlatform: every call the native side
// makes is recorded with its arguments as text, on whichever thread it
// came, and the fixture gives each test its own local service with a state
// file in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterRecords.h"
#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Threads/CurrentThread.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace GameCenterTesting
{
// One call into GameCenterPlatform as the script side would see it.
struct Call
{
    // The name the native side passed to the method invoker.
    std::string method;
    // The callback, taken from an object in the first argument when the method name lacks "Image";
    // otherwise null.
    ScriptingObject* object = nullptr;
    // Ints as digits, strings quoted, "null"; records and arrays as
    // "{field,field,...}".
    std::vector<std::string> values;
    // Lets a test check whether a call came on the main thread or on the service's completion
    // thread.
    std::thread::id thread;
};

// Guards Calls and DuringCall, because Record runs on the completion thread as well as the main
// thread.
inline std::mutex& CallsMutex()
{
    static std::mutex mutex;
    return mutex;
}
// A function-local static, so the list is shared by every test in the process; SetUp empties it.
inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}
// Run inside the next recorded call, on its thread.
inline std::function<void()>& DuringCall()
{
    static std::function<void()> during;
    return during;
}

// A null string becomes the bare word null, while a string holding "null" becomes "\"null\"", so
// the two stay apart.
inline std::string Quote(ScriptingString* text)
{
    return text == nullptr ? "null" : "\"" + std::string(ScriptingStringToCoreString(text).c_str()) + "\"";
}

// Only the records of SetFriends, SetUser and SetAchievementDescription are written out field by
// field; any other record becomes "?".
inline std::string DescribeRecord(const std::string& method, const void* value)
{
    if (method == "SetFriends" || method == "SetUser")
    {
        const GcUserProfileData& record = *static_cast<const GcUserProfileData*>(value);
        return "{" + Quote(record.userName) + "," + Quote(record.userID) + "," + std::to_string(record.isFriend) + "}";
    }
    if (method == "SetAchievementDescription")
    {
        const GcAchievementDescriptionData& record = *static_cast<const GcAchievementDescriptionData*>(value);
        return "{" + Quote(record.identifier) + "," + Quote(record.title) + "," + std::string(record.image == nullptr ? "null" : "image") + ","
            + Quote(record.achievedDescription) + "," + Quote(record.unachievedDescription) + "," + std::to_string(record.hidden) + ","
            + std::to_string(record.points) + "}";
    }
    return "?";
}

// Only AchievementCallbackWrapper arrays are written out. Elements are read at the native record
// size, and "%g" prints 60.0f as 60, giving {"first",60,...}.
inline std::string DescribeArray(const std::string& method, ScriptingArray* array)
{
    if (array == nullptr)
        return "null";
    if (method != "AchievementCallbackWrapper")
        return "?";
    std::string text = "[";
    for (uint32_t i = 0; i < ScriptingArrayLength(array); ++i)
    {
        const GcAchievementData& element = *static_cast<const GcAchievementData*>(ScriptingArrayElementPtr(array, i, sizeof(GcAchievementData)));
        char percent[32];
        std::snprintf(percent, sizeof(percent), "%g", element.percentCompleted);
        text += std::string(i == 0 ? "" : ",") + "{" + Quote(element.identifier) + "," + percent + "," + std::to_string(element.completed) + ","
            + std::to_string(element.hidden) + "," + std::to_string(element.lastReportedDate) + "}";
    }
    return text + "]";
}

// Matches the method invoker's signature. It appends the call under the lock, then runs any
// pending DuringCall once.
inline void Record(const char* methodName, ScriptingArguments& arguments)
{
    Call call;
    call.method = methodName;
    call.thread = std::this_thread::get_id();
    for (int i = 0; i < arguments.GetCount(); ++i)
    {
        void* value = arguments.GetArgument(i);
        switch (arguments.GetTypeAt(i))
        {
            case ScriptingArguments::kObject:
                // A callback comes first; pictures are values.
                if (i == 0 && call.method.find("Image") == std::string::npos)
                    call.object = static_cast<ScriptingObject*>(value);
                else
                    call.values.push_back(value == nullptr ? "null" : "object");
                break;
            case ScriptingArguments::kInt:
                // Int arguments are read as 32 bits.
                call.values.push_back(std::to_string(*static_cast<int32_t*>(value)));
                break;
            case ScriptingArguments::kString:
                call.values.push_back(Quote(static_cast<ScriptingString*>(value)));
                break;
            case ScriptingArguments::kStruct:
                call.values.push_back(DescribeRecord(call.method, value));
                break;
            case ScriptingArguments::kArray:
                call.values.push_back(DescribeArray(call.method, static_cast<ScriptingArray*>(value)));
                break;
            // Any other argument type, such as a float, is recorded as "?".
            default:
                call.values.push_back("?");
        }
    }
    // The hook is swapped out under the lock, so it runs at most once. It runs after the lock is
    // released, so it can make calls that are recorded without waiting on the mutex it holds.
    std::function<void()> during;
    {
        std::lock_guard<std::mutex> lock(CallsMutex());
        Calls().push_back(call);
        during.swap(DuringCall());
    }
    if (during)
        during();
}

// The script runtime with the engine's assemblies and the platform's own,
// loaded once for the process (the managers' classes are registered by the
// test binary's environment).
inline bool StartGameCenterScripts()
{
    // The process-wide started flag is read and set without a lock, so the function is meant for
    // the main thread.
    static bool started = false;
    if (started)
        return true;
    // The runtime is initialised only if nothing else in the process has done so already.
    if (!IsScriptingInitialized() && !ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
        return false;
    // The three assemblies are listed and loaded together, and loading also builds the script
    // tables.
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.GameCenterModule.dll");
    manager->LoadAssembliesAndBuildTables();
    // A failure before this point leaves the flag false, so the next SetUp tries again.
    started = true;
    return true;
}

class GameCenterTest : public TemporaryFolderTest
{
protected:
    GameCenterTest() : TemporaryFolderTest("mirux-game-center") {}

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        ASSERT_TRUE(StartGameCenterScripts());
        CurrentThread::SetMainThread();
        Calls().clear();
        DuringCall() = nullptr;
        m_Service.SetStatePath(m_Root + "/GameService.defaults");
        // Native calls into GameCenterPlatform are sent to Record instead of the script side.
        GameCenter::SetPlatformMethodInvoker(&Record);
        GameCenter::SetService(&m_Service);
    }
    void TearDown() override
    {
        // The service is stopped before draining, so no answer can be queued during the loop.
        m_Service.Shutdown();
        while (GameCenter::GetQueuedCallbackCount() > 0)
            GameCenter::DeliverQueuedCallback();
        GameCenter::SetService(nullptr);
        // The invoker is reset so that later fixtures are not recorded into a stale list.
        GameCenter::SetPlatformMethodInvoker(nullptr);
        DuringCall() = nullptr;
        TemporaryFolderTest::TearDown();
    }
    void LoadService(const char* text)
    {
        std::string error;
        ASSERT_TRUE(m_Service.LoadFromText(text, error)) << error;
        GameCenter::SetService(&m_Service);
    }
    // Loads the file, signs the player in and delivers the sign-in's answer.
    void SignIn(const char* text)
    {
        LoadService(text);
        // The sign-in answer arrives on the completion thread and is queued. All queued answers
        // are delivered before the check, and the calls are cleared so a test sees only its own.
        GameCenter::Authenticate();
        m_Service.WaitUntilIdle();
        while (GameCenter::GetQueuedCallbackCount() > 0)
            GameCenter::DeliverQueuedCallback();
        ASSERT_TRUE(GameCenter::IsLocalPlayerAuthenticated());
        Calls().clear();
    }
    // A plain object used as a callback argument.
    ScriptingObject* NewObject()
    {
        ScriptingClass* klass = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Object");
        return ScriptingObjectNew(klass);
    }
    // Method names of the calls so far, comma-separated.
    static std::string Methods()
    {
        // For example, two calls give "SetUser,AuthenticateCallbackWrapper".
        std::string names;
        for (const Call& call : Calls())
            names += (names.empty() ? "" : ",") + call.method;
        return names;
    }

    LocalGameService m_Service;
};
}
