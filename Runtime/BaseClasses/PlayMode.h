// Whether the world plays. The player always plays; the flag exists because
// the time manager and the player loop are written for an editor's play mode
// as well and ask.
#pragma once

inline bool IsPlaying()
{
    return true;
}
