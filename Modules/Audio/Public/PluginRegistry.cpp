/*
 * Holds the getters in one function-local vector, so the index Add returns stays valid until
 * Clear, and a definitions request goes to the getter stored at that index.
 */
#include "Modules/Audio/Public/PluginRegistry.h"

#include <vector>

namespace
{
std::vector<PluginRegistry::AudioEffectDefinitionsGetter>& Plugins()
{
    static std::vector<PluginRegistry::AudioEffectDefinitionsGetter> s_Plugins;
    return s_Plugins;
}
}

int PluginRegistry::GetCount()
{
    return static_cast<int>(Plugins().size());
}

int PluginRegistry::GetAudioEffectDefinitions(int index, AudioEffectDefinition*** definitions)
{
    *definitions = nullptr;
    // An index out of range or a null getter leaves *definitions null and answers 0.
    if (index < 0 || index >= GetCount() || Plugins()[index] == nullptr)
        return 0;
    return Plugins()[index](definitions);
}

int PluginRegistry::Add(AudioEffectDefinitionsGetter getter)
{
    Plugins().push_back(getter);
    return GetCount() - 1;
}

void PluginRegistry::Clear()
{
    Plugins().clear();
}
