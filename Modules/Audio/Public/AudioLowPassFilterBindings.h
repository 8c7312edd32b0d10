// Native functions behind the script class MiruxEngine.AudioLowPassFilter:
// the cutoff of the filter's first key, and a new single-key curve of a
// cutoff kept within 10 to 22000 Hz. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Every function takes its receiver through the binding convention.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_AudioLowPassFilter_get_cutoffFrequency();
void Register_MiruxEngine_AudioLowPassFilter_set_cutoffFrequency();
