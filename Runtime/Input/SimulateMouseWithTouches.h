// Mouse emulation from touches: once per frame, right after the shell has
// published the frame's touches, the first three live touches hold mouse
// buttons 0 to 2, the mean touch position becomes the input manager's
// mouse position and its change the mouse delta; mouse events for the
// immediate-mode GUI go to the input event queue.
//
// The emulation keeps a little state between frames (held touch count,
// previous mean position, previous down states of buttons 0 and 1); the
// run-time clean-up pass resets it.
//
// Threading: main thread only. Without an input manager it does nothing;
// without a screen manager the screen height reads 0.
//
//   SimulateMouseWithTouches(0);   // the shell's touch step, display 0
#pragma once

void SimulateMouseWithTouches(int displayIndex);

// Back to the state of a fresh start: no held touches, mean (0, 0), buttons up.
void ResetSimulateMouseWithTouchesState();
