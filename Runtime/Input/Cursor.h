// The cursor record: the current and the default cursor ({mode, texture
// instance identifier, hotspot}) and whether the cursor changed. The
// player settings install their default cursor texture with
// SetDefaultCursor; the record is created on first use and freed by the
// run-time clean-up pass.
//
// Threading: main thread only.
//
//   SetDefaultCursor(cursorTexture, Vector2f(4, 4));
//   if (const CursorRecord* cursor = GetCursorRecord())
//       ... cursor->current.textureInstanceID
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2f.h"

class Object;

struct CursorInfo
{
    int32_t mode;
    int32_t textureInstanceID;
    Vector2f hotspot;
};

struct CursorRecord
{
    CursorRecord();

    CursorInfo current;
    CursorInfo defaultCursor;
    bool changed;
};

// Creates the record when it does not exist; with a texture, makes
// {0, the texture's instance identifier, hotspot} the current and the
// default cursor and marks the cursor changed. A null texture changes
// nothing else.
void SetDefaultCursor(const Object* texture, const Vector2f& hotspot);

// Null until the first SetDefaultCursor.
const CursorRecord* GetCursorRecord();
