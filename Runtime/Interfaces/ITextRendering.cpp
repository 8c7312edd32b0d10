/*
 * Keeps the text-rendering module in a file-local pointer that stays null until SetITextRendering
 * stores one; the getter returns it as stored.
 */
#include "Runtime/Interfaces/ITextRendering.h"

namespace
{
ITextRendering* s_ITextRendering = nullptr;
}

ITextRendering* GetITextRendering()
{
    return s_ITextRendering;
}

void SetITextRendering(ITextRendering* value)
{
    s_ITextRendering = value;
}
