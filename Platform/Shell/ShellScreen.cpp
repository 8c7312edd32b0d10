/*
 * Keeps one main screen and a list of connected screens, each a function-local static. Screens
 * builds a fresh vector with the main screen first, then the connected ones in the order they were
 * connected.
 */
#include "Platform/Shell/ShellScreen.h"

#include <algorithm>

namespace
{
std::vector<ShellScreen*>& ShellScreenConnected()
{
    static std::vector<ShellScreen*> screens;
    return screens;
}
}

ShellScreen& ShellScreen::Main()
{
    static ShellScreen screen(1280.0f, 720.0f, 1.0f);
    return screen;
}

std::vector<ShellScreen*> ShellScreen::Screens()
{
    std::vector<ShellScreen*> screens;
    screens.push_back(&Main());
    const std::vector<ShellScreen*>& connected = ShellScreenConnected();
    screens.insert(screens.end(), connected.begin(), connected.end());
    return screens;
}

void ShellScreen::Connect(ShellScreen* screen)
{
    std::vector<ShellScreen*>& connected = ShellScreenConnected();
    // Null, the main screen and pointers already listed are ignored, so each pointer appears at
    // most once and the main screen is never in this list.
    if (screen == nullptr || screen == &Main() || std::find(connected.begin(), connected.end(), screen) != connected.end())
        return;
    connected.push_back(screen);
}

void ShellScreen::Disconnect(ShellScreen* screen)
{
    std::vector<ShellScreen*>& connected = ShellScreenConnected();
    // Erase-remove drops the pointer if it is listed; an unlisted pointer, the main screen
    // included, changes nothing.
    connected.erase(std::remove(connected.begin(), connected.end(), screen), connected.end());
}
