/*
 * Runs a private Xvfb server for window tests and reads window pixels back. XvfbTest starts one
 * server per suite when Xvfb is on PATH and points DISPLAY at it, restoring DISPLAY afterwards.
 * Each SetUp skips or fails when there is no server and fails when the server could not start.
 * XvfbServer::Start learns the display number from the server over a pipe, and Stop terminates and
 * reaps the server.
 */
#include "Runtime/Testing/XvfbDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/DisplayRequirement.h"

// Last: Xlib's macros (None, Bool, Status) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Each PATH entry is tried with "/Xvfb" appended, and /usr/bin:/bin is used when PATH is unset.
// Because the loop runs while start <= size, empty entries are also tried, so "a::b" tests
// "a/Xvfb", "/Xvfb" and "b/Xvfb".
bool XvfbIsInstalled()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool XvfbServer::Start(std::string& error)
{
    int channel[2];
    if (pipe(channel) != 0)
    {
        error = "pipe failed";
        return false;
    }
    m_Pid = fork();
    if (m_Pid < 0)
    {
        close(channel[0]);
        close(channel[1]);
        error = "fork failed";
        return false;
    }
    if (m_Pid == 0)
    {
        close(channel[0]);
        // The server's own output is sent to /dev/null so that it does not mix with the test log.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // -displayfd has Xvfb choose a free display number and write it, ending with a newline, to
        // this descriptor.
        const std::string fd = std::to_string(channel[1]);
        // -noreset: by default the server resets when its last client leaves,
        // and a test connecting during that reset finds no display, which
        // happens when one process runs window tests back to back.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        // Reached only when exec fails; the pipe then closes and the parent reads no number.
        _exit(127);
    }
    // The parent closes its write end so that a read sees end of file once the child and the
    // server no longer hold it.
    close(channel[1]);
    std::string number;
    pollfd wait = { channel[0], POLLIN, 0 };
    char c = 0;
    // Each character waits up to 20 s. Reading stops at the newline, at end of file, on an error
    // or on a timeout, so "1\n" gives the display ":1".
    while (poll(&wait, 1, 20000) > 0 && read(channel[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(channel[0]);
    if (number.empty())
    {
        error = "Xvfb did not report a display number";
        // Stop also reaps the child when it exited without writing a number.
        Stop();
        return false;
    }
    m_Display = ":" + number;
    return true;
}

void XvfbServer::Stop()
{
    // A pid of zero or below means there is nothing to stop, and setting -1 afterwards makes a
    // second Stop do nothing.
    if (m_Pid <= 0)
        return;
    kill(m_Pid, SIGTERM);
    waitpid(m_Pid, nullptr, 0);
    m_Pid = -1;
}

XvfbServer* XvfbTest::s_Server = nullptr;
std::string XvfbTest::s_StartError;
std::string XvfbTest::s_PreviousDisplay;
bool XvfbTest::s_HadDisplay = false;

// When Xvfb is missing, s_Server stays null. When Start fails, s_Server exists with s_StartError
// set and DISPLAY untouched, and SetUp tells these two cases apart.
void XvfbTest::SetUpTestSuite()
{
    s_StartError.clear();
    if (!XvfbIsInstalled())
        return;
    s_Server = new XvfbServer();
    if (!s_Server->Start(s_StartError))
        return;
    const char* previous = std::getenv("DISPLAY");
    s_PreviousDisplay = previous != nullptr ? previous : "";
    s_HadDisplay = previous != nullptr;
    setenv("DISPLAY", s_Server->GetDisplay().c_str(), 1);
}

void XvfbTest::TearDownTestSuite()
{
    // DISPLAY was changed only after a successful Start, which is the only shown path that sets
    // the server's display name.
    const bool started = s_Server != nullptr && !s_Server->GetDisplay().empty();
    delete s_Server;
    s_Server = nullptr;
    if (!started)
        return;
    if (s_HadDisplay)
        setenv("DISPLAY", s_PreviousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

void XvfbTest::SetUp()
{
    // The missing server is checked first, so a machine without Xvfb skips or fails with that
    // reason rather than with a start error.
    MIRUX_REQUIRE_DISPLAY(s_Server != nullptr, "Xvfb is not installed; windowed rendering needs a display server");
    ASSERT_TRUE(s_StartError.empty()) << s_StartError;
}

bool ReadXWindowPixels(void* display, uint64_t window, int x, int y, int width, int height, std::vector<uint32_t>& rgb)
{
    rgb.clear();
    Display* connection = static_cast<Display*>(display);
    if (connection == nullptr || width <= 0 || height <= 0)
        return false;
    // Waits until all pending requests have been handled, so the image reflects what was drawn
    // before the call.
    XSync(connection, False);
    XImage* image = XGetImage(connection, static_cast<Window>(window), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    rgb.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
            rgb.push_back(uint32_t(XGetPixel(image, column, row) & 0xffffff));
    }
    XDestroyImage(image);
    return true;
}
