// A private X server for tests that open windows, and what they need around
// it: the X server started once per test suite on a display number it picks
// itself (-displayfd) and set as DISPLAY, problems collected in a forked
// child, and a window's pixels as the X server holds them, which is what a
// swap really showed rather than what a back buffer holds.
//
// Each scenario runs in a forked child (RunInForkedChild): SDL's video and
// the EGL display stay up for a process's lifetime, and Xlib ends a process
// whose server went away, so the child must end before the server does.
//
//   class MyWindowTest : public XvfbTest {};
//   TEST_F(MyWindowTest, Shows)
//   {
//       EXPECT_EQ("", RunInForkedChild([]() {
//           ChildProblems problems;
//           ... open a window on DISPLAY, draw, swap ...
//           problems.Expect(ReadXWindowPixels(display, window, 0, 0, w, h, pixels), "no image");
//           return problems.text;
//       }));
//   }
//
// Threading: test thread only. Link MiruxTestDisplay.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

// True when an executable Xvfb is on PATH.
bool XvfbIsInstalled();

// The X server, for the lifetime of the object.
class XvfbServer
{
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { Stop(); }

    // Starts a 1280 x 720 x 24 screen; false with the reason in `error`.
    bool Start(std::string& error);
    void Stop();
    // ":N" once started.
    const std::string& GetDisplay() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};

// A suite whose tests run on the private server: DISPLAY names it while the
// suite runs and is restored after. A missing Xvfb fails each test (see
// DisplayRequirement.h).
class XvfbTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

private:
    static XvfbServer* s_Server;
    static std::string s_StartError;
    static std::string s_PreviousDisplay;
    static bool s_HadDisplay;
};

// Collects what went wrong in a forked child, which must not touch gtest.
struct ChildProblems
{
    std::string text;
    void Expect(bool condition, const std::string& what)
    {
        if (!condition)
            text += what + "; ";
    }
};

// The window's pixels in the rectangle, row by row from the top, each
// 0xRRGGBB, after the server has handled everything sent before. `display`
// is the X11 Display*, `window` its XID. False when the server gives no image.
bool ReadXWindowPixels(void* display, uint64_t window, int x, int y, int width, int height, std::vector<uint32_t>& rgb);

// 0xRRGGBB of the first three bytes.
inline uint32_t PackRGB(const uint8_t rgb[3])
{
    return (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
}
