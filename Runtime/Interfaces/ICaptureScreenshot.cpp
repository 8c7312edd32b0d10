/*
 * Holds the pointer that SetICaptureScreenshot last stored; it is null until something sets it.
 */
#include "Runtime/Interfaces/ICaptureScreenshot.h"

namespace
{
ICaptureScreenshot* s_ICaptureScreenshot = nullptr;
}

ICaptureScreenshot* GetICaptureScreenshot()
{
    return s_ICaptureScreenshot;
}

void SetICaptureScreenshot(ICaptureScreenshot* value)
{
    s_ICaptureScreenshot = value;
}
