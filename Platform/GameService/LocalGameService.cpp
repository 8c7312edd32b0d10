#include "Platform/GameService/LocalGameService.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Platform/Device/FileLocations.h"
#include "Platform/Device/UserDefaults.h"
#include "Platform/Shell/SerialDispatchQueue.h"
#include "Runtime/Logging/LogAssert.h"

const char* const LocalGameService::kFileName = "GameService.txt";

namespace
{
const char kHeader[] = "mirux-game-service 1";
const char kStateFileName[] = "GameService.defaults";
const char kStateMark[] = "mirux-game-service-state";
const int64_t kStateVersion = 1;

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
        if (extra > 0 && i + size_t(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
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
    const size_t space = value.find(' ');
    player.playerID = value.substr(0, space);
    player.alias = space == std::string::npos ? std::string() : value.substr(space + 1);
    if (player.playerID.empty())
        reason = "the identifier is missing";
    else if (player.alias.empty())
        reason = "the alias of " + player.playerID + " is missing";
    return reason.empty();
}

const std::string kNotSignedIn = "The local player is not signed in";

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
    static LocalGameService* service = []() {
        LocalGameService* made = new LocalGameService();
        const char* bundle = GetBundlePath();
        if (bundle != nullptr)
        {
            std::string error;
            const std::string path = std::string(bundle) + "/" + kFileName;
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
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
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
    bool underage = false;
    bool screen = false;
    std::string alias;
    std::string player;
    std::vector<Player> friends;
    std::vector<Player> users;
    bool sawHeader = false;
    bool valid = true;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (valid && std::getline(lines, line))
    {
        ++number;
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
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::string where = "line " + std::to_string(number) + ": ";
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
            valid = ParsePlayer(value, listed, reason);
            error = valid ? error : where + reason;
            (key == "friend" ? friends : users).push_back(listed);
        }
        else
            error = where + "unknown entry \"" + key + "\"", valid = false;
    }
    if (valid && !sawHeader)
        error = "the file is empty", valid = false;
    if (valid && (player.empty() || player.find(' ') != std::string::npos))
        error = "the player identifier is missing or holds a space", valid = false;
    if (valid && alias.empty())
        error = "the player alias is missing", valid = false;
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
    m_Authenticated = false;
    m_Available = valid;
    m_Alias = valid ? alias : std::string();
    m_PlayerID = valid ? player : std::string();
    m_Underage = valid && underage;
    m_ShowSignInScreen = valid && screen;
    m_Friends = valid ? friends : std::vector<Player>();
    m_Users = valid ? users : std::vector<Player>();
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
            handler(true, nullptr);
            LogString("Game service: the sign-in screen is closed");
        }
        if (!available)
        {
            const std::string error = "The game service is not available";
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
        handler(found, !signedIn ? &kNotSignedIn : found.empty() ? &unknown : nullptr);
    });
}

void LocalGameService::LoadPlayerPhoto(const Player&, PhotoHandler handler)
{
    Post([handler]() { handler(nullptr, nullptr); });
}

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
    const std::shared_ptr<SerialDispatchQueue> completions = GetCompletions();
    if (completions)
        completions->WaitUntilIdle();
}

void LocalGameService::Shutdown()
{
    std::shared_ptr<SerialDispatchQueue> completions = GetCompletions();
    if (!completions || completions->IsCurrent())
        return;
    // Still installed while it drains, so what a completion posts runs on it too.
    completions->WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Completions == completions)
        m_Completions.reset();
}

std::string LocalGameService::DefaultStatePath()
{
    const char* library = GetLibraryPath();
    return library != nullptr ? std::string(library) + "/" + kStateFileName : std::string();
}

void LocalGameService::SetStatePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_StatePath = path;
    m_State.reset();
}

std::string LocalGameService::GetStatePath() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_StatePath.empty() ? DefaultStatePath() : m_StatePath;
}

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
    bool changed = OpenState(error) && change(*m_State, error);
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
