// The immediate-mode GUI's input events and their process-wide queue
// ("GUIEventManager"). The touch-to-mouse emulation pushes mouse events
// once per frame; the GUI step reads them by position and erases the ones
// it consumed; the script API pops them; the player loop clears the queue
// at the end of every frame.
//
// The queue is a run-time static: created by the run-time initialise pass
// under the Input label, destroyed by the clean-up pass; GetInputEventQueue
// is null outside that span.
//
// Threading: main thread only.
//
//   InputEvent event;
//   event.Init(0);
//   event.type = InputEvent::kMouseDown;
//   GetInputEventQueue()->Push(event);
//   InputEvent next;
//   while (GetInputEventQueue()->Pop(next))
//       ...
#pragma once

#include <cstdint>
#include <vector>

struct InputEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kIgnore = 11,
        kUsed = 12,
    };

    // A default-constructed event is initialised for display 0.
    InputEvent();
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Kind 11, the given display, every other field 0 or null.
    void Init(int displayIndex);

    // A copy of the text (null clears it).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return m_CommandName; }

    int32_t type;
    float mousePositionX, mousePositionY;
    float deltaX, deltaY;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;

private:
    char* m_CommandName;

public:
    // Carried along unchanged by copies.
    uint64_t guiValue;
};

class InputEventQueue
{
public:
    // Appends a copy at the back.
    void Push(const InputEvent& event);
    // False (out untouched) when empty; else moves the front event to out.
    bool Pop(InputEvent& out);
    int Count() const { return static_cast<int>(m_Events.size()); }
    // The event at that position from the front; null outside the queue.
    InputEvent* At(int index);
    // Removes the event at that position keeping the others' order; an index
    // outside the queue is ignored.
    void EraseAt(int index);
    // The event nearest the back for that display, or null.
    InputEvent* FindLastForDisplay(int displayIndex);
    void Clear() { m_Events.clear(); }

private:
    std::vector<InputEvent> m_Events;
};

InputEventQueue* GetInputEventQueue();
