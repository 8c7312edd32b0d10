/*
 * Implements the GUI input event, which owns a heap copy of its command name, and the
 * vector-backed queue of such events. Every change to the name goes through SetCommandName, which
 * copies the new text before freeing the old, so copying, assignment, Init and the destructor each
 * leave exactly one allocation per named event. The queue stores events by value, so Push, Pop and
 * erasing all copy or free the name text along with the event.
 */
#include "Runtime/Input/InputEvent.h"

#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/StaticInstanceHolder.h"

namespace
{
StaticInstance<InputEventQueue> s_InputEventQueue(kMemInput, 16, "GUIEventManager", "", kStaticInstanceCreateOnInitialize, 0);

char* CopyInputEventCommandName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = strlen(name);
    // The length plus one includes the terminator; for example, "Cut" allocates 4 bytes.
    char* copy = static_cast<char*>(MIRUX_MALLOC(kMemInput, length + 1));
    memcpy(copy, name, length + 1);
    return copy;
}
}

InputEventQueue* GetInputEventQueue()
{
    return s_InputEventQueue.Get();
}

// The pointer must be null before Init, because Init calls SetCommandName, which frees any
// non-null old pointer.
InputEvent::InputEvent()
    : m_CommandName(nullptr)
{
    Init(0);
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type)
    , mousePositionX(other.mousePositionX)
    , mousePositionY(other.mousePositionY)
    , deltaX(other.deltaX)
    , deltaY(other.deltaY)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , displayIndex(other.displayIndex)
    , m_CommandName(CopyInputEventCommandName(other.m_CommandName))
    , guiValue(other.guiValue)
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Self-assignment returns early; SetCommandName would survive it anyway, since it copies
    // before freeing.
    if (this == &other)
        return *this;
    SetCommandName(other.m_CommandName);
    type = other.type;
    mousePositionX = other.mousePositionX;
    mousePositionY = other.mousePositionY;
    deltaX = other.deltaX;
    deltaY = other.deltaY;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    guiValue = other.guiValue;
    return *this;
}

InputEvent::~InputEvent()
{
    SetCommandName(nullptr);
}

void InputEvent::Init(int display)
{
    type = kIgnore;
    mousePositionX = 0.0f;
    mousePositionY = 0.0f;
    deltaX = 0.0f;
    deltaY = 0.0f;
    button = 0;
    modifiers = 0;
    pressure = 0.0f;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    displayIndex = display;
    SetCommandName(nullptr);
    guiValue = 0;
}

void InputEvent::SetCommandName(const char* name)
{
    // Copy first: the name may be our own text.
    char* copy = CopyInputEventCommandName(name);
    if (m_CommandName != nullptr)
        MIRUX_FREE(kMemInput, m_CommandName);
    m_CommandName = copy;
}

void InputEventQueue::Push(const InputEvent& event)
{
    m_Events.push_back(event);
}

bool InputEventQueue::Pop(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    // Taking the front event means the erase below shifts every remaining event down by one.
    out = m_Events.front();
    m_Events.erase(m_Events.begin());
    return true;
}

InputEvent* InputEventQueue::At(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_Events[static_cast<size_t>(index)];
}

void InputEventQueue::EraseAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_Events.erase(m_Events.begin() + index);
}

InputEvent* InputEventQueue::FindLastForDisplay(int display)
{
    // The loop counts down from the size so that the unsigned index never wraps below 0; the first
    // match found is the one nearest the back.
    for (size_t i = m_Events.size(); i > 0; --i)
    {
        if (m_Events[i - 1].displayIndex == display)
            return &m_Events[i - 1];
    }
    return nullptr;
}
