// The engine's screenshot capture as the shell serves it: a capture is
// requested, the shell binds the finished frame's framebuffer for reading at
// present, and the capture reads its colour (RGBA, 8 bits a channel, rows from
// the bottom up as OpenGL ES stores them).
//
// Threading: requests come from the main thread; OpenGL ES captures run there
// with the frame's context current, Metal captures on the thread that owns
// the Metal device (the render thread behind a threaded client). The
// request flag is atomic and the captured image is published by clearing it.
//
//   RequestScreenshot();
//   ...                                    // the shell presents a frame
//   const ScreenshotImage& image = GetCapturedScreenshot();
//   WriteScreenshotPNG(image, "frame.png"); // rows top-down in the file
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
// The same for a read framebuffer whose colour is no engine render buffer
// (framebuffer 0 of a window): reads width x height pixels of it.
void CaptureScreenshotOfSize(int32_t width, int32_t height);
// Metal: the frame's back buffer read through the device, before its
// drawable is let go; a restricted (framebuffer-only) back buffer gives the
// device's error and no image. Clears the request.
void CaptureScreenshotMetal();
const ScreenshotImage& GetCapturedScreenshot();
// Writes the image as an 8-bit RGBA PNG with its top row first; false, with
// an error logged, for an empty image or a file that cannot be written.
bool WriteScreenshotPNG(const ScreenshotImage& image, const char* path);
