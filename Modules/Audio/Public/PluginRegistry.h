// The engine's registered native plug-ins, as audio asks for them: their
// count and, per plug-in, the audio effect definitions it reports. This
// build links no native plug-in, so the registry starts empty; code that
// registers one calls Add.
//
// Threading: main thread.
#pragma once

struct AudioEffectDefinition;

class PluginRegistry
{
public:
    // The plug-in's audio effect definitions: fills *definitions, returns their count.
    typedef int (*AudioEffectDefinitionsGetter)(AudioEffectDefinition*** definitions);

    static int GetCount();
    // 0 for a plug-in without audio effects or an index out of range.
    static int GetAudioEffectDefinitions(int index, AudioEffectDefinition*** definitions);
    // Returns the plug-in's index; the getter may be null.
    static int Add(AudioEffectDefinitionsGetter getter);
    static void Clear();
};
