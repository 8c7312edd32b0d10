/*
 * Stores the director's manager, null before SetIDirector or after it is cleared.
 */
#include "Runtime/Interfaces/IDirector.h"

namespace
{
IDirector* s_IDirector = nullptr;
}

IDirector* GetIDirector()
{
    return s_IDirector;
}

void SetIDirector(IDirector* director)
{
    s_IDirector = director;
}
