/*
 * Keeps the quality-settings object in a file-local pointer that stays null until
 * SetIQualitySettings stores one.
 */
#include "Runtime/Interfaces/IQualitySettings.h"

namespace
{
IQualitySettings* s_IQualitySettings = nullptr;
}

IQualitySettings* GetIQualitySettings()
{
    return s_IQualitySettings;
}

void SetIQualitySettings(IQualitySettings* settings)
{
    s_IQualitySettings = settings;
}
