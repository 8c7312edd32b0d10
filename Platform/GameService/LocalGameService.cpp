#include "Platform/GameService/LocalGameService.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Platform/Device/FileLocations.h"
#include "Runtime/Logging/LogAssert.h"

const char* const LocalGameService::kFileName = "GameService.txt";

namespace
{
const char kHeader[] = "mirux-game-service 1";
}

bool LocalGameService::IsValidUTF8(const std::string& text)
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

namespace
{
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
        else
            error = where + "unknown entry \"" + key + "\"", valid = false;
    }
    if (valid && !sawHeader)
        error = "the file is empty", valid = false;
    if (valid && (player.empty() || player.find(' ') != std::string::npos))
        error = "the player identifier is missing or holds a space", valid = false;
    if (valid && alias.empty())
        error = "the player alias is missing", valid = false;

    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Authenticated = false;
    m_Available = valid;
    m_Alias = valid ? alias : std::string();
    m_PlayerID = valid ? player : std::string();
    m_Underage = valid && underage;
    m_ShowSignInScreen = valid && screen;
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

void LocalGameService::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Work.push_back(std::move(work));
    if (!m_Thread.joinable())
    {
        m_Stopping = false;
        m_Thread = std::thread(&LocalGameService::RunCompletions, this);
    }
    m_Changed.notify_all();
}

void LocalGameService::RunCompletions()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Changed.wait(lock, [this]() { return m_Stopping || !m_Work.empty(); });
        if (m_Work.empty())
            return;
        std::function<void()> work = std::move(m_Work.front());
        m_Work.pop_front();
        m_Busy = true;
        lock.unlock();
        work();
        lock.lock();
        m_Busy = false;
        m_Changed.notify_all();
    }
}

void LocalGameService::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this]() { return m_Work.empty() && !m_Busy; });
}

void LocalGameService::Shutdown()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Changed.notify_all();
        thread = std::move(m_Thread);
    }
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}
