// The OpenGL ES capability probe: settles the context level the current
// context really offers, reads the driver's strings, recognises the GPU
// family, tests extensions and limits, and fills the capabilities record and
// its per-format usage bits; prints the start-up report.
//
// Threading: the thread with the device's context current, once per device.
//
//   int level = kGLESContextLevelES31AEP;
//   driver.LoadEntryPoints(level);
//   FillGraphicsCapsGLES(driver, GetGraphicsCaps(), level);   // level: the final one
#pragma once

class GLESDriver;
struct GraphicsCaps;

void FillGraphicsCapsGLES(GLESDriver& driver, GraphicsCaps& caps, int& level);
