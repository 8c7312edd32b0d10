// The script classes and methods of "MiruxEngine.AudioModule.dll" the
// engine creates or calls: the three audio playables, the script-fed clip
// entry points, the audio settings' three entry points and the web-camera
// device record (optional). A missing required entry is logged by the
// look-up and stays null; users test a slot before use.
//
// Beside the table: the typed calls of the settings' entry points, each
// logging a script exception it raises (tied to the source for
// Audio_InvokeOnAudioSourcePlay), and GetAudioScriptingManagedCalls, the
// record of those calls that the player installs with SetAudioManagedCalls
// once the script runtime runs.
//
// Threading: built and called on the main thread.
//
//   SetAudioManagedCalls(&GetAudioScriptingManagedCalls());
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

class AudioSource;
struct AudioManagedCalls;

struct AudioModuleScriptingClasses
{
    ScriptingClass* audioClipPlayable;
    ScriptingClass* audioMixerPlayable;
    ScriptingClass* audioPlayableOutput;
    ScriptingMethod* audioClip_InvokePCMReaderCallback_Internal;
    ScriptingMethod* audioClip_InvokePCMSetPositionCallback_Internal;
    ScriptingMethod* audioSettings_InvokeOnAudioConfigurationChanged;
    ScriptingMethod* audioSettings_InvokeOnAudioManagerUpdate;
    ScriptingMethod* audioSettings_InvokeOnAudioSourcePlay;
    ScriptingClass* webCamDevice;
};

enum { kAudioModuleScriptingClassesSlotCount = 9 };

// Builds the table when it is not built yet.
const AudioModuleScriptingClasses& GetAudioModuleScriptingClasses();
// Null while the table is not built; never builds.
const AudioModuleScriptingClasses* GetAudioModuleScriptingClassesIfBuilt();
void BuildAudioModuleScriptingClasses();
void ReleaseAudioModuleScriptingClasses();

void Audio_InvokeOnAudioManagerUpdate();
void Audio_InvokeOnAudioSourcePlay(AudioSource& source);
void Audio_InvokeOnAudioConfigurationChanged(bool deviceWasChanged);

// The three calls above as audio's managed-call record.
const AudioManagedCalls& GetAudioScriptingManagedCalls();
