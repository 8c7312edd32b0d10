// The engine's screenshot capture as the shell serves it: a capture is
// requested, the shell binds the finished frame's framebuffer for reading at
// present, and the capture reads its colour (RGBA, 8 bits a channel, rows from
// the bottom up as OpenGL ES stores them).
//
// Threading: main thread only, with the frame's context current.
//
//   RequestScreenshot();
//   ...                                    // the shell presents a frame
//   const ScreenshotImage& image = GetCapturedScreenshot();
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

struct ScreenshotImage
{
    int32_t width = 0;
    int32_t height = 0;
    dynamic_array<uint8_t> pixels;
};

void RequestScreenshot();
bool IsScreenshotPending();
// Reads the bound read framebuffer's colour into the captured image and
// clears the request; an error when its colour is no engine render buffer.
void CaptureScreenshot();
const ScreenshotImage& GetCapturedScreenshot();
