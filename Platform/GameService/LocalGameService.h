// The machine's stand-in for the device's game service: one local player
// described by a small text file in the bundle, signed in when asked, with
// every answer given on the service's own completion thread as the device's
// service does. Nothing contacts a host; a system screen the device would
// show is a log line.
//
// The bundle file "GameService.txt" (UTF-8, one entry a line):
//   mirux-game-service 1          first line, the format and its version
//   alias Ann                     the player's alias (the rest of the line)
//   player G:1001                 the player's identifier (no spaces)
//   underage 0                    1 for a player under age
//   sign-in-screen 0              1: the first sign-in shows the sign-in screen
//   friend G:1002 Bo Ek           a friend: identifier (no spaces), then alias
//   user G:1003 Cy                another known player who is not a friend
//   achievement first-level 10 0 First steps | Done | Finish the first level
//                                 a description of the game's: identifier,
//                                 points, hidden 0|1, then the title, the
//                                 achieved and the unachieved texts, split
//                                 by " | " (the last two may be left out)
// Blank lines and lines starting with '#' are skipped. A missing file leaves
// the service absent; a malformed or foreign one is refused with a logged
// error and leaves it absent too.
//
// What the service keeps between runs (its players' achievement progress and
// scores) sits in one state file, "<library>/GameService.defaults" (the
// library folder under $XDG_DATA_HOME, FileLocations.h), written through
// the user-defaults store: atomically, mode 0600. It carries the entry
// "mirux-game-service-state" (integer 1); entries are keyed by kind, the
// player's identifier (which holds no space) and the item, as
//   "achievement <player> <identifier>"        double, percent complete
//   "achievement-date <player> <identifier>"   integer, seconds since 1970
//   "score <player> <leaderboard>"             integer, the player's best score
//   "score-date <player> <leaderboard>"        integer, seconds since 1970
// A file that is not a user-defaults file, or one without the mark that
// holds entries, is foreign: it is refused with a clear error and never
// written over, so whatever it holds stays as it was.
//
// Threading: queries from any thread. Completions run in order on one
// service thread, started on the first request and joined by Shutdown.
//
//   LocalGameService& service = LocalGameService::Get();
//   if (service.IsAvailable())
//       service.Authenticate([](bool screen, const std::string* error) { ... });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/GameService/LocalLeaderboard.h"

class SerialDispatchQueue;
class UserDefaults;

class LocalGameService
{
public:
    // Called once per step of a sign-in: with screen true while the sign-in
    // screen is shown, then with screen false when it is done; the error is
    // null on success.
    typedef std::function<void(bool screen, const std::string* error)> AuthenticateHandler;
    // The player's photo; this service has none to give, so it answers no
    // photo and no error.
    typedef std::function<void(const void* photo, const std::string* error)> PhotoHandler;

    LocalGameService();
    ~LocalGameService();
    LocalGameService(const LocalGameService&) = delete;
    LocalGameService& operator=(const LocalGameService&) = delete;

    // The process's service, read from the bundle on first use.
    static LocalGameService& Get();
    static const char* const kFileName;

    // Reads the service file; false with the reason when it is missing or
    // malformed, the service then absent. A signed-in player is signed out.
    bool Load(const std::string& path, std::string& error);
    bool LoadFromText(const std::string& text, std::string& error);

    bool IsAvailable() const;
    bool IsAuthenticated() const;
    bool IsUnderage() const;
    std::string GetAlias() const;
    std::string GetPlayerID() const;

    void Authenticate(AuthenticateHandler handler);
    void LoadPhoto(PhotoHandler handler);

    // --- Players and friends ---
    struct Player
    {
        std::string alias;
        std::string playerID;
    };
    // Error null on success.
    typedef std::function<void(const std::vector<Player>& players, const std::string* error)> PlayersHandler;
    // The signed-in player's friends in the file's order.
    void LoadFriendPlayers(PlayersHandler handler);
    // The known players (the local one, friends, other users) of those
    // identifiers, in the order asked, each once; unknown ones are left out,
    // and none known is an error.
    void LoadPlayers(const std::vector<std::string>& identifiers, PlayersHandler handler);
    // No player has a photo here: no photo and no error, as LoadPhoto.
    void LoadPlayerPhoto(const Player& player, PhotoHandler handler);

    // --- Achievements ---
    struct Achievement
    {
        std::string identifier;
        double percentComplete = 0.0;
        bool hidden = false;
        bool showsCompletionBanner = false;
        // Seconds since 1970.
        int64_t lastReportedDate = 0;

        bool IsCompleted() const { return percentComplete >= 100.0; }
    };
    struct AchievementDescription
    {
        std::string identifier;
        std::string title;
        std::string achievedDescription;
        std::string unachievedDescription;
        bool hidden = false;
        int maximumPoints = 0;
    };
    typedef std::function<void(const std::vector<AchievementDescription>& descriptions, const std::string* error)> DescriptionsHandler;
    typedef std::function<void(const std::vector<Achievement>& achievements, const std::string* error)> AchievementsHandler;
    // Error null on success.
    typedef std::function<void(const std::string* error)> ResultHandler;
    // The descriptions of the bundle file, in its order.
    void LoadAchievementDescriptions(DescriptionsHandler handler);
    // No description has an image here: no image, with an error.
    void LoadAchievementImage(const AchievementDescription& description, PhotoHandler handler);
    // The signed-in player's progress from the state file, by identifier.
    void LoadAchievements(AchievementsHandler handler);
    // Keeps each achievement's progress (the highest reported, within 0 to
    // 100) and the time of the report. Refused, with nothing kept: no player
    // signed in, an empty or non-UTF-8 identifier, a percentage that is not
    // a number, or a state file that cannot be used.
    void ReportAchievements(const std::vector<Achievement>& achievements, ResultHandler handler);
    // Forgets the signed-in player's progress.
    void ResetAchievements(ResultHandler handler);

    // A system screen of the service ("achievements", "leaderboards"): a
    // log line when shown; it closes at once, and `closed` runs then.
    void ShowScreen(const std::string& name, std::function<void()> closed);

    // --- The state file ---
    static std::string DefaultStatePath();
    // An empty path means the default. What was read so far is forgotten.
    void SetStatePath(const std::string& path);
    std::string GetStatePath() const;
    // Runs `read` on the state's entries; false with the reason (also
    // logged) when the file cannot be used.
    bool ReadState(const std::function<void(UserDefaults& state)>& read, std::string& error);
    // Runs `change` on the entries and writes the file when that succeeds;
    // false with the reason (also logged) when the file cannot be used, the
    // change fails (its own error) or the write fails. After a failure the
    // file is as it was and the entries are read from it again.
    bool ChangeState(const std::function<bool(UserDefaults& state, std::string& error)>& change, std::string& error);

    // --- Scores and leaderboards (LocalGameServiceScores.cpp) ---
    // Each ResultHandler gets null on success, else the reason.
    typedef std::function<void()> ScreenClosedHandler;
    // Keeps the signed-in player's best score of the leaderboard in the state file.
    void ReportScore(const std::string& leaderboardID, int64_t value, ResultHandler handler);
    // Answers the leaderboard's query into it from the state file's scores:
    // ranked by value, highest first (an earlier score first on a tie),
    // then cut to the range.
    void LoadScores(std::shared_ptr<LocalLeaderboard> leaderboard, ResultHandler handler);
    // The leaderboards screen (a log line); it closes at once. No
    // identifier: every leaderboard, the time scope unused.
    void ShowLeaderboards(const std::string* leaderboardID, int timeScope, ScreenClosedHandler closed);
    // Whole seconds since 1970, for the scores' dates; null restores the clock.
    void SetClock(int64_t (*now)());

    static bool IsValidUTF8(const std::string& text);

    // Returns once every completion posted so far has run.
    void WaitUntilIdle();
    // Runs what is posted, then `last` (when given) as the completion
    // thread's final work, then stops the thread; a later request starts it
    // again. From a completion it does nothing.
    void Shutdown(std::function<void()> last = nullptr);

private:
    void Post(std::function<void()> work);
    std::shared_ptr<SerialDispatchQueue> GetCompletions() const;
    // With m_StateMutex held.
    bool OpenState(std::string& error);
    // The signed-in player and the clock's time, taken together under
    // m_Mutex; sets `error` when nobody is signed in and it is still empty.
    void TakeSignedInPlayer(std::string& error, std::string& player, int64_t& now) const;

    mutable std::mutex m_Mutex;
    // Made on the first request; shared so that a wait holds it while a
    // Shutdown on another thread lets it go.
    std::shared_ptr<SerialDispatchQueue> m_Completions;

    bool m_Available = false;
    bool m_Authenticated = false;
    bool m_Underage = false;
    bool m_ShowSignInScreen = false;
    std::string m_Alias;
    std::string m_PlayerID;
    std::vector<Player> m_Friends;
    std::vector<Player> m_Users;
    std::vector<AchievementDescription> m_Descriptions;

    // Separate from m_Mutex: a state change may take its time on the disk
    // while queries and posting go on.
    mutable std::mutex m_StateMutex;
    std::string m_StatePath;
    std::unique_ptr<UserDefaults> m_State;

    int64_t (*m_Clock)() = nullptr;
};
