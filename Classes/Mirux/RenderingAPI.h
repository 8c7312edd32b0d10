// The choice of the rendering API at launch: the build's list of graphics
// device kinds mapped to the shell's API numbers, tried in order; the first
// whose context or device can be made is chosen, once, for the process.
//
// Threading: main thread, during launch. Limits: at most
// kMaxRenderingAPICandidates candidates.
//
//   int candidates[kMaxRenderingAPICandidates];
//   const int count = MapGraphicsAPIList(kinds, kindCount, kMaxRenderingAPICandidates, candidates);
//   RenderingAPIProbe probe = ...;   // what this system can create
//   const int api = ChooseRenderingAPI(candidates, count, probe);
#pragma once

#include <cstdint>
#include <functional>

enum RenderingAPI
{
    kRenderingAPINone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// The build settings' graphics device kinds.
enum GraphicsDeviceKind
{
    kGraphicsDeviceOpenGLES2 = 8,
    kGraphicsDeviceOpenGLES3 = 11,
    kGraphicsDeviceMetal = 16,
};

enum { kMaxRenderingAPICandidates = 3 };

// Maps each kind to its API (others are skipped), keeping the order, at most
// capacity entries considered; returns the count written. When nothing maps
// (and capacity allows one) the single candidate apiOpenGLES2 is written.
int MapGraphicsAPIList(const int32_t* kinds, int kindCount, int capacity, int* out);

// What the system can create. A missing function fails its candidates:
// without a Metal layer, createMetalDevice stays empty.
struct RenderingAPIProbe
{
    bool osAtLeast7_0 = true;
    bool osAtLeast8_0 = true;
    // Creates (and keeps) an OpenGL ES context of API 2 or 3.
    std::function<bool(int api)> createGLESContext;
    // Loads the Metal layer and makes the system device; undoes the load
    // itself when there is no device.
    std::function<bool()> createMetalDevice;
};

// The first candidate that succeeds, else kRenderingAPINone.
int ChooseRenderingAPI(const int* candidates, int count, const RenderingAPIProbe& probe);

// The process's chosen API, set once.
class RenderingAPISelection
{
public:
    // The choice; a second call asserts and keeps the first choice.
    int Select(const int* candidates, int count, const RenderingAPIProbe& probe);
    // The chosen API; asserts while none was chosen.
    int Get() const;
    bool WasSelected() const { return m_Selected; }

private:
    int m_API = kRenderingAPINone;
    bool m_Selected = false;
};
