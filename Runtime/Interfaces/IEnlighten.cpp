/*
 * Stores the lighting module's object, null until SetIEnlighten fills it.
 */
#include "Runtime/Interfaces/IEnlighten.h"

namespace
{
IEnlighten* s_IEnlighten = nullptr;
}

IEnlighten* GetIEnlighten()
{
    return s_IEnlighten;
}

void SetIEnlighten(IEnlighten* lighting)
{
    s_IEnlighten = lighting;
}
