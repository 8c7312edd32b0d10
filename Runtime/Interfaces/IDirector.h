// The playable-graph manager as the player core reaches it: the director
// module publishes it with SetIDirector when it creates its manager and
// clears the slot when it destroys it; every caller tests the slot.
//
// Threading: main thread only.
//
//   if (IDirector* director = GetIDirector())
//       director->NotifyPause(true);
#pragma once

class IDirector
{
public:
    virtual ~IDirector() {}

    // The player's audio pause value, for every playable of playing graphs.
    virtual void NotifyPause(bool paused) = 0;
};

IDirector* GetIDirector();
void SetIDirector(IDirector* director);
