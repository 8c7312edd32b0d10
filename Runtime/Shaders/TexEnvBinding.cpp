/*
 * Stores a texture in a property sheet's texture entry, and names dimension values for the
 * mismatch error.
 */
#include "Runtime/Shaders/TexEnvBinding.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"

const char* TexEnvBinding::GetDimensionName(int dimension)
{
    // Indexed by dimension value: 0 is NONE, 1 is any, through 6 for cubearray. Anything outside 0
    // to 6 gives "unknown".
    static const char* const kNames[] = { "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray" };
    if (dimension < 0 || dimension >= int(sizeof(kNames) / sizeof(kNames[0])))
        return "unknown";
    return kNames[dimension];
}

void TexEnvBinding::SetTexture(ShaderPropertyTexture& entry, uint32_t textureID, int dimension, int bindingValue, FastPropertyName propertyName)
{
    entry.textureID = textureID;
    entry.dimension = dimension;
    // Skipped when both the id and the dimension are 0, or when the property expects 1 ("any"). A
    // cubemap (4) put into a 2D (2) property logs "Error assigning cubemap texture to 2D texture
    // property …" and is still stored.
    if ((textureID != 0 || dimension != 0) && entry.expectedDimension != 1 && entry.expectedDimension != dimension)
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
            GetDimensionName(dimension), GetDimensionName(entry.expectedDimension), propertyName.GetName()).c_str());
    entry.bindingValue = bindingValue;
}
