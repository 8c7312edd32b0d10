// The texture base lives with the texture classes, above the device; the
// property sheets include it from here.
#pragma once

#include "Runtime/Graphics/Texture.h"
