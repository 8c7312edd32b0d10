/*
 * Turns the frame's published touches into mouse input. Live touches press the input manager's
 * mouse keys, the mean position of the published touches becomes the mouse position, and changes
 * in motion and in buttons 0 and 1 are pushed as GUI events. SimulateMouseWithTouches runs its
 * steps in a fixed order (keys, mean, a move or drag event, then button events) and compares each
 * with the MouseSimulationState left by the previous call. The two helpers build and queue the
 * events, and the clean-up registration returns the state to a fresh start.
 */
#include "Runtime/Input/SimulateMouseWithTouches.h"

#include <cfloat>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
const int kSimulatedMouseButtons = 3;
// Compared with the sum of the squares of delta and scroll. On one axis the delta must exceed
// 0.001: 0.0011 (1.21e-6) counts as a move, 0.0009 (8.1e-7) does not.
const float kMouseMoveThresholdSquared = 1e-6f;

struct MouseSimulationState
{
    // The live count of the previous call; when fewer touches are live, only buttons below this
    // count are released.
    int heldTouchCount;
    float previousMeanX;
    float previousMeanY;
    // Only buttons 0 and 1 are tracked here; button 2 gets key states but never any events.
    bool previousDown[2];
};

MouseSimulationState s_MouseSimulation = {0, 0.0f, 0.0f, {false, false}};

void ResetMouseSimulationOnCleanup(void*)
{
    ResetSimulateMouseWithTouchesState();
}

RegisterRuntimeInitializeAndCleanup s_MouseSimulationRegistration(nullptr, &ResetMouseSimulationOnCleanup);

void FillSimulatedMouseEvent(InputEvent& event, const InputManager& input, int displayIndex, int liveTouches)
{
    event.Init(displayIndex);
    ScreenManager* screen = GetScreenManager();
    const float screenHeight = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    event.mousePositionX = input.GetMousePositionX();
    // Flips y so it counts from the top: with a height of 480, a mouse y of 200 becomes 280. With
    // no screen manager the result is the negated y.
    event.mousePositionY = screenHeight - input.GetMousePositionY();
    event.deltaX = input.GetMouseDeltaX();
    event.deltaY = input.GetMouseDeltaY();
    event.pressure = 1.0f;

    int clickCount = 1;
    Touch touch;
    // Takes the largest tap count over records 0 to liveTouches-1 of the published table, with a
    // minimum of 1. These indices may include ended or indirect records.
    for (int i = 0; i < liveTouches; ++i)
    {
        if (GetTouchRecord(i, touch) && touch.tapCount > clickCount)
            clickCount = touch.tapCount;
    }
    event.clickCount = clickCount;
}

void PushSimulatedButtonEvent(InputEventQueue& queue, const InputManager& input, int displayIndex, int liveTouches, int button, bool down)
{
    InputEvent event;
    FillSimulatedMouseEvent(event, input, displayIndex, liveTouches);
    event.button = button;
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    queue.Push(event);
    // A press is a single event; a release adds the away event after it.
    if (down)
        return;

    // A release far outside every screen, so that no GUI element keeps the pointer.
    InputEvent away;
    away.Init(displayIndex);
    away.type = InputEvent::kMouseUp;
    away.button = 0;
    away.mousePositionX = FLT_MAX;
    away.mousePositionY = FLT_MAX;
    queue.Push(away);
}
}

void ResetSimulateMouseWithTouchesState()
{
    s_MouseSimulation = MouseSimulationState{0, 0.0f, 0.0f, {false, false}};
}

void SimulateMouseWithTouches(int displayIndex)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    MouseSimulationState& state = s_MouseSimulation;

    // Live touches are neither ended, cancelled nor indirect; the i-th of the first three holds
    // button i.
    const int live = GetPublishedTouchCountExcludingEnded();
    bool down[kSimulatedMouseButtons];
    for (int i = 0; i < kSimulatedMouseButtons; ++i)
    {
        down[i] = i < live;
        // With the flag off, down still drives the events below; only the key states are left
        // alone.
        if (!input->GetSimulateMouseWithTouches())
            continue;
        // Example: three touches held on the last call and one live now releases keys 1 and 2
        // only.
        if (i < live)
            input->SetKeyState(kKeyCodeMouse0 + i, true);
        else if (i < state.heldTouchCount)
            input->SetKeyState(kKeyCodeMouse0 + i, false);
    }
    // Stored even when the flag is off.
    state.heldTouchCount = live;

    const int published = GetTouchCount();
    float sumX = 0.0f;
    float sumY = 0.0f;
    Touch touch;
    for (int i = 0; i < published; ++i)
    {
        if (GetTouchRecord(i, touch) && touch.type != kTouchTypeIndirect)
        {
            sumX += touch.positionX;
            sumY += touch.positionY;
        }
    }
    // With no published touches, position, delta and scroll keep what they hold, so a delta left
    // from the previous frame or a scroll set elsewhere can still pass the threshold below.
    // Example: one touch at (100, 200) after a reset gives the mean (100, 200) and the delta (100,
    // 200).
    if (published > 0)
    {
        // Divides by every published touch, also those left out of the sum.
        const float meanX = sumX / static_cast<float>(published);
        const float meanY = sumY / static_cast<float>(published);
        input->SetMousePosition(meanX, meanY);
        input->SetMouseDelta(meanX - state.previousMeanX, meanY - state.previousMeanY);
        // Scroll is zeroed whenever touches drive the mouse, so only the delta counts toward the
        // threshold then.
        input->SetScroll(0.0f, 0.0f);
        state.previousMeanX = meanX;
        state.previousMeanY = meanY;
    }

    InputEventQueue* queue = GetInputEventQueue();
    // Without a queue, the keys and the mouse are updated but previousDown is not, so the button
    // changes are reported on the first call that has a queue.
    if (queue == nullptr)
        return;

    const float dx = input->GetMouseDeltaX();
    const float dy = input->GetMouseDeltaY();
    const float sx = input->GetScrollX();
    const float sy = input->GetScrollY();
    if (dx * dx + dy * dy + sx * sx + sy * sy > kMouseMoveThresholdSquared)
    {
        InputEvent move;
        FillSimulatedMouseEvent(move, *input, displayIndex, live);
        move.type = InputEvent::kMouseMove;
        move.button = 0;
        // A drag needs the button held in this call and the previous one. When both buttons
        // qualify, button 1 wins, so two held fingers give a drag with button 1.
        if (down[0] && state.previousDown[0])
            move.type = InputEvent::kMouseDrag;
        if (down[1] && state.previousDown[1])
        {
            move.type = InputEvent::kMouseDrag;
            move.button = 1;
        }
        queue->Push(move);
    }

    // Runs after the move, so a press or release always follows that frame's move, with button 0
    // before button 1. previousDown changes only for a button that changed.
    for (int button = 0; button < 2; ++button)
    {
        if (down[button] == state.previousDown[button])
            continue;
        PushSimulatedButtonEvent(*queue, *input, displayIndex, live, button, down[button]);
        state.previousDown[button] = down[button];
    }
}
