/*
 * Sends score reports, score loads and leaderboard-screen requests to the service. Each entry
 * first checks availability, which also builds the script class table on the main thread. The
 * answers run on the service's completion thread, attach it to the script runtime and build
 * GcScoreData arrays. A plain load hands its array straight to GameCenterPlatform. A GcLeaderboard
 * load fills the object and then queues LeaderboardCallbackWrapper. Lambdas capture shared
 * pointers to the board, the callback and the weak object handle, so these outlive the request
 * until the answer arrives.
 */
#include "Modules/GameCenter/Public/GameCenterScores.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterLeaderboard.h"
#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"
#include "Modules/GameCenter/Public/HeldCallback.h"
#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Formats seconds since 1970 as UTC; for example, 0 gives "1970-01-01 00:00:00 +0000". If gmtime_r
// fails, the text stays empty.
std::string DescribeDate(int64_t seconds)
{
    const std::time_t time = std::time_t(seconds);
    std::tm parts;
    char text[40] = "";
    if (gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// An empty text becomes a null script string, so the script sees null rather than "" for a missing
// field.
ScriptingString* StringWhenPresent(const std::string& text)
{
    return text.empty() ? nullptr : ScriptingStringNew(text.c_str());
}

// The GcLeaderboard of a load under way, held weakly: the script may drop
// it meanwhile, and the load then fills nothing.
typedef std::shared_ptr<ScriptingGCHandle> WeakLeaderboard;

// The last reference can drop on the completion thread when the lambda copies are destroyed. The
// deleter therefore attaches that thread to the runtime before it releases the handle.
WeakLeaderboard HoldWeakly(ScriptingObject* leaderboardObject)
{
    WeakLeaderboard held(new ScriptingGCHandle(), [](ScriptingGCHandle* handle) {
        ScriptingAttachThreadScope attach;
        handle->Release();
        delete handle;
    });
    held->Acquire(leaderboardObject, kScriptingGCHandleWeak);
    return held;
}

// Calls a method of the script GcLeaderboard with one argument.
void CallOnLeaderboard(ScriptingObject* leaderboardObject, const char* methodName, ScriptingArguments& arguments)
{
    // The method is found by name on the object's class. If it is missing, an error is logged and
    // that part of the leaderboard stays unset.
    ScriptingInvocation invocation(leaderboardObject, methodName);
    if (invocation.GetMethod() == nullptr)
    {
        ErrorString(FormatString("GcLeaderboard.%s is missing: the leaderboard is not filled", methodName).c_str());
        return;
    }
    ScriptingArguments::Copy(invocation.Arguments(), arguments);
    ScriptingObject* exception = nullptr;
    // SetScores only when the method takes the array, as the script side may not.
    invocation.InvokeIfArgumentsMatch(&exception);
}

// The answer of a score load, on the service's completion thread. With a
// leaderboard object (weakly held: the script may have dropped it) the
// object is filled and the callback queued; without one the scores go
// straight to GameCenterPlatform.
void CompleteScoreLoad(const LocalLeaderboard& board, const ScriptingGCHandle* leaderboardObject, const HeldCallback& callback, const std::string* error)
{
    // Runs on the completion thread, which must be attached before it makes script arrays or
    // strings.
    ScriptingAttachThreadScope attach;
    ScriptingClass* scoreClass = GetGameCenterScriptingClasses().gcScoreData;
    // On error the array has no elements.
    const uint32_t count = error == nullptr ? uint32_t(board.scores.size()) : 0;
    // The array is null when the class table has no GcScoreData.
    ScriptingArray* array = scoreClass != nullptr ? ScriptingArrayNew(scoreClass, sizeof(GcScoreData), count) : nullptr;
    if (error != nullptr || array == nullptr)
    {
        LogString(FormatString("Failed to load scores %s\n", error != nullptr ? error->c_str() : "(the script record GcScoreData is missing)").c_str());
        // A GcLeaderboard load reports failure as 0 through the queue. A plain load gets an empty
        // array directly, or nothing at all when no array could be made.
        if (leaderboardObject != nullptr)
        {
            GameCenter::QueueCallbackWithObject("LeaderboardCallbackWrapper", callback.Get(), {QueuedValue::Int(0)});
            return;
        }
        if (array == nullptr)
            return;
        ScriptingArguments arguments;
        arguments.AddObject(callback.Get());
        arguments.AddArray(array);
        GameCenter::InvokePlatformMethod("ScoreLoaderCallbackWrapper", arguments);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const LocalScore& score = board.scores[i];
        LogString(FormatString("Nr %d: %s - %s - %s\n", int(i), score.playerID.c_str(), score.formattedValue.c_str(), DescribeDate(score.date).c_str()).c_str());
        const GcScoreData data = GameCenter::MakeScoreData(score);
        // Each record is built on the stack and then copied into its array element.
        std::memcpy(ScriptingArrayElementPtr(array, i, sizeof(GcScoreData)), &data, sizeof(data));
    }
    // Plain LoadScores path: the array goes to the script at once on this thread, not through the
    // queue.
    if (leaderboardObject == nullptr)
    {
        ScriptingArguments arguments;
        arguments.AddObject(callback.Get());
        arguments.AddArray(array);
        GameCenter::InvokePlatformMethod("ScoreLoaderCallbackWrapper", arguments);
        return;
    }
    // A null target means the script dropped the object. Nothing is filled, but success is still
    // queued below.
    if (ScriptingObject* target = ScriptingGCHandleGetObject(*leaderboardObject))
    {
        ScriptingArguments scores;
        scores.AddArray(array);
        CallOnLeaderboard(target, "SetScores", scores);
        if (board.hasLocalPlayerScore)
        {
            GcScoreData local = GameCenter::MakeScoreData(board.localPlayerScore);
            ScriptingArguments localScore;
            localScore.AddStruct(&local);
            CallOnLeaderboard(target, "SetLocalScore", localScore);
        }
        ScriptingArguments maxRange;
        maxRange.AddInt(int32_t(board.maxRange));
        CallOnLeaderboard(target, "SetMaxRange", maxRange);
        ScriptingArguments title;
        // An empty title is passed as null.
        title.AddCString(board.title.empty() ? nullptr : board.title.c_str());
        CallOnLeaderboard(target, "SetTitle", title);
    }
    GameCenter::QueueCallbackWithObject("LeaderboardCallbackWrapper", callback.Get(), {QueuedValue::Int(1)});
}

void LoadScoresInto(std::shared_ptr<LocalLeaderboard> board, WeakLeaderboard leaderboardObject, std::shared_ptr<HeldCallback> callback)
{
    // The lambda holds the board, the weak handle and the callback until the service answers, even
    // if the holder is disposed first.
    GameCenter::GetService().LoadScores(board, [board, leaderboardObject, callback](const std::string* error) {
        CompleteScoreLoad(*board, leaderboardObject.get(), *callback, error);
    });
}

bool ServiceAvailable()
{
    // The class table is built here, on the main thread, before any answer needs it.
    GetGameCenterScriptingClasses();
    return GameCenter::GetState().available;
}
}

GcScoreData GameCenter::MakeScoreData(const LocalScore& score)
{
    GcScoreData data;
    const uint64_t value = uint64_t(score.value);
    data.leaderboardID = StringWhenPresent(score.leaderboardID);
    // The 64-bit value is split into two 32-bit halves. For example, 5000000000 gives low
    // 705032704 and high 1, and -1 gives -1 in both.
    data.valueLow = int32_t(uint32_t(value & 0xFFFFFFFFu));
    data.valueHigh = int32_t(uint32_t(value >> 32));
    // The date is cut down to 32 bits.
    data.date = int32_t(score.date);
    data.formattedValue = StringWhenPresent(score.formattedValue);
    data.playerID = StringWhenPresent(score.playerID);
    data.rank = int32_t(score.rank);
    return data;
}

void GameCenter::ReportScore(int64_t score, const char* leaderboardID, ScriptingObject* callback)
{
    // When the service is unavailable, the callback is never answered.
    if (!ServiceAvailable())
        return;
    std::shared_ptr<HeldCallback> held = HeldCallback::Make(callback);
    // A null ID is sent as an empty string. The answer queues 1 on success and 0 on error.
    GetService().ReportScore(leaderboardID != nullptr ? leaderboardID : "", score, [held](const std::string* error) {
        if (error != nullptr)
            LogString(FormatString("Failed to report score %s\n", error->c_str()).c_str());
        ScriptingAttachThreadScope attach;
        QueueCallbackWithObject("ScoreCallbackWrapper", held->Get(), {QueuedValue::Int(error == nullptr ? 1 : 0)});
    });
}

void GameCenter::LoadScores(const char* leaderboardID, ScriptingObject* callback)
{
    if (!ServiceAvailable())
        return;
    // A single-entry query: all-time scope, rank 1, length 1. It has no leaderboard object, so the
    // answer goes directly to ScoreLoaderCallbackWrapper.
    std::shared_ptr<LocalLeaderboard> board = std::make_shared<LocalLeaderboard>();
    board->identifier = leaderboardID != nullptr ? leaderboardID : "";
    board->timeScope = LocalLeaderboard::kTimeScopeAllTime;
    board->rangeLocation = 1;
    board->rangeLength = 1;
    LoadScoresInto(board, nullptr, HeldCallback::Make(callback));
}

std::string GameCenter::CheckLeaderboardQuery(const char* leaderboardID, int rangeLocation, int rangeLength, int playerScope, int timeScope)
{
    // A temporary board carries the query fields so that the binding can refuse a query by the
    // board's own rule before anything is created. No player IDs are set on it.
    LocalLeaderboard board;
    board.identifier = leaderboardID != nullptr ? leaderboardID : "";
    board.rangeLocation = rangeLocation;
    board.rangeLength = rangeLength;
    board.playerScope = playerScope;
    board.timeScope = timeScope;
    return board.CheckQuery();
}

std::string GameCenter::CheckTimeScope(int timeScope)
{
    // The two constants are inclusive bounds.
    if (timeScope < LocalLeaderboard::kTimeScopeToday || timeScope > LocalLeaderboard::kTimeScopeAllTime)
        return "the time scope must be 0, 1 or 2, not " + std::to_string(timeScope);
    return std::string();
}

void GameCenter::LoadLeaderboardScores(ScriptingObject* leaderboardObject, const char* leaderboardID, int rangeLocation, int rangeLength,
    const std::vector<std::string>* playerIDs, int playerScope, int timeScope, ScriptingObject* callback)
{
    // The holder is made before the availability check. So even without the service, the object
    // gets a fresh holder with no leaderboard, and Loading answers false.
    GameCenterLeaderboardHolder* holder = MakeLeaderboardHolder(leaderboardObject);
    if (!ServiceAvailable())
        return;
    std::shared_ptr<LocalLeaderboard> board = std::make_shared<LocalLeaderboard>();
    board->hasPlayerIDs = playerIDs != nullptr;
    if (playerIDs != nullptr)
        board->playerIDs = *playerIDs;
    // The board is attached before the check, so a refused query still leaves it in the holder,
    // where it is not loading.
    holder->leaderboard = board;
    board->identifier = leaderboardID != nullptr ? leaderboardID : "";
    board->timeScope = timeScope;
    board->playerScope = playerScope;
    board->rangeLocation = rangeLocation;
    board->rangeLength = rangeLength;
    // A refusal here queues a failure (0) instead of raising.
    const std::string refused = board->CheckQuery();
    if (!refused.empty())
    {
        ErrorString(FormatString("The leaderboard query is refused: %s", refused.c_str()).c_str());
        QueueCallbackWithObject("LeaderboardCallbackWrapper", callback, {QueuedValue::Int(0)});
        return;
    }
    // This separate weak handle lets the answer reach the object even after Dispose has freed the
    // holder and its handle.
    LoadScoresInto(board, HoldWeakly(leaderboardObject), HeldCallback::Make(callback));
}

void GameCenter::ShowLeaderboardUI(const char* leaderboardID, int timeScope)
{
    if (!ServiceAvailable())
        return;
    LogString("GameCenter: presenting the leaderboards view controller");
    // Focus is given up before the screen is shown. The dismissal handler restores it, and
    // ChangeApplicationFocus defers that to the next delivery step when it runs off the main
    // thread.
    ChangeApplicationFocus(false);
    // The ID is copied to a local so the pointer handed to the service stays valid for the call. A
    // null ID is passed as null.
    const std::string identifier = leaderboardID != nullptr ? leaderboardID : "";
    GetService().ShowLeaderboards(leaderboardID != nullptr ? &identifier : nullptr, timeScope, []() {
        LogString("GameCenter: the leaderboards view controller is dismissed");
        ChangeApplicationFocus(true);
    });
}

void GameCenter::ShowSpecificLeaderboardUI(const char* leaderboardID, int timeScope)
{
    const std::string refused = CheckTimeScope(timeScope);
    if (!refused.empty())
    {
        // A refused scope is logged and no screen is shown.
        ErrorString(FormatString("The leaderboards screen is not shown: %s", refused.c_str()).c_str());
        return;
    }
    ShowLeaderboardUI(leaderboardID, timeScope);
}
