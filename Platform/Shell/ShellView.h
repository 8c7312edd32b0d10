// A view of the shell layer: a rectangle in points with a content scale
// factor (pixels per point), an autoresizing mask and a pending-layout flag.
// Subclasses (the rendering view) override LayoutSubviews.
#pragma once

#include "Platform/Shell/ShellTouch.h"

#include <cstdint>
#include <vector>

enum ShellAutoresizing : uint32_t
{
    kShellAutoresizingNone = 0,
    kShellAutoresizingFlexibleWidth = 2,
    kShellAutoresizingFlexibleHeight = 16,
};

class ShellView
{
public:
    ShellView(float width, float height) : m_Width(width), m_Height(height) {}
    virtual ~ShellView() {}

    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    // Marks a pending layout when the size changes.
    void SetBounds(float width, float height);

    float GetContentScaleFactor() const { return m_ContentScaleFactor; }
    void SetContentScaleFactor(float scale) { m_ContentScaleFactor = scale; }
    uint32_t GetAutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(uint32_t mask) { m_AutoresizingMask = mask; }

    bool NeedsLayout() const { return m_NeedsLayout; }
    void SetNeedsLayout() { m_NeedsLayout = true; }
    // Lays out now and clears the pending flag.
    virtual void LayoutSubviews() { m_NeedsLayout = false; }
    void LayoutIfNeeded();

    // Touches of one phase, delivered by ShellDeliverTouches; the defaults
    // ignore them.
    virtual void TouchesBegan(const std::vector<ShellTouch>&) {}
    virtual void TouchesMoved(const std::vector<ShellTouch>&) {}
    virtual void TouchesEnded(const std::vector<ShellTouch>&) {}
    virtual void TouchesCancelled(const std::vector<ShellTouch>&) {}

private:
    float m_Width;
    float m_Height;
    float m_ContentScaleFactor = 1.0f;
    uint32_t m_AutoresizingMask = kShellAutoresizingNone;
    bool m_NeedsLayout = false;
};
