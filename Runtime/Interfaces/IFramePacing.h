// A frame-pacing service. No module of this build fills the slot, so it has no
// setter and GetIFramePacing always answers null; every caller tests it and
// skips.
//
// Threading: any thread (the getter answers a constant).
//
//   IFramePacing* pacing = GetIFramePacing();
//   if (pacing != nullptr && !pacing->AcceptFrame())
//       return;
#pragma once

class IFramePacing
{
public:
    virtual ~IFramePacing() {}

    // False when the service refuses this frame: the time update is skipped.
    virtual bool AcceptFrame() = 0;
};

IFramePacing* GetIFramePacing();
