/*
 * Returns the single host record, a function-local static made on first use.
 */
#include "Modules/Audio/Public/AudioPluginHostState.h"

AudioPluginHostState& GetAudioPluginHostState()
{
    static AudioPluginHostState s_State;
    return s_State;
}
