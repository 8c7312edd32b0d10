// The player as a user runs it, checked from outside: its render thread
// exists and presents, the sample's tone reaches the audio output with its
// pitch and level, and with a window the frame shows in a window of the
// view's size on the private X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/XvfbDisplay.h"

namespace
{
const char kPlayerRunThreadName[] = "MiruxGfxDeviceW";

// A folder of its own for one run's feed and outputs, removed with it.
class PlayerRunFolder
{
public:
    PlayerRunFolder()
    {
        char folder[] = "/tmp/mirux-player-run-XXXXXX";
        if (mkdtemp(folder) != nullptr)
            m_Path = folder;
    }
    ~PlayerRunFolder()
    {
        if (!m_Path.empty())
            RunCommandCapturingOutput("rm -rf '" + m_Path + "'");
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// One run of the player, started in the background so that its threads can
// be looked at while it runs.
struct PlayerRunResult
{
    int exitCode = -1;
    std::string output;
    bool sawRenderThread = false;
};

bool PlayerRunHasThread(pid_t pid, const char* name)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        found = found || line == name;
    }
    closedir(folder);
    return found;
}

PlayerRunResult RunPlayerWatchingThreads(const std::string& folder, const std::string& feed, const std::string& environment, const std::string& switches)
{
    PlayerRunResult result;
    const std::string log = folder + "/output.txt";
    const std::string command = PlayerChildEnvironment() + environment + " exec '" + MIRUX_PLAYER_PATH + "' -feed '" + feed + "'" + switches +
        " > '" + log + "' 2>&1";
    const pid_t child = fork();
    if (child < 0)
        return result;
    if (child == 0)
    {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    for (;;)
    {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (!result.sawRenderThread)
            result.sawRenderThread = PlayerRunHasThread(child, kPlayerRunThreadName);
        usleep(20000);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

// The WAV writer's float file: left channel and sample rate (0 when unreadable).
std::vector<float> PlayerRunReadLeftChannel(const std::string& path, uint32_t& rate)
{
    std::vector<float> left;
    rate = 0;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[44] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header)))
        return left;
    const int channels = header[22] | (header[23] << 8);
    rate = uint32_t(header[24]) | (uint32_t(header[25]) << 8) | (uint32_t(header[26]) << 16) | (uint32_t(header[27]) << 24);
    const int format = header[20] | (header[21] << 8);
    if (channels <= 0 || format != 3)
        return left;
    std::vector<float> frame(static_cast<size_t>(channels));
    while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size() * sizeof(float))))
        left.push_back(frame[0]);
    return left;
}

// The PNG header's size; 0 x 0 when the file is not a PNG.
void PlayerRunPngSize(const std::string& path, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    std::ifstream png(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!png.read(reinterpret_cast<char*>(header), 24) || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0)
        return;
    const auto big = [&](size_t at) { return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) | (uint32_t(header[at + 2]) << 8) | header[at + 3]; };
    width = big(16);
    height = big(20);
}
}

TEST(MiruxPlayerRunTest, TheRenderThreadPresentsAndTheSamplesToneReachesTheOutputAtItsPitchAndLevel)
{
    PlayerRunFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string feed = folder.Path() + "/run.feed";
    const std::string wav = folder.Path() + "/out.wav";
    const std::string shot = folder.Path() + "/shot.png";
    {
        std::ofstream out(feed);
        // Late enough for a frame after the request on a loaded machine.
        out << "0.3 screenshot " << shot << "\n5.0 terminate\n";
    }
    const PlayerRunResult run = RunPlayerWatchingThreads(folder.Path(), feed, "MIRUX_AUDIO_OUTPUT='wav:" + wav + "'", "");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("GfxDevice: creating device client; threaded=1\n")) << run.output;
    EXPECT_TRUE(run.sawRenderThread) << "no thread named " << kPlayerRunThreadName << " while the player ran";
    // The capture is taken from the presented frame's drawable.
    uint32_t width = 0, height = 0;
    PlayerRunPngSize(shot, width, height);
    EXPECT_EQ(1280u, width) << run.output;
    EXPECT_EQ(720u, height) << run.output;

    // The sample's speaker plays a looping 440 Hz tone at half volume, a 2-D
    // voice: each side gets its centred equal-power share.
    uint32_t rate = 0;
    std::vector<float> left = PlayerRunReadLeftChannel(wav, rate);
    ASSERT_GT(rate, 0u) << "no float WAV at " << wav;
    size_t first = 0;
    while (first < left.size() && left[first] == 0.0f)
        ++first;
    // The last second before the end: the sample loads its scene a second
    // time for a moment, and that copy's speaker adds its tone meanwhile
    // (the output is not paced, so a slow build writes fewer seconds).
    ASSERT_GE(left.size(), first + rate + rate / 10) << "the output holds less than a second of the tone";
    const size_t start = left.size() - rate - rate / 20;
    double sum = 0.0;
    int crossings = 0;
    for (size_t i = start; i < start + rate; ++i)
    {
        sum += double(left[i]) * left[i];
        crossings += i > start && (left[i - 1] < 0.0f) != (left[i] < 0.0f) ? 1 : 0;
    }
    const double rms = std::sqrt(sum / rate);
    EXPECT_NEAR(440.0, crossings / 2.0, 4.4) << "zero crossings in one second";
    EXPECT_NEAR(0.125, rms, 0.00125);
}

class MiruxPlayerRunWindowTest : public XvfbTest
{
};

// The player's window on the private server: the top-level window that
// holds the frame, found by its size among the root's children.
TEST_F(MiruxPlayerRunWindowTest, WithAWindowTheFrameIsPresentedIntoAWindowOfTheViewsSize)
{
    PlayerRunFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string feed = folder.Path() + "/window.feed";
    const std::string shot = folder.Path() + "/shot.png";
    const std::string sizes = folder.Path() + "/sizes.txt";
    {
        std::ofstream out(feed);
        out << "0.3 screenshot " << shot << "\n5.0 terminate\n";
    }
    // The window's size is read while the player runs, from a child that
    // only talks to the X server.
    const pid_t watcher = fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0)
    {
        Display* display = XOpenDisplay(nullptr);
        FILE* out = std::fopen(sizes.c_str(), "w");
        for (int i = 0; display != nullptr && out != nullptr && i < 200; ++i)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            {
                for (unsigned int c = 0; c < count; ++c)
                {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(display, children[c], &attributes) && attributes.map_state == IsViewable)
                        std::fprintf(out, "%d %d\n", attributes.width, attributes.height);
                }
                XFree(children);
            }
            std::fflush(out);
            usleep(25000);
        }
        if (out != nullptr)
            std::fclose(out);
        if (display != nullptr)
            XCloseDisplay(display);
        _exit(0);
    }
    const PlayerRunResult run = RunPlayerWatchingThreads(folder.Path(), feed, "", " -window");
    kill(watcher, SIGTERM);
    waitpid(watcher, nullptr, 0);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(run.sawRenderThread) << "no thread named " << kPlayerRunThreadName << " while the player ran";

    bool sawWindow = false;
    std::ifstream in(sizes);
    int width = 0, height = 0;
    while (in >> width >> height)
        sawWindow = sawWindow || (width == 1280 && height == 720);
    EXPECT_TRUE(sawWindow) << "no viewable 1280 x 720 window while the player ran";
    uint32_t shotWidth = 0, shotHeight = 0;
    PlayerRunPngSize(shot, shotWidth, shotHeight);
    EXPECT_EQ(1280u, shotWidth) << run.output;
    EXPECT_EQ(720u, shotHeight) << run.output;
}
