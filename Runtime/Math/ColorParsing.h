// Colour text of the rich-text markup: one of 22 colour names (ASCII case
// ignored) or "#" with 3, 4, 6 or 8 hexadecimal digits (#RGB, #RGBA,
// #RRGGBB, #RRGGBBAA; a short form doubles each digit, a missing alpha is
// 255).
//
// Threading: a pure function.
//
// Limits: text longer than 9 characters is refused. A refused text returns
// false and leaves `out` opaque white, which is what callers show.
//
//   ColorRGBA32 color;
//   ParseHtmlColor("#f008", color);    // true, (255, 0, 0, 136)
//   ParseHtmlColor("gray", color);     // false, (255, 255, 255, 255)
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/Color.h"

bool ParseHtmlColor(const core::string& text, ColorRGBA32& out);
