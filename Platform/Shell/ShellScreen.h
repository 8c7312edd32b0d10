// The screens of the shell layer: the main screen (always present, first in
// the list) and external screens that tests connect and disconnect. Sizes
// are in points; the scale gives pixels per point.
#pragma once

#include <vector>

class ShellScreen
{
public:
    ShellScreen(float width, float height, float scale) : m_Width(width), m_Height(height), m_Scale(scale) {}

    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetScale() const { return m_Scale; }
    void SetBounds(float width, float height) { m_Width = width; m_Height = height; }
    void SetScale(float scale) { m_Scale = scale; }

    // Headless default: 1280 x 720 points at scale 1.
    static ShellScreen& Main();
    // The main screen first, then the connected screens in connection order.
    static std::vector<ShellScreen*> Screens();
    // The caller keeps the screen alive while it is connected; connecting
    // twice or connecting the main screen does nothing.
    static void Connect(ShellScreen* screen);
    static void Disconnect(ShellScreen* screen);

private:
    float m_Width;
    float m_Height;
    float m_Scale;
};
