/*
 * Turns a target frame rate into a display-link frame interval and a flag for draining input
 * between frames. It also combines the application flags into decisions on ticking, draining input
 * and presenting. ApplyFramerateChange resolves the target rate before dividing, and
 * ShouldDrainInput builds on ShouldRunTick.
 */
#include "Classes/Mirux/DisplayLinkTiming.h"

int RawFrameIntervalForRate(int targetFramesPerSecond)
{
    if (targetFramesPerSecond <= 0)
        return 0;
    // The result is truncated: 45 fps gives 1.33, which becomes 1, and 7 fps gives 8.57, which
    // becomes 8.
    return static_cast<int>(60.0f / static_cast<float>(targetFramesPerSecond));
}

DisplayLinkFrameState ApplyFramerateChange(int targetFramesPerSecond, int defaultFramesPerSecond, int processorCount)
{
    int target = targetFramesPerSecond;
    if (target <= 0)
        target = defaultFramesPerSecond;
    // No usable default: one frame per tick rather than a division by zero.
    if (target <= 0)
        target = 60;

    const int interval = RawFrameIntervalForRate(target);
    DisplayLinkFrameState state;
    state.processTouchesBetweenFrames = interval <= 1 && processorCount > 1;
    state.frameInterval = interval < 1 ? 1 : interval;
    return state;
}

bool ShouldRunTick(const DisplayLinkFlags& flags)
{
    return !flags.appInactive;
}

bool ShouldDrainInput(const DisplayLinkFrameState& state, const DisplayLinkFlags& flags, bool ignoringInteractionEvents)
{
    return ShouldRunTick(flags) && state.processTouchesBetweenFrames && !ignoringInteractionEvents;
}

bool ShouldPresent(const DisplayLinkFlags& flags)
{
    return !flags.suppressPresent && !flags.appInactive;
}
