/*
 * Gathers the shell's touch events into a fixed table of slots and publishes one snapshot per
 * frame to the input system. RecordTouches maps each changed touch to the slot of the same
 * identifier that has not ended, or to a free slot. It converts view points to screen pixels and
 * adds up deltas within the frame. ProcessTouchFrame then applies held-back end phases, marks
 * untouched slots stationary, copies live slots into the published array, advances the frame
 * counter and frees ended slots. TouchTableSource reads only the published copy, and
 * InstallTouchTable exposes it and the frame counter to input and sensor code.
 */
#include "Runtime/Player/TouchTable.h"

#include <algorithm>
#include <cstring>

#include "Platform/Device/DeviceSettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// frame is the table frame in which the slot was last written. heldBackPhase keeps an end phase
// back for one frame and is cleared to 0.
struct TouchSlot
{
    Touch record;
    bool hasTouch;
    int touchIdentifier;
    uint32_t frame;
    double timestamp;
    int heldBackPhase;
};

// usedCount is one past the highest slot that has held a touch since the last shrink, so loops
// stop there. published is copied at the end of each frame, so readers see a steady snapshot while
// new events arrive.
struct TouchTableState
{
    TouchSlot slots[kTouchTableSlotCount];
    int usedCount;
    uint32_t frame;
    TouchSlot published[kTouchTableSlotCount];
    int publishedCount;
    std::vector<const void*> ignoredViews;
};

TouchTableState s_Table;

bool IsEnd(int phase)
{
    return phase == kTouchPhaseEnded || phase == kTouchPhaseCanceled;
}

// fingerId is the slot's index, and a cleared slot reads as canceled.
void ClearSlot(TouchSlot& slot, int index)
{
    std::memset(&slot.record, 0, sizeof(slot.record));
    slot.record.fingerId = index;
    slot.record.phase = kTouchPhaseCanceled;
    slot.hasTouch = false;
    slot.touchIdentifier = 0;
    slot.frame = 0;
    slot.timestamp = 0.0;
    slot.heldBackPhase = 0;
}

void ClearAllSlots()
{
    for (int i = 0; i < kTouchTableSlotCount; ++i)
    {
        ClearSlot(s_Table.slots[i], i);
        ClearSlot(s_Table.published[i], i);
    }
    s_Table.usedCount = 0;
    s_Table.publishedCount = 0;
}

bool IsViewIgnored(const void* view)
{
    return std::find(s_Table.ignoredViews.begin(), s_Table.ignoredViews.end(), view) != s_Table.ignoredViews.end();
}

// The slot holding the touch that has not ended, or -1.
int FindSlot(int identifier, uint32_t frame)
{
    for (int i = 0; i < s_Table.usedCount; ++i)
    {
        const TouchSlot& slot = s_Table.slots[i];
        if (!slot.hasTouch || slot.touchIdentifier != identifier)
            continue;
        // For a slot not written this frame, only a held-back end marks the touch as ended, since
        // the record phase is the previous frame's. For a slot written this frame, an end in
        // either the record or the held-back phase counts.
        if (slot.frame < frame ? !IsEnd(slot.heldBackPhase) : !IsEnd(slot.record.phase) && !IsEnd(slot.heldBackPhase))
            return i;
    }
    return -1;
}

// Takes the lowest free slot and grows usedCount to cover it. Gives -1 when all
// kTouchTableSlotCount slots hold touches.
int TakeFreeSlot(int identifier)
{
    for (int i = 0; i < kTouchTableSlotCount; ++i)
    {
        TouchSlot& slot = s_Table.slots[i];
        if (slot.hasTouch)
            continue;
        slot.hasTouch = true;
        slot.touchIdentifier = identifier;
        s_Table.usedCount = std::max(s_Table.usedCount, i + 1);
        return i;
    }
    return -1;
}

// The start of a frame's values: zero deltas and tap count, full pressure out of a maximum of 1,
// and no angles.
void ResetSlotForFrame(TouchSlot& slot, int phase)
{
    slot.record.deltaTime = 0.0f;
    slot.record.tapCount = 0;
    slot.record.deltaPositionX = 0.0f;
    slot.record.deltaPositionY = 0.0f;
    slot.record.phase = phase;
    slot.heldBackPhase = 0;
    slot.record.pressure = 1.0f;
    slot.record.maximumPossiblePressure = 1.0f;
    slot.record.altitudeAngle = 0.0f;
    slot.record.azimuthAngle = 0.0f;
}

void ScreenSize(int& width, int& height)
{
    // Without a screen manager the size is 0×0, so every converted position becomes 0.
    ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
}

void RecordOne(const TouchView& view, const ShellTouch& touch)
{
    const uint32_t frame = s_Table.frame;
    int index = FindSlot(touch.identifier, frame);
    // A touch with no matching slot, such as a new identifier, takes a free one.
    if (index < 0)
        index = TakeFreeSlot(touch.identifier);
    if (index < 0)
    {
        // With every slot in use the event is dropped.
        ErrorString("Out of free touches!");
        return;
    }
    TouchSlot& slot = s_Table.slots[index];
    const int phase = int(touch.phase);
    // Began restarts the timestamp and the frame's values. The first event of a later frame resets
    // with its own phase. A later end in the same frame is held back if the touch began this
    // frame. A move only replaces stationary.
    if (phase == kTouchPhaseBegan)
    {
        slot.timestamp = touch.timestamp;
        ResetSlotForFrame(slot, phase);
    }
    else if (slot.frame < frame)
        ResetSlotForFrame(slot, phase);
    else if (IsEnd(phase))
    {
        // An end in the frame the touch began waits a frame, so scripts see the beginning.
        if (slot.record.phase == kTouchPhaseBegan)
            slot.heldBackPhase = phase;
        else
            slot.record.phase = phase;
    }
    else if (phase == kTouchPhaseMoved && slot.record.phase == kTouchPhaseStationary)
        slot.record.phase = phase;

    // The shell's touches are direct and report no force.
    slot.record.type = kTouchTypeDirect;
    int screenWidth = 0;
    int screenHeight = 0;
    ScreenSize(screenWidth, screenHeight);
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    ViewPointToScreenPixels(touch.x, touch.y, view.width, view.height, screenWidth, screenHeight, x, y);
    ViewPointToScreenPixels(touch.previousX, touch.previousY, view.width, view.height, screenWidth, screenHeight, previousX, previousY);
    slot.record.positionX = x;
    slot.record.positionY = y;
    slot.record.rawPositionX = touch.x;
    slot.record.rawPositionY = touch.y;
    // Deltas add up over all of a touch's events in one frame, because they are reset only at a
    // frame's first event.
    slot.record.deltaPositionX += x - previousX;
    slot.record.deltaPositionY += y - previousY;
    slot.record.tapCount = touch.tapCount;
    // The time since the touch's previous event, with negative gaps counted as 0. For example,
    // began at 1.00 and moved at 1.02 in one frame gives deltaTime 0 + 0.02 = 0.02.
    slot.record.deltaTime += float(std::max(0.0, touch.timestamp - slot.timestamp));
    slot.timestamp = touch.timestamp;
    slot.frame = frame;
    if (slot.record.deltaTime < 0.0f)
        slot.record.deltaTime = 0.0f;
    if (slot.timestamp < 0.0)
        slot.timestamp = 0.0;
}

bool Contains(const std::vector<ShellTouch>& touches, int identifier)
{
    for (const ShellTouch& touch : touches)
    {
        if (touch.identifier == identifier)
            return true;
    }
    return false;
}

GameControllerHooks s_ControllerHooks = {};
bool s_PreciseStylusInput = false;

class TouchTableSource : public TouchInputSource
{
public:
    int GetTouchCount() override { return s_Table.publishedCount; }
    bool GetTouchRecord(int index, Touch& touch) override
    {
        if (index < 0 || index >= s_Table.publishedCount)
            return false;
        touch = s_Table.published[index].record;
        return true;
    }
    void GetControllerNames(std::vector<core::string>& names) override
    {
        names.clear();
        if (s_ControllerHooks.count == nullptr || s_ControllerHooks.describe == nullptr)
            return;
        const int count = s_ControllerHooks.count();
        for (int i = 0; i < count; ++i)
        {
            // The buffer starts zeroed, and its last byte is set to the terminator afterwards, so
            // a describe that fills it without one still gives a bounded string.
            char buffer[128] = {};
            s_ControllerHooks.describe(i, buffer, int(sizeof(buffer)));
            buffer[sizeof(buffer) - 1] = '\0';
            names.push_back(core::string(buffer));
        }
    }
};

TouchTableSource s_Source;
}

void ViewPointToScreenPixels(float pointX, float pointY, float viewWidth, float viewHeight, int screenWidth, int screenHeight,
    float& pixelX, float& pixelY)
{
    // A view size of 0 or less gives 0. The y axis is flipped, so point y 0 maps to screenHeight.
    // For example, point (160,120) in a 320×480 view on a 640×960 screen gives x 640·160/320 = 320
    // and y 960·(1−120/480) = 720.
    pixelX = viewWidth > 0.0f ? float(screenWidth) * pointX / viewWidth : 0.0f;
    pixelY = viewHeight > 0.0f ? float(screenHeight) * (1.0f - pointY / viewHeight) : 0.0f;
}

// Events from an ignored view are dropped entirely. When the full touch set is given, every live
// slot whose identifier is no longer in it is canceled.
void RecordTouches(const TouchView& view, const std::vector<ShellTouch>& changed, const std::vector<ShellTouch>* all)
{
    if (IsViewIgnored(view.identity))
        return;
    for (const ShellTouch& touch : changed)
        RecordOne(view, touch);
    if (all == nullptr)
        return;
    for (int i = 0; i < s_Table.usedCount; ++i)
    {
        TouchSlot& slot = s_Table.slots[i];
        if (slot.hasTouch && !IsEnd(slot.record.phase) && !IsEnd(slot.heldBackPhase) && !Contains(*all, slot.touchIdentifier))
            slot.record.phase = kTouchPhaseCanceled;
    }
}

// The steps must run in this order. Held-back ends are applied before the stationary pass so they
// are not made stationary. Publishing comes before freeing so an ended touch is seen in one
// snapshot.
void ProcessTouchFrame()
{
    const uint32_t frame = s_Table.frame;
    for (int i = 0; i < s_Table.usedCount; ++i)
    {
        TouchSlot& slot = s_Table.slots[i];
        // A held-back end of a slot not written this frame now becomes its phase, with zero
        // movement.
        if (!slot.hasTouch || slot.frame >= frame || IsEnd(slot.record.phase) || !IsEnd(slot.heldBackPhase))
            continue;
        slot.record.phase = slot.heldBackPhase;
        slot.heldBackPhase = 0;
        slot.record.deltaPositionX = 0.0f;
        slot.record.deltaPositionY = 0.0f;
        slot.frame = frame;
    }
    for (int i = 0; i < s_Table.usedCount; ++i)
    {
        TouchSlot& slot = s_Table.slots[i];
        // A live touch with no event this frame becomes stationary with zero movement.
        if (!slot.hasTouch || slot.frame >= frame || IsEnd(slot.record.phase))
            continue;
        slot.record.phase = kTouchPhaseStationary;
        slot.record.deltaPositionX = 0.0f;
        slot.record.deltaPositionY = 0.0f;
        slot.frame = frame;
    }
    int published = 0;
    for (int i = 0; i < s_Table.usedCount; ++i)
    {
        if (s_Table.slots[i].hasTouch)
            s_Table.published[published++] = s_Table.slots[i];
    }
    s_Table.publishedCount = published;
    // Recording after this point belongs to the next frame.
    s_Table.frame = frame + 1;
    for (int i = 0; i < s_Table.usedCount; ++i)
    {
        TouchSlot& slot = s_Table.slots[i];
        // Ended slots are freed after publishing, so their end phase reaches scripts once.
        if (slot.hasTouch && slot.frame < s_Table.frame && IsEnd(slot.record.phase))
        {
            slot.hasTouch = false;
            slot.touchIdentifier = 0;
        }
    }
    // usedCount shrinks past free slots at the end, so loops skip them.
    while (s_Table.usedCount > 0 && !s_Table.slots[s_Table.usedCount - 1].hasTouch)
        --s_Table.usedCount;
    if (s_ControllerHooks.poll != nullptr)
        s_ControllerHooks.poll();
}

void ResetTouchTable()
{
    // Starting at 1 makes a cleared slot's frame of 0 count as older than the current frame.
    s_Table.frame = 1;
    ClearAllSlots();
    ResetAcceleration();
}

void ShutdownTouchInput()
{
    ClearAllSlots();
    ClearAccelerationEvents();
}

void SetTouchViewIgnored(const void* view, int mode)
{
    // Removing first keeps the list free of duplicates. Mode 0 then adds the view, and any other
    // mode leaves it removed.
    s_Table.ignoredViews.erase(std::remove(s_Table.ignoredViews.begin(), s_Table.ignoredViews.end(), view), s_Table.ignoredViews.end());
    if (mode == 0)
        s_Table.ignoredViews.push_back(view);
}

bool IsTouchPressureSupported()
{
    // No force-touch screen here; a stylus-capable device generation reports pressure.
    static const bool supported = DeviceSupportsStylus();
    return supported;
}

bool IsMousePresent()
{
    return false;
}

void SetPreciseStylusInput(bool enabled) { s_PreciseStylusInput = enabled; }
bool GetPreciseStylusInput() { return s_PreciseStylusInput; }

void SetGameControllerHooks(const GameControllerHooks& hooks) { s_ControllerHooks = hooks; }
GameControllerHooks GetGameControllerHooks() { return s_ControllerHooks; }

uint32_t GetTouchTableFrame()
{
    return s_Table.frame;
}

void InstallTouchTable()
{
    SetTouchInputSource(&s_Source);
    SetSensorFrameSource(&GetTouchTableFrame);
}

void RemoveTouchTable()
{
    // Clears the touch source only if it is still this table's, so a source installed since is
    // left alone.
    if (GetTouchInputSource() == &s_Source)
        SetTouchInputSource(nullptr);
    SetSensorFrameSource(nullptr);
}
