/*
 * Holds the process-wide state behind the social platform's script API: the service in use, a
 * per-domain state made on first use, and a queue of callbacks for the script side. An answer from
 * the service's completion thread becomes a record holding a strong handle to the script callback
 * plus plain values. The main thread pops one record per delivery step, turns it into script
 * arguments, calls the named method on the platform class and then releases the handle. Focus
 * changes requested off the main thread wait in an atomic until the next delivery. Shutdown
 * unregisters the step, stops the service and drops the queued records.
 */
#include "Modules/GameCenter/Public/GameCenter.h"

#include <atomic>
#include <deque>
#include <memory>

#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"
#include "Platform/GameService/LocalGameService.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"

const char* const GameCenter::kPlatformAssembly = "MiruxEngine.GameCenterModule.dll";
const char* const GameCenter::kPlatformNamespace = "MiruxEngine.SocialPlatforms.GameCenter";
const char* const GameCenter::kPlatformClass = "GameCenterPlatform";

QueuedValue QueuedValue::Int(int32_t value)
{
    QueuedValue made;
    made.kind = kInt;
    made.number = value;
    return made;
}

// A null pointer stays distinct from an empty string, so the script receives null when no error
// text was given.
QueuedValue QueuedValue::String(const char* utf8)
{
    QueuedValue made;
    made.kind = utf8 != nullptr ? kString : kNullString;
    if (utf8 != nullptr)
        made.text = utf8;
    return made;
}

namespace
{
struct QueuedCallback
{
    // Only the pointer is stored, so the name must live until delivery; the callers shown here
    // pass literals.
    const char* methodName = nullptr;
    // The callback is the first argument even when there is none.
    bool passesCallback = false;
    // Strong, so the script object is not collected while the record waits; it is released after
    // delivery or at Shutdown.
    ScriptingGCHandle callback;
    std::vector<QueuedValue> values;
};

// Focus changes asked from the service thread, applied on the main thread.
enum PendingFocus { kFocusUnchanged = 0, kFocusLost = 1, kFocusGained = 2 };

struct GameCenterGlobals
{
    // queueMutex guards only the queue; stateMutex guards creating and replacing the state and the
    // service pointer.
    Mutex queueMutex;
    std::deque<QueuedCallback> queue;
    std::unique_ptr<GameCenterState> state;
    Mutex stateMutex;
    LocalGameService* service = nullptr;
    GameCenter::PlatformMethodInvoker invoker = nullptr;
    // Set when the sign-in screen appears and cleared by the next answer, so focus is given back
    // only if it was taken.
    std::atomic<bool> signInScreenShown{false};
    // Holds a PendingFocus value: the latest change asked for off the main thread, overwritten by
    // any later one before it is applied.
    std::atomic<int> pendingFocus{kFocusUnchanged};
};

// Made before any request can run and never destroyed, so a completion
// arriving during exit still finds the queue.
GameCenterGlobals& Globals()
{
    static GameCenterGlobals* globals = new GameCenterGlobals();
    return *globals;
}

LocalGameService& Service()
{
    LocalGameService* service = Globals().service;
    // When no service was set, LocalGameService::Get() is used.
    return service != nullptr ? *service : LocalGameService::Get();
}

void InvokeOnPlatformClass(const char* methodName, ScriptingArguments& arguments)
{
    ScriptingMethod* method = FindGameCenterPlatformMethod(methodName);
    if (method == nullptr)
    {
        // A missing method is logged and that one answer is dropped; delivery of later records
        // continues.
        ErrorString(FormatString("GameCenterPlatform.%s is missing: the answer is dropped", methodName).c_str());
        return;
    }
    ScriptingInvocation invocation(method);
    ScriptingArguments::Copy(invocation.Arguments(), arguments);
    ScriptingObject* exception = nullptr;
    // Invoke fills the exception slot, and nothing here examines it.
    invocation.Invoke(&exception);
}

void ApplyPendingFocus()
{
    // The exchange reads and clears in one step, so a change stored by the service thread between
    // a separate read and clear cannot be lost.
    const int pending = Globals().pendingFocus.exchange(kFocusUnchanged);
    if (pending != kFocusUnchanged)
        SetApplicationFocus(pending == kFocusGained);
}

void DeliverAuthentication(bool success, const char* error, bool queued)
{
    // true from the completion thread, where the answer waits for the main thread's delivery;
    // false on the main thread, which calls the script directly.
    if (queued)
    {
        GameCenter::QueueCallback("AuthenticateCallbackWrapper", nullptr, {QueuedValue::Int(success ? 1 : 0), QueuedValue::String(error)});
        return;
    }
    ScriptingArguments arguments;
    arguments.AddInt(success ? 1 : 0);
    arguments.AddCString(error);
    GameCenter::InvokePlatformMethod("AuthenticateCallbackWrapper", arguments);
}
}

GameCenterState& GameCenter::GetState()
{
    GameCenterGlobals& globals = Globals();
    Mutex::AutoLock lock(globals.stateMutex);
    // The first call captures the current script domain and whether the service is available;
    // after SetService the next call builds a new state.
    if (!globals.state)
    {
        globals.state.reset(new GameCenterState());
        globals.state->domain = ScriptingDomainGet();
        globals.state->available = Service().IsAvailable();
    }
    // The reference is used after the lock is released and stays valid until SetService replaces
    // the state.
    return *globals.state;
}

bool GameCenter::IsLocalPlayerAuthenticated()
{
    return GetState().available && Service().IsAuthenticated();
}

std::string GameCenter::GetLocalPlayerAlias()
{
    return GetState().available ? Service().GetAlias() : std::string();
}

std::string GameCenter::GetLocalPlayerID()
{
    return GetState().available ? Service().GetPlayerID() : std::string();
}

bool GameCenter::IsLocalPlayerUnderage()
{
    return GetState().available && Service().IsUnderage();
}

ScriptingObject* GameCenter::GetLocalPlayerImage()
{
    GameCenterState& state = GetState();
    // A texture made after sign-in is kept; otherwise a new placeholder is made and stored on each
    // call.
    if (IsLocalPlayerAuthenticated() && state.localPlayerImage != nullptr)
        return state.localPlayerImage;
    state.localPlayerImage = CreatePlaceholderPlayerImage();
    return state.localPlayerImage;
}

void GameCenter::Authenticate()
{
    if (!GetState().available)
    {
        // Unavailable or already signed in: the answer goes to the script directly, without the
        // queue.
        DeliverAuthentication(false, "GameCenter is not supported", false);
        return;
    }
    if (Service().IsAuthenticated())
    {
        DeliverAuthentication(true, nullptr, false);
        return;
    }
    Service().Authenticate(&GameCenter::HandleAuthentication);
}

void GameCenter::HandleAuthentication(bool screen, const std::string* error)
{
    GameCenterGlobals& globals = Globals();
    // The sign-in screen is about to show: focus is taken, and the script gets no answer yet.
    if (screen)
    {
        globals.signInScreenShown.store(true);
        LogString("GameCenter: presenting the sign-in view controller");
        GameCenter::ChangeApplicationFocus(false);
        return;
    }
    // The exchange gives focus back once, and only if a screen was shown.
    if (globals.signInScreenShown.exchange(false))
    {
        LogString("GameCenter: the sign-in view controller is dismissed");
        GameCenter::ChangeApplicationFocus(true);
    }
    if (!Service().IsAuthenticated())
    {
        DeliverAuthentication(false, error != nullptr ? error->c_str() : nullptr, true);
        return;
    }
    // On success the answer waits for the photo, so the image is ready when the script hears of
    // it; a failed photo still delivers success.
    Service().LoadPhoto([](const void* photo, const std::string* photoError) {
        GetState().localPlayerImage = TextureFromPlayerPhoto(photo, photoError);
        DeliverAuthentication(true, nullptr, true);
    });
}

void GameCenter::ChangeApplicationFocus(bool hasFocus)
{
    // Off the main thread the change is stored for ApplyPendingFocus at the next delivery.
    if (CurrentThread::IsMainThread())
        SetApplicationFocus(hasFocus);
    else
        Globals().pendingFocus.store(hasFocus ? kFocusGained : kFocusLost);
}

void GameCenter::InvokePlatformMethod(const char* methodName, ScriptingArguments& arguments)
{
    GameCenterGlobals& globals = Globals();
    // An installed invoker takes every call in place of the script runtime.
    if (globals.invoker != nullptr)
    {
        globals.invoker(methodName, arguments);
        return;
    }
    // A service thread stays attached once attached, as every engine thread does.
    ScriptingAttachThreadScope attach;
    InvokeOnPlatformClass(methodName, arguments);
}

namespace
{
void PushRecord(const char* methodName, bool passesCallback, ScriptingObject* callback, const std::vector<QueuedValue>& values)
{
    QueuedCallback record;
    record.methodName = methodName;
    // A non-null callback is always passed, so the two queue functions differ only for a null
    // callback, which only the WithObject form passes as a null first argument.
    record.passesCallback = passesCallback || callback != nullptr;
    if (callback != nullptr)
        record.callback.AcquireStrong(callback);
    record.values = values;
    GameCenterGlobals& globals = Globals();
    Mutex::AutoLock lock(globals.queueMutex);
    globals.queue.push_back(std::move(record));
}
}

void GameCenter::QueueCallback(const char* methodName, ScriptingObject* callback, const std::vector<QueuedValue>& values)
{
    PushRecord(methodName, false, callback, values);
}

void GameCenter::QueueCallbackWithObject(const char* methodName, ScriptingObject* callback, const std::vector<QueuedValue>& values)
{
    PushRecord(methodName, true, callback, values);
}

void GameCenter::DeliverQueuedCallback()
{
    ApplyPendingFocus();
    GameCenterGlobals& globals = Globals();
    QueuedCallback record;
    {
        Mutex::AutoLock lock(globals.queueMutex);
        if (globals.queue.empty())
            return;
        // The record is moved out under the lock, so the script call below runs without holding
        // it.
        record = std::move(globals.queue.front());
        globals.queue.pop_front();
    }
    // Outside the lock: producers on other threads go on queuing while the
    // script runs, and a request made from the callback queues as usual.
    ScriptingArguments arguments;
    if (record.passesCallback)
        arguments.AddObject(static_cast<ScriptingObject*>(record.callback.object));
    for (const QueuedValue& value : record.values)
    {
        if (value.kind == QueuedValue::kInt)
            arguments.AddInt(value.number);
        else
            arguments.AddCString(value.kind == QueuedValue::kString ? value.text.c_str() : nullptr);
    }
    InvokePlatformMethod(record.methodName, arguments);
    // Released only after the call, so the script object lives through it.
    record.callback.Release();
}

int GameCenter::GetQueuedCallbackCount()
{
    GameCenterGlobals& globals = Globals();
    Mutex::AutoLock lock(globals.queueMutex);
    return int(globals.queue.size());
}

void GameCenter::RegisterDeliveryStep()
{
    // Each run of the slot delivers at most one record.
    SetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback, &GameCenter::DeliverQueuedCallback);
}

void GameCenter::UnregisterDeliveryStep()
{
    SetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback, nullptr);
}

namespace
{
void DetachCompletionThread()
{
    if (!CurrentThread::IsMainThread() && ScriptingThreadIsAttached())
        ScriptingThreadDetach(ScriptingThreadCurrent());
}
}

void GameCenter::Shutdown()
{
    // Unregistered first, so no delivery step pops records while the service stops.
    UnregisterDeliveryStep();
    // DetachCompletionThread detaches only an attached thread other than the main one.
    Service().Shutdown(&DetachCompletionThread);
    GameCenterGlobals& globals = Globals();
    std::deque<QueuedCallback> dropped;
    {
        Mutex::AutoLock lock(globals.queueMutex);
        // Swapped out under the lock and released outside it.
        dropped.swap(globals.queue);
    }
    for (QueuedCallback& record : dropped)
        record.callback.Release();
}

void GameCenter::SetPlatformMethodInvoker(PlatformMethodInvoker invoker)
{
    Globals().invoker = invoker;
}

LocalGameService& GameCenter::GetService()
{
    return Service();
}

void GameCenter::SetService(LocalGameService* service)
{
    GameCenterGlobals& globals = Globals();
    Mutex::AutoLock lock(globals.stateMutex);
    globals.service = service;
    // Replacing the service drops the state and the sign-in and focus flags tied to the old one;
    // queued records stay.
    globals.state.reset();
    globals.signInScreenShown.store(false);
    globals.pendingFocus.store(kFocusUnchanged);
}

ScriptingObject* TextureFromImage(const void*)
{
    return nullptr;
}

ScriptingObject* CreatePlaceholderPlayerImage()
{
    return nullptr;
}

ScriptingObject* TextureFromPlayerPhoto(const void* photo, const std::string* error)
{
    // With no error the photo goes to TextureFromImage, even when it is null; with an error, only
    // a null photo gives the placeholder.
    if (error == nullptr || photo != nullptr)
        return TextureFromImage(photo);
    return CreatePlaceholderPlayerImage();
}
