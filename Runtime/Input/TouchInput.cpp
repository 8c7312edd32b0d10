/*
 * Forwards the engine's touch and controller queries to the single installed TouchInputSource, and
 * answers as if nothing were published when none is installed.
 */
#include "Runtime/Input/TouchInput.h"

namespace
{
TouchInputSource* s_TouchInputSource = nullptr;
}

TouchInputSource* GetTouchInputSource()
{
    return s_TouchInputSource;
}

void SetTouchInputSource(TouchInputSource* source)
{
    s_TouchInputSource = source;
}

int GetTouchCount()
{
    if (s_TouchInputSource == nullptr)
        return 0;
    const int count = s_TouchInputSource->GetTouchCount();
    // A negative count from the source is read as 0.
    return count > 0 ? count : 0;
}

bool GetTouchRecord(int index, Touch& touch)
{
    // Queries the count again, so an index outside 0 to count-1 never reaches the source.
    if (s_TouchInputSource == nullptr || index < 0 || index >= GetTouchCount())
        return false;
    return s_TouchInputSource->GetTouchRecord(index, touch);
}

int GetPublishedTouchCountExcludingEnded()
{
    int live = 0;
    const int count = GetTouchCount();
    Touch touch;
    for (int i = 0; i < count; ++i)
    {
        if (!GetTouchRecord(i, touch))
            continue;
        // Ended, cancelled and indirect touches are left out; stylus touches count.
        if (touch.phase != kTouchPhaseEnded && touch.phase != kTouchPhaseCanceled && touch.type != kTouchTypeIndirect)
            ++live;
    }
    return live;
}

void GetJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    if (s_TouchInputSource == nullptr)
        return;
    s_TouchInputSource->GetControllerNames(names);
    for (core::string& name : names)
    {
        // Cuts by bytes, to at most 127.
        if (name.size() > kControllerNameMaxLength)
            name.resize(kControllerNameMaxLength);
    }
}
