// A pause listener. No module of this build fills the slot, so it has no
// setter and GetIPauseListener always answers null; every caller tests it and
// skips.
//
// Threading: any thread (the getter answers a constant).
//
//   if (IPauseListener* listener = GetIPauseListener())
//       listener->OnPauseChanged(true);
#pragma once

class IPauseListener
{
public:
    virtual ~IPauseListener() {}

    // Told the audio pause value on every pause change.
    virtual void OnPauseChanged(bool paused) = 0;
};

IPauseListener* GetIPauseListener();
