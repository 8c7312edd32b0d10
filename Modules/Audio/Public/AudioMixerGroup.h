// The reference type of an output mixer group (class 273) as sources store
// it. The mixer and its groups come with the mixer runtime; until then the
// class has no factory of its own here, so a stored group resolves to null
// and sources route to the audio manager's master groups.
//
// Threading: main thread.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

class AudioMixerGroup : public NamedObject
{
public:
    enum { kClassID = 273 };

    static const char* GetClassStringStatic() { return "AudioMixerGroup"; }
    // The registered record of class 273, or null while no build registers it.
    static const Type* GetTypeStatic() { return TypeRegistry::Get().FindTypeByPersistentID(kClassID); }

private:
    AudioMixerGroup() = delete;
};
