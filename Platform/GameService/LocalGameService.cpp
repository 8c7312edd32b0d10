/*
 * Serves game-service requests from a local text file rather than a network service. The file
 * describes the local player, friends, other users and achievement descriptions, and achievement
 * progress is kept in a UserDefaults state file. LoadFromText parses the file into locals and
 * commits them to the m_Mutex-guarded fields in one step, so a failed load leaves the service
 * unavailable and empty. Each request method posts its work to a lazily made serial queue, so
 * handlers run later, one at a time, in posting order. Progress reads and writes go through
 * ReadState and ChangeState under the separate m_StateMutex.
 */
#include "Platform/GameService/LocalGameService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "Platform/Device/FileLocations.h"
#include "Platform/Device/UserDefaults.h"
#include "Platform/Shell/SerialDispatchQueue.h"
#include "Runtime/Logging/LogAssert.h"

const char* const LocalGameService::kFileName = "GameService.txt";

namespace
{
// Must be the exact first line of the file once a trailing carriage return is stripped; no comment
// or blank line may come before it.
const char kHeader[] = "mirux-game-service 1";
const char kStateFileName[] = "GameService.defaults";
// Key of an integer entry that marks the state file as this service's, holding kStateVersion.
const char kStateMark[] = "mirux-game-service-state";
const int64_t kStateVersion = 1;

// Accepts only well-formed UTF-8. Each lead byte gives the count of continuation bytes, each of
// those must have the form 10xxxxxx, and the decoded code point must not be overlong, above
// U+10FFFF or a surrogate. An empty string passes.
bool IsValidUTF8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        unsigned int codePoint = 0;
        if (lead < 0x80)
            extra = 0, codePoint = lead;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, codePoint = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, codePoint = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, codePoint = lead & 0x07;
        else
            return false;
        // The last continuation byte sits at i + extra, which must be inside the string. A lone
        // two-byte lead byte as the whole string gives 0 + 1 >= 1, so it fails.
        if (extra > 0 && i + size_t(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // These are the smallest code points each length may encode. C0 80 decodes to 0, which is
        // below 0x80, so it is refused as overlong; C3 A9 decodes to 0xE9 and passes.
        static const unsigned int kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// "<identifier> <alias>"; false with the reason.
bool ParsePlayer(const std::string& value, LocalGameService::Player& player, std::string& reason)
{
    // Splits at the first space only, so the alias may itself hold spaces: "p1 Jo Ann" gives
    // identifier p1 and alias "Jo Ann".
    const size_t space = value.find(' ');
    player.playerID = value.substr(0, space);
    player.alias = space == std::string::npos ? std::string() : value.substr(space + 1);
    if (player.playerID.empty())
        reason = "the identifier is missing";
    else if (player.alias.empty())
        reason = "the alias of " + player.playerID + " is missing";
    // reason is expected to be empty on entry, and success means it stays empty.
    return reason.empty();
}

const std::string kNotSignedIn = "The local player is not signed in";

// "<identifier> <points> <hidden> <title> | <achieved> | <unachieved>".
bool ParseDescription(const std::string& value, LocalGameService::AchievementDescription& description, std::string& reason)
{
    // The first three whitespace-separated fields are read. The rest of the line, with leading
    // blanks skipped, is then split at " | " into the title and the two descriptions.
    std::istringstream fields(value);
    std::string points;
    std::string hidden;
    fields >> description.identifier >> points >> hidden;
    std::string texts;
    std::getline(fields >> std::ws, texts);
    std::string* parts[] = {&description.title, &description.achievedDescription, &description.unachievedDescription};
    size_t start = 0;
    for (std::string* part : parts)
    {
        const size_t bar = texts.find(" | ", start);
        *part = start <= texts.size() ? texts.substr(start, bar == std::string::npos ? std::string::npos : bar - start) : std::string();
        // When no further bar is found, start moves past the end, so the remaining parts become
        // empty. For texts "Win" the title is "Win" and both descriptions are empty, while "Win |
        // You won | Win a game" fills all three.
        start = bar == std::string::npos ? texts.size() + 1 : bar + 3;
    }
    char* end = nullptr;
    // strtol must consume the whole field, so "12x" leaves end at 'x' and is refused; values above
    // 1000000 are refused as well.
    const long number = std::strtol(points.c_str(), &end, 10);
    if (description.identifier.empty())
        reason = "the achievement identifier is missing";
    else if (points.empty() || *end != '\0' || number < 0 || number > 1000000)
        reason = "the points of " + description.identifier + " are not a whole number from 0";
    else if (hidden != "0" && hidden != "1")
        reason = "the hidden flag of " + description.identifier + " is not 0 or 1";
    else if (description.title.empty())
        reason = "the title of " + description.identifier + " is missing";
    // Set even when a check failed; the caller then stops parsing and discards the whole load.
    description.maximumPoints = int(number);
    description.hidden = hidden == "1";
    return reason.empty();
}

// AchievementKey(player, "") ends in a space, so it is a prefix for one player's entries only.
// "achievement p " matches neither "achievement pq x" nor any "achievement-date" key.
std::string AchievementKey(const std::string& player, const std::string& identifier)
{
    return "achievement " + player + " " + identifier;
}

std::string AchievementDateKey(const std::string& player, const std::string& identifier)
{
    return "achievement-date " + player + " " + identifier;
}

// Accepts only the exact strings 0 and 1, and leaves flag unchanged otherwise.
bool ParseFlag(const std::string& value, bool& flag)
{
    if (value != "0" && value != "1")
        return false;
    flag = value == "1";
    return true;
}
}

LocalGameService::LocalGameService()
{
}

LocalGameService::~LocalGameService()
{
    Shutdown();
}

LocalGameService& LocalGameService::Get()
{
    // The object is made on the first call only; a static-local initialiser runs once even when
    // callers are on several threads.
    static LocalGameService* service = []() {
        LocalGameService* made = new LocalGameService();
        const char* bundle = GetBundlePath();
        if (bundle != nullptr)
        {
            std::string error;
            const std::string path = std::string(bundle) + "/" + kFileName;
            // A bundle without the file is not an error: the service stays as constructed and
            // nothing is logged. Only a file that exists but fails to load logs its error.
            std::ifstream probe(path);
            if (probe && !made->Load(path, error))
                ErrorString(("The game service file is not used: " + error).c_str());
        }
        return made;
    }();
    return *service;
}

bool LocalGameService::Load(const std::string& path, std::string& error)
{
    // Binary mode keeps carriage returns, which LoadFromText strips itself.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        // Loading empty text fails as an empty file, which clears the service and marks it
        // unavailable. The error is then replaced with the read failure.
        LoadFromText(std::string(), error);
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    if (!LoadFromText(text.str(), error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool LocalGameService::LoadFromText(const std::string& text, std::string& error)
{
    // Everything is parsed into these locals first. The members change only in the locked block at
    // the end, and then either to all the parsed values or to all empty ones.
    bool underage = false;
    bool screen = false;
    std::string alias;
    std::string player;
    std::vector<Player> friends;
    std::vector<Player> users;
    std::vector<AchievementDescription> descriptions;
    bool sawHeader = false;
    bool valid = true;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Parsing stops at the first invalid line, so error names only that line. number counts every
    // line, including the header, comments and blanks.
    while (valid && std::getline(lines, line))
    {
        ++number;
        // Lets files with CRLF line ends load.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!sawHeader)
        {
            sawHeader = line == kHeader;
            if (!sawHeader)
                error = "not a game service file (the first line is not \"" + std::string(kHeader) + "\")";
            valid = sawHeader;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // The key runs up to the first space and the value is the rest; a line with no space has
        // an empty value.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::string where = "line " + std::to_string(number) + ": ";
        // Only the value is checked for UTF-8; an unknown key fails below anyway.
        if (!IsValidUTF8(value))
            error = where + "the value is not UTF-8", valid = false;
        else if (key == "alias")
            alias = value;
        else if (key == "player")
            player = value;
        else if (key == "underage")
            valid = ParseFlag(value, underage), error = valid ? error : where + "underage is not 0 or 1";
        else if (key == "sign-in-screen")
            valid = ParseFlag(value, screen), error = valid ? error : where + "sign-in-screen is not 0 or 1";
        else if (key == "friend" || key == "user")
        {
            Player listed;
            std::string reason;
            // A listed player is pushed even when it is invalid; the loop then stops and the
            // commit discards the lists.
            valid = ParsePlayer(value, listed, reason);
            error = valid ? error : where + reason;
            (key == "friend" ? friends : users).push_back(listed);
        }
        else if (key == "achievement")
        {
            AchievementDescription description;
            std::string reason;
            valid = ParseDescription(value, description, reason);
            error = valid ? error : where + reason;
            // Achievement identifiers must be unique, and a second entry with the same identifier
            // fails, naming its own line.
            for (const AchievementDescription& earlier : descriptions)
            {
                if (valid && earlier.identifier == description.identifier)
                    error = where + "the achievement " + description.identifier + " is listed twice", valid = false;
            }
            descriptions.push_back(description);
        }
        else
            error = where + "unknown entry \"" + key + "\"", valid = false;
    }
    // valid can still be true here only when the text had no line at all, because a first line
    // that is not the header has already failed above.
    if (valid && !sawHeader)
        error = "the file is empty", valid = false;
    // The local player identifier must be non-empty and must hold no space.
    if (valid && (player.empty() || player.find(' ') != std::string::npos))
        error = "the player identifier is missing or holds a space", valid = false;
    if (valid && alias.empty())
        error = "the player alias is missing", valid = false;
    // Identifiers must be unique across the local player, friends and users together. A friend
    // "p1" followed by a user "p1" fails with "the player p1 is listed twice".
    std::vector<std::string> listed(1, player);
    for (const std::vector<Player>* list : {&friends, &users})
    {
        for (size_t i = 0; valid && i < list->size(); ++i)
        {
            const std::string& id = (*list)[i].playerID;
            if (std::find(listed.begin(), listed.end(), id) != listed.end())
                error = "the player " + id + " is listed twice", valid = false;
            listed.push_back(id);
        }
    }

    std::lock_guard<std::mutex> lock(m_Mutex);
    // Every load, whether it succeeds or not, signs the player out, so Authenticate must run
    // again.
    m_Authenticated = false;
    m_Available = valid;
    m_Alias = valid ? alias : std::string();
    m_PlayerID = valid ? player : std::string();
    m_Underage = valid && underage;
    m_ShowSignInScreen = valid && screen;
    m_Friends = valid ? friends : std::vector<Player>();
    m_Users = valid ? users : std::vector<Player>();
    m_Descriptions = valid ? descriptions : std::vector<AchievementDescription>();
    // error is cleared on success, so it holds text only when false is returned.
    if (valid)
        error.clear();
    return valid;
}

bool LocalGameService::IsAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Available;
}

bool LocalGameService::IsAuthenticated() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Authenticated;
}

bool LocalGameService::IsUnderage() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Underage;
}

std::string LocalGameService::GetAlias() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Alias;
}

std::string LocalGameService::GetPlayerID() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PlayerID;
}

void LocalGameService::Authenticate(AuthenticateHandler handler)
{
    // The sign-in screen is offered at most once per load, because the first attempt clears the
    // flag even when the screen is not shown. No screen is shown while the service is unavailable.
    Post([this, handler]() {
        bool screen;
        bool available;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            available = m_Available;
            screen = available && m_ShowSignInScreen && !m_Authenticated;
            m_ShowSignInScreen = false;
        }
        if (screen)
        {
            LogString("Game service: the sign-in screen is shown");
            // The handler is called first with true for the screen, and then again below with the
            // outcome.
            handler(true, nullptr);
            LogString("Game service: the sign-in screen is closed");
        }
        if (!available)
        {
            const std::string error = "The game service is not available";
            // The error string lives only for the duration of the call, so a handler must copy it
            // to keep it.
            handler(false, &error);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Authenticated = true;
        }
        handler(false, nullptr);
    });
}

void LocalGameService::LoadPhoto(PhotoHandler handler)
{
    // There is no player photo here, so the handler gets null with no error.
    Post([handler]() { handler(nullptr, nullptr); });
}

void LocalGameService::LoadFriendPlayers(PlayersHandler handler)
{
    Post([this, handler]() {
        std::vector<Player> friends;
        bool signedIn;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            signedIn = m_Authenticated;
            if (signedIn)
                friends = m_Friends;
        }
        // When signed out, the handler gets an empty list and the not-signed-in message.
        handler(friends, signedIn ? nullptr : &kNotSignedIn);
    });
}

void LocalGameService::LoadPlayers(const std::vector<std::string>& identifiers, PlayersHandler handler)
{
    Post([this, identifiers, handler]() {
        std::vector<Player> found;
        bool signedIn;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            signedIn = m_Authenticated;
            // The local player is searched first, then friends, then users. An identifier asked
            // for twice is returned once, unknown ones are skipped, and the order follows the
            // request: [p1, zz, p1] gives [p1] with no error.
            std::vector<Player> known(1, Player{m_Alias, m_PlayerID});
            known.insert(known.end(), m_Friends.begin(), m_Friends.end());
            known.insert(known.end(), m_Users.begin(), m_Users.end());
            for (const std::string& id : identifiers)
            {
                const auto same = [&id](const Player& player) { return player.playerID == id; };
                const auto player = std::find_if(known.begin(), known.end(), same);
                if (signedIn && player != known.end() && std::find_if(found.begin(), found.end(), same) == found.end())
                    found.push_back(*player);
            }
        }
        const std::string unknown = "No player has the identifiers asked for";
        // Being signed out takes precedence over not finding anyone. The unknown-identifiers error
        // comes only when nothing at all was found.
        handler(found, !signedIn ? &kNotSignedIn : found.empty() ? &unknown : nullptr);
    });
}

void LocalGameService::LoadPlayerPhoto(const Player&, PhotoHandler handler)
{
    Post([handler]() { handler(nullptr, nullptr); });
}

void LocalGameService::LoadAchievementDescriptions(DescriptionsHandler handler)
{
    Post([this, handler]() {
        std::vector<AchievementDescription> descriptions;
        bool signedIn;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            signedIn = m_Authenticated;
            if (signedIn)
                descriptions = m_Descriptions;
        }
        handler(descriptions, signedIn ? nullptr : &kNotSignedIn);
    });
}

void LocalGameService::LoadAchievementImage(const AchievementDescription& description, PhotoHandler handler)
{
    // The identifier is copied now, because the description is borrowed only for this call while
    // the work runs later.
    const std::string identifier = description.identifier;
    Post([identifier, handler]() {
        const std::string none = "The achievement " + identifier + " has no image";
        handler(nullptr, &none);
    });
}

void LocalGameService::LoadAchievements(AchievementsHandler handler)
{
    Post([this, handler]() {
        std::string player;
        std::vector<AchievementDescription> descriptions;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Authenticated)
                player = m_PlayerID;
            // Descriptions are copied even when signed out; they only decide the hidden flags
            // below.
            descriptions = m_Descriptions;
        }
        std::vector<Achievement> achievements;
        // An empty player means the user is not authenticated, since a loaded player identifier is
        // never empty.
        if (player.empty())
        {
            handler(achievements, &kNotSignedIn);
            return;
        }
        const std::string prefix = AchievementKey(player, "");
        std::string error;
        // Runs under m_StateMutex, not m_Mutex, and reads the copies taken above. Only double
        // entries with this player's prefix count, the identifier is the rest of the key, and a
        // missing or non-integer date gives 0.
        const bool read = ReadState([&](UserDefaults& state) {
            for (const std::string& key : state.GetKeys())
            {
                const UserDefaults::Value* percent = state.Find(key);
                if (key.compare(0, prefix.size(), prefix) != 0 || percent->type != UserDefaults::kDouble)
                    continue;
                Achievement achievement;
                achievement.identifier = key.substr(prefix.size());
                achievement.percentComplete = percent->real;
                const UserDefaults::Value* date = state.Find(AchievementDateKey(player, achievement.identifier));
                achievement.lastReportedDate = date != nullptr && date->type == UserDefaults::kInteger ? date->integer : 0;
                for (const AchievementDescription& description : descriptions)
                    achievement.hidden |= description.identifier == achievement.identifier && description.hidden;
                achievements.push_back(achievement);
            }
        }, error);
        handler(achievements, read ? nullptr : &error);
    });
}

void LocalGameService::ReportAchievements(const std::vector<Achievement>& achievements, ResultHandler handler)
{
    Post([this, achievements, handler]() {
        std::string player;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Authenticated)
                player = m_PlayerID;
        }
        std::string error;
        // Every achievement is checked before anything is written; the first bad one stops the
        // check, and the whole report is refused.
        for (const Achievement& achievement : achievements)
        {
            if (!error.empty())
                break;
            if (achievement.identifier.empty() || !IsValidUTF8(achievement.identifier))
                error = "The achievement identifier \"" + achievement.identifier + "\" is empty or not UTF-8";
            else if (!std::isfinite(achievement.percentComplete))
                error = "The progress of " + achievement.identifier + " is not a number";
        }
        // Not being signed in overrides any validation error.
        if (player.empty())
            error = kNotSignedIn;
        std::vector<std::string> completed;
        // ChangeState runs only when all checks passed. If it fails partway, the entries already
        // changed in memory are dropped along with the state, so none of the report is kept.
        const bool kept = error.empty() && ChangeState([&](UserDefaults& state, std::string& reason) {
            const int64_t now = int64_t(std::time(nullptr));
            for (const Achievement& achievement : achievements)
            {
                const std::string key = AchievementKey(player, achievement.identifier);
                const UserDefaults::Value* stored = state.Find(key);
                const double before = stored != nullptr && stored->type == UserDefaults::kDouble ? stored->real : 0.0;
                // The service keeps the highest progress reported.
                const double percent = std::max(before, std::min(100.0, std::max(0.0, achievement.percentComplete)));
                // Progress is clamped to 0..100 and never lowered: a stored 60 with 40 reported
                // stays 60, and 150 reported becomes 100. The date is set to now on every report,
                // whether the progress rose or not.
                if (!state.SetDouble(key, percent) || !state.SetInteger(AchievementDateKey(player, achievement.identifier), now))
                {
                    reason = "the game service state is full";
                    return false;
                }
                // A banner is logged only for a report that crosses 100 now; an achievement
                // already at 100 is not logged again.
                if (achievement.showsCompletionBanner && percent >= 100.0 && before < 100.0)
                    completed.push_back(achievement.identifier);
            }
            return true;
        }, error);
        for (const std::string& identifier : completed)
            LogString(("Game service: achievement \"" + identifier + "\" completed").c_str());
        handler(kept ? nullptr : &error);
    });
}

void LocalGameService::ResetAchievements(ResultHandler handler)
{
    Post([this, handler]() {
        std::string player;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Authenticated)
                player = m_PlayerID;
        }
        // Preset so that a signed-out call, which skips ChangeState, reports not signed in; in the
        // other case ChangeState sets the error.
        std::string error = kNotSignedIn;
        const bool reset = !player.empty() && ChangeState([&player](UserDefaults& state, std::string&) {
            // Both prefixes end in a space, so only this player's progress and date entries are
            // removed and other players' entries stay.
            const std::string prefixes[] = {AchievementKey(player, ""), AchievementDateKey(player, "")};
            for (const std::string& key : state.GetKeys())
            {
                for (const std::string& prefix : prefixes)
                {
                    if (key.compare(0, prefix.size(), prefix) == 0)
                        state.Remove(key);
                }
            }
            return true;
        }, error);
        handler(reset ? nullptr : &error);
    });
}

void LocalGameService::ShowScreen(const std::string& name, std::function<void()> closed)
{
    // Nothing is shown. The screen is only logged as opened and closed before closed runs on the
    // queue.
    Post([name, closed]() {
        LogString(("Game service: the " + name + " screen is shown").c_str());
        LogString(("Game service: the " + name + " screen is closed").c_str());
        closed();
    });
}

// The queue is made on first use and kept until Shutdown, and holding m_Mutex makes sure it is
// created only once.
void LocalGameService::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Completions)
        m_Completions = std::make_shared<SerialDispatchQueue>();
    m_Completions->DispatchAsync(std::move(work));
}

std::shared_ptr<SerialDispatchQueue> LocalGameService::GetCompletions() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Completions;
}

void LocalGameService::WaitUntilIdle()
{
    // The queue is copied under the lock and then waited on without it. Queued work takes m_Mutex,
    // so a wait made while holding that lock would block forever.
    const std::shared_ptr<SerialDispatchQueue> completions = GetCompletions();
    if (completions)
        completions->WaitUntilIdle();
}

void LocalGameService::Shutdown()
{
    std::shared_ptr<SerialDispatchQueue> completions = GetCompletions();
    // When called from a completion on the queue itself, it returns at once, because waiting there
    // for the queue to go idle could never finish.
    if (!completions || completions->IsCurrent())
        return;
    // Still installed while it drains, so what a completion posts runs on it too.
    completions->WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Cleared only if Post has not installed a different queue in the meantime; a later Post makes
    // a fresh one.
    if (m_Completions == completions)
        m_Completions.reset();
}

std::string LocalGameService::DefaultStatePath()
{
    const char* library = GetLibraryPath();
    // Empty when there is no library folder; OpenState turns that into an error.
    return library != nullptr ? std::string(library) + "/" + kStateFileName : std::string();
}

void LocalGameService::SetStatePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_StatePath = path;
    // Dropping the loaded state makes the next read or change open the new path.
    m_State.reset();
}

std::string LocalGameService::GetStatePath() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_StatePath.empty() ? DefaultStatePath() : m_StatePath;
}

// Called with m_StateMutex held. The file is opened lazily and kept. It is accepted only when it
// has no load error and either carries the mark with kStateVersion or holds no key at all, so a
// new or empty file is taken over while any other file is refused and left unwritten.
bool LocalGameService::OpenState(std::string& error)
{
    if (!m_State)
    {
        const std::string path = m_StatePath.empty() ? DefaultStatePath() : m_StatePath;
        if (path.empty())
        {
            error = "the game service has no state file (there is no library folder)";
            return false;
        }
        m_State.reset(new UserDefaults(path));
    }
    error = m_State->GetLoadError();
    if (error.empty())
    {
        const UserDefaults::Value* mark = m_State->Find(kStateMark);
        const bool ours = mark != nullptr ? mark->type == UserDefaults::kInteger && mark->integer == kStateVersion : m_State->GetKeys().empty();
        if (!ours)
            error = m_State->GetPath() + " is not a game service state file of this version; it is left as it is";
    }
    if (error.empty())
        return true;
    // Read again next time: the file may have been mended meanwhile.
    m_State.reset();
    return false;
}

bool LocalGameService::ReadState(const std::function<void(UserDefaults& state)>& read, std::string& error)
{
    // read runs with m_StateMutex held, so it must not call back into ReadState or ChangeState.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    if (!OpenState(error))
    {
        ErrorString(("The game service cannot read its state: " + error).c_str());
        return false;
    }
    read(*m_State);
    return true;
}

bool LocalGameService::ChangeState(const std::function<bool(UserDefaults& state, std::string& error)>& change, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    // change is skipped when the file cannot be opened, and it reports its own failure through
    // error.
    bool changed = OpenState(error) && change(*m_State, error);
    // The mark is written with the first change to a file that lacks it, so a taken-over empty
    // file is claimed only once something is kept.
    if (changed && m_State->Find(kStateMark) == nullptr && !m_State->SetInteger(kStateMark, kStateVersion))
        error = "the game service state is full", changed = false;
    if (changed)
        changed = m_State->Synchronize(error);
    if (changed)
        return true;
    // Entries changed in memory but not on the disk would show what was never kept.
    m_State.reset();
    ErrorString(("The game service cannot keep its state: " + error).c_str());
    return false;
}
