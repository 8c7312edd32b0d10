// The display link's frame-rate rules: the frame interval for a target rate
// (ticks of a 60 Hz link per engine frame), whether input waiting between
// frames is drained in a tick, and whether a frame may be presented.
//
// Threading: main thread. Pure functions over a small state record.
//
//   DisplayLinkFrameState state = ApplyFramerateChange(30, GetDefaultFrameRate(), GetProcessorCount());
//   link.SetFrameInterval(state.frameInterval);        // 2
#pragma once

// The application flags a tick and a present look at.
struct DisplayLinkFlags
{
    bool appInactive = false;
    bool suppressPresent = false;
};

struct DisplayLinkFrameState
{
    int frameInterval = 1;
    bool processTouchesBetweenFrames = false;
};

// The integer part of 60 / target (single precision); 0 for a target of 0
// or less.
int RawFrameIntervalForRate(int targetFramesPerSecond);

// A target of 0 or less takes defaultFramesPerSecond (and 60 should that be
// 0 or less too). Input is drained between frames only at an interval of 1
// with more than one processor; the interval is at least 1.
DisplayLinkFrameState ApplyFramerateChange(int targetFramesPerSecond, int defaultFramesPerSecond, int processorCount);

// A tick renders and drains input only while the application is active.
bool ShouldRunTick(const DisplayLinkFlags& flags);
// Waiting input is handled in an active tick when the state allows it and
// the application is not ignoring interaction events.
bool ShouldDrainInput(const DisplayLinkFrameState& state, const DisplayLinkFlags& flags, bool ignoringInteractionEvents);
// Neither suppressPresent nor appInactive.
bool ShouldPresent(const DisplayLinkFlags& flags);
