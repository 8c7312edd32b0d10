/*
 * Holds the one rendering-side object the player loop's steps read, or null.
 */
#include "Runtime/PlayerLoop/PlayerLoopGraphics.h"

static IPlayerLoopGraphics* s_PlayerLoopGraphics = nullptr;

IPlayerLoopGraphics* GetIPlayerLoopGraphics()
{
    return s_PlayerLoopGraphics;
}

void SetIPlayerLoopGraphics(IPlayerLoopGraphics* graphics)
{
    s_PlayerLoopGraphics = graphics;
}
