/*
 * Connects the game service's achievement calls to script callbacks. Description and achievement
 * loads become platform method calls and queued callbacks, and progress reports pass through a
 * native cache of achievements keyed by identifier. The cache, the banner setting and the single
 * achievements screen live in one object allocated once; the cache and the screen each have their
 * own mutex, and the banner is an atomic. A report consults the cache, loading it from the service
 * first when it is absent, updates it only when progress rises, and rolls the entry back if the
 * service fails.
 */
#include "Modules/GameCenter/Public/AchievementWrapper.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterRecords.h"
#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"
#include "Modules/GameCenter/Public/HeldCallback.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Utilities/Format.h"

namespace
{
typedef std::map<std::string, LocalGameService::Achievement> AchievementCache;

struct AchievementGlobals
{
    std::mutex cacheMutex;
    std::unique_ptr<AchievementCache> cache;
    std::atomic<bool> showCompletionBanner{false};
    std::mutex screenMutex;
    std::unique_ptr<AchievementWrapper> screen;
};

AchievementGlobals& AchievementStore()
{
    // Allocated once and not destroyed at exit.
    static AchievementGlobals* globals = new AchievementGlobals();
    return *globals;
}

ScriptingString* NewString(const std::string& text)
{
    return ScriptingStringNew(text.c_str());
}

// Formats seconds since the epoch as UTC; if gmtime_r fails, the result is the empty string.
std::string FormatDate(int64_t seconds)
{
    const time_t when = time_t(seconds);
    struct tm parts;
    char text[64] = "";
    if (gmtime_r(&when, &parts) != nullptr)
        strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

void QueueDescriptionsDone(const std::shared_ptr<HeldCallback>& callback)
{
    GameCenter::QueueCallback("TriggerAchievementDescriptionCallback", callback->Get(), {});
}

// One description load: the images still awaited.
struct DescriptionBatch
{
    // The number of descriptions in the batch; the done callback fires when arrived reaches it.
    int total = 0;
    int arrived = 0;
    std::shared_ptr<HeldCallback> callback;
};
}

void GameCenter::LoadAchievementDescriptions(ScriptingObject* callback)
{
    // When the service is unavailable nothing happens, and the callback is never called.
    if (!GetState().available)
        return;
    AchievementWrapper::LoadAchievementDescriptions(HeldCallback::Make(callback));
}

void GameCenter::LoadAchievements(ScriptingObject* callback)
{
    if (!GetState().available)
        return;
    // The answer makes its array on the service's thread: the class table
    // is built here, on the main thread, first.
    GetGameCenterScriptingClasses();
    AchievementWrapper::LoadAchievements(HeldCallback::Make(callback));
}

void GameCenter::ReportProgress(const char* identifier, double percent, ScriptingObject* callback)
{
    if (!GetState().available)
        return;
    const std::shared_ptr<HeldCallback> held = HeldCallback::Make(callback);
    // A null identifier is reported as the empty string, and success reaches the script as 1 or 0.
    AchievementWrapper::ReportProgress(percent, identifier != nullptr ? identifier : "", [held](bool success) {
        ScriptingAttachThreadScope attach;
        QueueCallback("ProgressCallbackWrapper", held->Get(), {QueuedValue::Int(success ? 1 : 0)});
    });
}

void GameCenter::ResetAllAchievements()
{
    if (!GetState().available)
        return;
    // The cache keeps the old progress: a report must pass it until the next load.
    GetService().ResetAchievements([](const std::string* error) {
        ScriptingAttachThreadScope attach;
        // The callback gets 1 on success and 0 on error, with no callback object.
        QueueCallback("TriggerResetAchievementCallback", nullptr, {QueuedValue::Int(error == nullptr ? 1 : 0)});
    });
}

void GameCenter::SetShowDefaultAchievementBanner(bool show)
{
    AchievementStore().showCompletionBanner.store(show);
}

void GameCenter::ShowAchievementsUI()
{
    AchievementWrapper* screen;
    {
        AchievementGlobals& globals = AchievementStore();
        std::lock_guard<std::mutex> lock(globals.screenMutex);
        // Only one screen exists at a time; a second call while it is shown reuses it and asks it
        // to show again.
        if (!globals.screen)
            globals.screen.reset(new AchievementWrapper());
        screen = globals.screen.get();
    }
    // Called after the lock is released, so a finish callback that takes screenMutex cannot block
    // on this lock.
    screen->ShowAchievementsUI();
}

void AchievementWrapper::LoadAchievementDescriptions(const std::shared_ptr<HeldCallback>& callback)
{
    GameCenter::GetService().LoadAchievementDescriptions([callback](const std::vector<LocalGameService::AchievementDescription>& descriptions, const std::string* error) {
        ScriptingAttachThreadScope attach;
        if (error != nullptr)
        {
            LogString(FormatString("Failed to load achievement descriptions %s\n", error->c_str()).c_str());
            // On error the script's description list is cleared to zero and the load callback is
            // still queued.
            GameCenter::QueueCallback("ClearAchievementDescriptions", nullptr, {QueuedValue::Int(0)});
            QueueDescriptionsDone(callback);
            return;
        }
        const int count = int(descriptions.size());
        ScriptingArguments clear;
        clear.AddInt(count);
        // The list is sized before the SetAchievementDescription calls fill it by index.
        GameCenter::InvokePlatformMethod("ClearAchievementDescriptions", clear);
        if (count == 0)
        {
            QueueDescriptionsDone(callback);
            return;
        }
        // Shared by every image callback; the done callback is queued when the last image answers,
        // whether or not it loaded.
        std::shared_ptr<DescriptionBatch> batch = std::make_shared<DescriptionBatch>();
        batch->total = count;
        batch->callback = callback;
        for (int i = 0; i < count; ++i)
        {
            const LocalGameService::AchievementDescription& description = descriptions[i];
            GcAchievementDescriptionData record;
            record.identifier = NewString(description.identifier);
            record.title = NewString(description.title);
            record.achievedDescription = NewString(description.achievedDescription);
            record.unachievedDescription = NewString(description.unachievedDescription);
            record.hidden = description.hidden ? 1 : 0;
            record.points = description.maximumPoints;
            ScriptingArguments arguments;
            arguments.AddStruct(&record);
            arguments.AddInt(i);
            GameCenter::InvokePlatformMethod("SetAchievementDescription", arguments);
            GameCenter::GetService().LoadAchievementImage(description, [batch, i](const void* image, const std::string* imageError) {
                ScriptingAttachThreadScope attachImage;
                // Counted on every answer, failed or not, so a failed image still counts toward
                // completion.
                ++batch->arrived;
                if (imageError == nullptr)
                {
                    ScriptingArguments picture;
                    picture.AddObject(TextureFromImage(image));
                    picture.AddInt(i);
                    GameCenter::InvokePlatformMethod("SetAchievementDescriptionImage", picture);
                }
                if (batch->arrived == batch->total)
                    QueueDescriptionsDone(batch->callback);
            });
        }
    });
}

void AchievementWrapper::LoadAchievements(const std::shared_ptr<HeldCallback>& callback)
{
    GameCenter::GetService().LoadAchievements([callback](const std::vector<Achievement>& achievements, const std::string* error) {
        ScriptingAttachThreadScope attach;
        if (error != nullptr)
            LogString(FormatString("Failed to load achievements %s\n", error->c_str()).c_str());
        // After an error an empty array is still made and passed to the callback, and the cache is
        // left as it was.
        const uint32_t count = error != nullptr ? 0 : uint32_t(achievements.size());
        // Filled in place: the collector scans the script array, not native
        // memory, so the strings live in it from the start.
        ScriptingClass* elementClass = GetGameCenterScriptingClasses().gcAchievementData;
        // Without the class table no array is made and the callback receives null, though the
        // cache is still filled.
        ScriptingArray* array = elementClass != nullptr ? ScriptingArrayNew(elementClass, sizeof(GcAchievementData), count) : nullptr;
        // Built aside and swapped in under the lock, so readers never see a half-filled cache; the
        // previous cache is freed when this pointer leaves scope, after the lock is released.
        std::unique_ptr<AchievementCache> cache(new AchievementCache());
        for (uint32_t i = 0; i < count; ++i)
        {
            const Achievement& achievement = achievements[i];
            LogString(FormatString("Nr %d: %s - %d - %s\n", int(i), achievement.identifier.c_str(), achievement.IsCompleted() ? 1 : 0,
                FormatDate(achievement.lastReportedDate).c_str()).c_str());
            (*cache)[achievement.identifier] = achievement;
            if (array == nullptr)
                continue;
            GcAchievementData& record = *static_cast<GcAchievementData*>(ScriptingArrayElementPtr(array, i, sizeof(GcAchievementData)));
            record.identifier = NewString(achievement.identifier);
            record.percentCompleted = achievement.percentComplete;
            record.completed = achievement.IsCompleted() ? 1 : 0;
            record.hidden = achievement.hidden ? 1 : 0;
            // The date is narrowed to 32 bits for the script record.
            record.lastReportedDate = int32_t(achievement.lastReportedDate);
        }
        if (error == nullptr)
        {
            AchievementGlobals& globals = AchievementStore();
            std::lock_guard<std::mutex> lock(globals.cacheMutex);
            globals.cache.swap(cache);
        }
        ScriptingArguments arguments;
        arguments.AddObject(callback->Get());
        arguments.AddArray(array);
        GameCenter::InvokePlatformMethod("AchievementCallbackWrapper", arguments);
    });
}

void AchievementWrapper::ReportProgress(double percent, const std::string& identifier, ProgressCompletion completion)
{
    // With no cache yet, the achievements are loaded first so the report can be compared against
    // the service's progress.
    if (HasCache())
    {
        ReportProgressWithCache(percent, identifier, completion);
        return;
    }
    GameCenter::GetService().LoadAchievements([percent, identifier, completion](const std::vector<Achievement>& achievements, const std::string* error) {
        ScriptingAttachThreadScope attach;
        if (error != nullptr)
        {
            completion(false);
            return;
        }
        {
            AchievementGlobals& globals = AchievementStore();
            std::lock_guard<std::mutex> lock(globals.cacheMutex);
            // A cache filled by another load in the meantime is kept rather than overwritten.
            if (!globals.cache)
            {
                globals.cache.reset(new AchievementCache());
                for (const Achievement& achievement : achievements)
                    (*globals.cache)[achievement.identifier] = achievement;
            }
        }
        ReportProgressWithCache(percent, identifier, completion);
    });
}

void AchievementWrapper::ReportProgressWithCache(double percent, const std::string& identifier, ProgressCompletion completion)
{
    // NaN or infinite progress is refused before the cache is touched.
    if (!std::isfinite(percent))
    {
        ErrorString(FormatString("GameCenter: the progress %g of \"%s\" is not a number; it is not reported", percent, identifier.c_str()).c_str());
        completion(false);
        return;
    }
    Achievement report;
    bool wasCached;
    bool raises = true;
    Achievement before;
    {
        AchievementGlobals& globals = AchievementStore();
        std::lock_guard<std::mutex> lock(globals.cacheMutex);
        if (!globals.cache)
            globals.cache.reset(new AchievementCache());
        AchievementCache::iterator found = globals.cache->find(identifier);
        wasCached = found != globals.cache->end();
        if (wasCached)
        {
            before = found->second;
            // Only a rise counts, and an entry already at 100 is never reported again; for
            // example, cached 40 and then a report of 30 fails without a service call.
            raises = before.percentComplete < 100.0 && percent > before.percentComplete;
        }
        if (wasCached && raises)
        {
            found->second.showsCompletionBanner = globals.showCompletionBanner.load();
            found->second.percentComplete = percent;
            report = found->second;
        }
        else if (!wasCached)
        {
            // An unknown achievement is cached and reported as given, whatever its percent.
            report.identifier = identifier;
            report.percentComplete = percent;
            report.showsCompletionBanner = globals.showCompletionBanner.load();
            (*globals.cache)[identifier] = report;
        }
    }
    // raises can only be false for a cached entry, so nothing was changed on this path.
    if (!raises)
    {
        completion(false);
        return;
    }
    // The old entry and the wasCached bit are captured so that a failure can restore the cache.
    ReportSingleAchievement(report, [identifier, percent, wasCached, before, completion](bool success) {
        if (!success)
        {
            // The service kept nothing: the cache goes back to what it kept,
            // unless a later report changed the entry meanwhile.
            AchievementGlobals& globals = AchievementStore();
            std::lock_guard<std::mutex> lock(globals.cacheMutex);
            AchievementCache::iterator found = globals.cache ? globals.cache->find(identifier) : AchievementCache::iterator();
            // The rollback applies only while the entry still holds this report's percent; for
            // example, if reports of 50 and then 60 are sent and the 50 fails, the 60 stays.
            if (globals.cache && found != globals.cache->end() && found->second.percentComplete == percent)
            {
                if (wasCached)
                    found->second = before;
                else
                    globals.cache->erase(found);
            }
        }
        completion(success);
    });
}

void AchievementWrapper::ReportSingleAchievement(const Achievement& achievement, ProgressCompletion completion)
{
    const std::string identifier = achievement.identifier;
    // The achievement is sent as a one-element batch.
    GameCenter::GetService().ReportAchievements(std::vector<Achievement>(1, achievement), [identifier, completion](const std::string* error) {
        ScriptingAttachThreadScope attach;
        if (error != nullptr)
            WarningString(FormatString("GameCenter: the progress of \"%s\" was not reported: %s", identifier.c_str(), error->c_str()).c_str());
        completion(error == nullptr);
    });
}

void AchievementWrapper::ShowAchievementsUI()
{
    LogString("GameCenter: presenting the achievements view controller");
    GameCenter::ChangeApplicationFocus(false);
    // The captured pointer stays valid because globals.screen owns the wrapper until the finish
    // callback takes it.
    GameCenter::GetService().ShowScreen("achievements", [this]() { GameCenterViewControllerDidFinish(); });
}

void AchievementWrapper::GameCenterViewControllerDidFinish()
{
    // Takes ownership from the globals, so the wrapper is deleted when this method returns, after
    // focus is restored.
    std::unique_ptr<AchievementWrapper> self;
    {
        AchievementGlobals& globals = AchievementStore();
        std::lock_guard<std::mutex> lock(globals.screenMutex);
        // A finish from a wrapper that is no longer the current screen leaves the current one
        // alone.
        if (globals.screen.get() == this)
            self = std::move(globals.screen);
    }
    LogString("GameCenter: the achievements view controller is dismissed");
    GameCenter::ChangeApplicationFocus(true);
}

bool AchievementWrapper::IsAchievementsUIShown()
{
    AchievementGlobals& globals = AchievementStore();
    std::lock_guard<std::mutex> lock(globals.screenMutex);
    return globals.screen != nullptr;
}

// Returns false and leaves percent untouched when there is no cache or no entry for the
// identifier.
bool AchievementWrapper::GetCachedPercent(const std::string& identifier, double& percent)
{
    AchievementGlobals& globals = AchievementStore();
    std::lock_guard<std::mutex> lock(globals.cacheMutex);
    if (!globals.cache)
        return false;
    AchievementCache::const_iterator found = globals.cache->find(identifier);
    if (found == globals.cache->end())
        return false;
    percent = found->second.percentComplete;
    return true;
}

bool AchievementWrapper::HasCache()
{
    AchievementGlobals& globals = AchievementStore();
    std::lock_guard<std::mutex> lock(globals.cacheMutex);
    return globals.cache != nullptr;
}

// Dropping the cache makes the next report load the achievements again; the banner goes back to
// off.
void AchievementWrapper::Forget()
{
    AchievementGlobals& globals = AchievementStore();
    {
        std::lock_guard<std::mutex> lock(globals.cacheMutex);
        globals.cache.reset();
    }
    globals.showCompletionBanner.store(false);
}
