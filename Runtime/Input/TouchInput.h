// The platform shell's touch and controller records as the engine reads
// them. The shell's touch table (recording, phases, publishing once per
// frame) belongs to the shell; it publishes itself here through
// SetTouchInputSource and the engine reads the frame's published touches
// and the connected controllers' names through the functions below. With
// no shell installed there are no touches and no controllers.
//
// Threading: main thread only; the slot is written at start-up and
// shut-down.
//
//   Touch touch;
//   for (int i = 0; i < GetTouchCount(); ++i)
//       if (GetTouchRecord(i, touch) && touch.phase == kTouchPhaseBegan)
//           ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"

enum TouchPhase
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCanceled = 4,
};

enum TouchType
{
    kTouchTypeDirect = 0,
    kTouchTypeIndirect = 1,
    kTouchTypeStylus = 2,
};

// One touch as scripts receive it: 68 bytes, field order fixed.
struct Touch
{
    int32_t fingerId;
    float positionX, positionY;
    float rawPositionX, rawPositionY;
    float deltaPositionX, deltaPositionY;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};

static_assert(sizeof(Touch) == 68, "scripts receive the touch record as 68 bytes");
static_assert(offsetof(Touch, positionX) == 4 && offsetof(Touch, tapCount) == 32 &&
              offsetof(Touch, phase) == 36 && offsetof(Touch, type) == 40,
              "the script side reads these fields at fixed offsets");

// What the shell publishes. Indices are those of the frame's published table.
class TouchInputSource
{
public:
    virtual ~TouchInputSource() {}

    virtual int GetTouchCount() = 0;
    // False when no record is available for the index.
    virtual bool GetTouchRecord(int index, Touch& touch) = 0;
    // One description per connected game controller.
    virtual void GetControllerNames(std::vector<core::string>& names) = 0;
};

TouchInputSource* GetTouchInputSource();
void SetTouchInputSource(TouchInputSource* source);

// The number of touches published this frame; 0 without a shell.
int GetTouchCount();
// False (touch untouched) for an index outside the published touches.
bool GetTouchRecord(int index, Touch& touch);
// Published touches that are live: neither ended nor cancelled, and not of
// touch type 1.
int GetPublishedTouchCountExcludingEnded();

enum { kControllerNameMaxLength = 127 };

// Replaces the list with one name per connected controller, each cut to
// kControllerNameMaxLength bytes.
void GetJoystickNames(std::vector<core::string>& names);
