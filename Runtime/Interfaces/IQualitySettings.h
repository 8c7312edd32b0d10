// The quality settings' current level as the script API reaches it. The
// module that owns the quality settings publishes its object with
// SetIQualitySettings; while the slot is null the answers are those of the
// default level of a player without quality settings (no vertical sync, no
// anti-aliasing) and the setters do nothing.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; the calls run on the main thread.
//
//   if (IQualitySettings* quality = GetIQualitySettings())
//       quality->SetVSyncCount(1);
#pragma once

class IQualitySettings
{
public:
    virtual ~IQualitySettings() {}

    virtual void SetShadowDistance(float distance) = 0;
    virtual int GetVSyncCount() = 0;
    virtual void SetVSyncCount(int count) = 0;
    // The current level's sample count.
    virtual int GetAntiAliasing() = 0;
};

IQualitySettings* GetIQualitySettings();
void SetIQualitySettings(IQualitySettings* settings);
