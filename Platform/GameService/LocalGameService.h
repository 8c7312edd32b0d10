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
// Blank lines and lines starting with '#' are skipped. A missing file leaves
// the service absent; a malformed or foreign one is refused with a logged
// error and leaves it absent too.
//
// Threading: queries from any thread. Completions run in order on one
// service thread, started on the first request and joined by Shutdown.
//
//   LocalGameService& service = LocalGameService::Get();
//   if (service.IsAvailable())
//       service.Authenticate([](bool screen, const std::string* error) { ... });
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GameService/LocalLeaderboard.h"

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

    // --- Scores and leaderboards (LocalGameServiceScores.cpp) ---
    // Each handler gets null on success, else the reason.
    typedef std::function<void(const std::string* error)> ResultHandler;
    typedef std::function<void()> ScreenClosedHandler;
    // Keeps the signed-in player's best score of the leaderboard.
    void ReportScore(const std::string& leaderboardID, int64_t value, ResultHandler handler);
    // Answers the leaderboard's query into it: ranked by value, highest
    // first (an earlier score first on a tie), then cut to the range.
    void LoadScores(std::shared_ptr<LocalLeaderboard> leaderboard, ResultHandler handler);
    // The leaderboards screen (a log line); it closes at once. No
    // identifier: every leaderboard, the time scope unused.
    void ShowLeaderboards(const std::string* leaderboardID, int timeScope, ScreenClosedHandler closed);
    // Whole seconds since 1970, for the scores' dates; null restores the clock.
    void SetClock(int64_t (*now)());

    static bool IsValidUTF8(const std::string& text);

    // Returns once every completion posted so far has run.
    void WaitUntilIdle();
    // Runs what is posted, then stops the completion thread; a later
    // request starts it again.
    void Shutdown();

private:
    void Post(std::function<void()> work);
    void RunCompletions();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Work;
    std::thread m_Thread;
    bool m_Stopping = false;
    bool m_Busy = false;

    bool m_Available = false;
    bool m_Authenticated = false;
    bool m_Underage = false;
    bool m_ShowSignInScreen = false;
    std::string m_Alias;
    std::string m_PlayerID;

    // Leaderboard identifier to its scores, one per player.
    std::map<std::string, std::vector<LocalScore>> m_Scores;
    int64_t (*m_Clock)() = nullptr;
};
