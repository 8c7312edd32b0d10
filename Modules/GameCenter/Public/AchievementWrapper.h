// Achievements of the social platform: the game's achievement descriptions
// with their images, the local player's progress, progress reports, reset,
// the completion-banner choice and the achievements screen.
//
// The native side keeps a cache of the player's achievements by identifier
// so that a report can tell whether it raises the progress: a report that
// does not raise it, or that targets a completed achievement, is not sent
// and its callback gets 0. Every successful load replaces the cache; the
// first report before any load loads it quietly. A report the service
// refuses puts the cached progress back, so the same report is sent again
// next time. Each description load counts its own images.
//
// Threading: requests from the main thread; answers on the service's
// completion thread, attached to the script runtime. The cache is locked, as
// both threads use it.
//
//   GameCenter::ReportProgress("first-level", 60.0, callback);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Mono/ScriptingTypes.h"

class HeldCallback;

namespace GameCenter
{
    void LoadAchievementDescriptions(ScriptingObject* callback);
    void LoadAchievements(ScriptingObject* callback);
    void ReportProgress(const char* identifier, double percent, ScriptingObject* callback);
    void ResetAllAchievements();
    void SetShowDefaultAchievementBanner(bool show);
    void ShowAchievementsUI();
}

class AchievementWrapper
{
public:
    typedef LocalGameService::Achievement Achievement;
    typedef std::function<void(bool success)> ProgressCompletion;

    static void LoadAchievementDescriptions(const std::shared_ptr<HeldCallback>& callback);
    static void LoadAchievements(const std::shared_ptr<HeldCallback>& callback);
    static void ReportProgress(double percent, const std::string& identifier, ProgressCompletion completion);
    static void ReportProgressWithCache(double percent, const std::string& identifier, ProgressCompletion completion);
    static void ReportSingleAchievement(const Achievement& achievement, ProgressCompletion completion);

    // The screen: shown from the process-wide instance, which goes when the
    // screen is done.
    void ShowAchievementsUI();
    void GameCenterViewControllerDidFinish();
    static bool IsAchievementsUIShown();

    // The cached progress of an achievement; false when it is not cached.
    static bool GetCachedPercent(const std::string& identifier, double& percent);
    static bool HasCache();
    // Drops the cache and the banner choice, as at start.
    static void Forget();
};
