// Writing a texture into a property sheet's texture entry. A texture whose
// dimension differs from the one the property expects (other than "any") is
// reported and stored all the same, so a wrong binding shows and the draw
// still happens.
//
// Threading: touches only the entry; the sheet's owner calls it.
#pragma once

#include <cstdint>

#include "Runtime/Shaders/FastPropertyName.h"

struct ShaderPropertyTexture;

struct TexEnvBinding
{
    static void SetTexture(ShaderPropertyTexture& entry, uint32_t textureID, int dimension, int bindingValue, FastPropertyName propertyName);
    // "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray".
    static const char* GetDimensionName(int dimension);
};
