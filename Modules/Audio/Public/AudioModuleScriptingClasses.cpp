/*
 * Resolves the audio assembly's script classes and methods into a table built on demand, and wraps
 * the audio settings' three entry points as typed calls. FillAudioModuleScriptingClasses is handed
 * to the ScriptingClassTable template, which runs it when the table is built. Get builds on first
 * use, while IfBuilt only looks. Each Audio_Invoke function reads its method through Get, so
 * calling one builds the table. kAudioScriptingManagedCalls bundles the three calls into the
 * record that the player installs.
 */
#include "Modules/Audio/Public/AudioModuleScriptingClasses.h"

#include "Modules/Audio/Public/AudioManagedCalls.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingClassTable.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

// Ties the struct to the slot count, so a field added without raising
// kAudioModuleScriptingClassesSlotCount stops the build.
static_assert(sizeof(AudioModuleScriptingClasses) == kAudioModuleScriptingClassesSlotCount * sizeof(void*), "one pointer per slot");

namespace
{
void FillAudioModuleScriptingClasses(AudioModuleScriptingClasses& table)
{
    // Every entry comes from this one assembly; a required entry the look-up cannot find stays
    // null.
    const char* const assembly = "MiruxEngine.AudioModule.dll";
    table.audioClipPlayable = ScriptingRequireClass(assembly, "MiruxEngine.Audio", "AudioClipPlayable");
    table.audioMixerPlayable = ScriptingRequireClass(assembly, "MiruxEngine.Audio", "AudioMixerPlayable");
    table.audioPlayableOutput = ScriptingRequireClass(assembly, "MiruxEngine.Audio", "AudioPlayableOutput");
    table.audioClip_InvokePCMReaderCallback_Internal = ScriptingRequireMethod(assembly, "MiruxEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    table.audioClip_InvokePCMSetPositionCallback_Internal =
        ScriptingRequireMethod(assembly, "MiruxEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    table.audioSettings_InvokeOnAudioConfigurationChanged =
        ScriptingRequireMethod(assembly, "MiruxEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    table.audioSettings_InvokeOnAudioManagerUpdate = ScriptingRequireMethod(assembly, "MiruxEngine", "AudioSettings", "InvokeOnAudioManagerUpdate");
    table.audioSettings_InvokeOnAudioSourcePlay = ScriptingRequireMethod(assembly, "MiruxEngine", "AudioSettings", "InvokeOnAudioSourcePlay");
    // This is the one optional entry. The tests' assembly has no such class, so the slot stays
    // null and nothing is logged.
    table.webCamDevice = ScriptingFindClass(assembly, "MiruxEngine", "WebCamDevice");
}

// Binds the struct to its fill function, so Build, Release, Get and IfBuilt below all act on the
// same table type.
typedef ScriptingClassTable<AudioModuleScriptingClasses, &FillAudioModuleScriptingClasses> AudioModuleTable;

// The order is positional in the AudioManagedCalls record: configuration change, manager update,
// source play. The counting record in the tests follows the same order.
const AudioManagedCalls kAudioScriptingManagedCalls = {
    &Audio_InvokeOnAudioConfigurationChanged,
    &Audio_InvokeOnAudioManagerUpdate,
    &Audio_InvokeOnAudioSourcePlay,
};
}

void BuildAudioModuleScriptingClasses()
{
    AudioModuleTable::Build();
}

void ReleaseAudioModuleScriptingClasses()
{
    AudioModuleTable::Release();
}

const AudioModuleScriptingClasses& GetAudioModuleScriptingClasses()
{
    // Passing the build and release functions lets the template build the table on the first call.
    return AudioModuleTable::Get(&BuildAudioModuleScriptingClasses, &ReleaseAudioModuleScriptingClasses);
}

const AudioModuleScriptingClasses* GetAudioModuleScriptingClassesIfBuilt()
{
    return AudioModuleTable::IfBuilt();
}

// The invocation logs what the script raises, tied to its instance
// identifier, so no exception is dropped unseen.
void Audio_InvokeOnAudioManagerUpdate()
{
    ScriptingInvocation invocation(GetAudioModuleScriptingClasses().audioSettings_InvokeOnAudioManagerUpdate);
    invocation.Invoke();
}

void Audio_InvokeOnAudioSourcePlay(AudioSource& source)
{
    ScriptingInvocation invocation(GetAudioModuleScriptingClasses().audioSettings_InvokeOnAudioSourcePlay);
    // The script handler gets the source's own wrapper as its single argument.
    invocation.Arguments().AddObject(ScriptingWrapperFor(&source));
    invocation.SetInstanceID(source.GetInstanceID());
    invocation.Invoke();
}

void Audio_InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    ScriptingInvocation invocation(GetAudioModuleScriptingClasses().audioSettings_InvokeOnAudioConfigurationChanged);
    // The flag reaches the C# handlers unchanged; the tests read it back with GetLastFlag.
    invocation.Arguments().AddBoolean(deviceWasChanged);
    invocation.Invoke();
}

const AudioManagedCalls& GetAudioScriptingManagedCalls()
{
    // Returns a file-static constant, so a pointer kept after SetAudioManagedCalls stays valid for
    // the whole run.
    return kAudioScriptingManagedCalls;
}
