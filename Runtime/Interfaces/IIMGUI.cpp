/*
 * Holds the pointer SetIIMGUI last stored, which starts out null.
 */
#include "Runtime/Interfaces/IIMGUI.h"

namespace
{
IIMGUI* s_IIMGUI = nullptr;
}

IIMGUI* GetIIMGUI()
{
    return s_IIMGUI;
}

void SetIIMGUI(IIMGUI* value)
{
    s_IIMGUI = value;
}
