// What the audio libraries under the OpenAL output (OpenAL Soft and the ALSA
// library it opens devices through) would print to standard error on their
// own: on a machine without a sound card that is a screenful of lines before
// the engine's own word that audio fell back to no sound. They are kept
// quiet; with MIRUX_AUDIO_VERBOSE set (to anything but "0") ALSA's messages
// go to the handler and OpenAL Soft keeps its own error lines.
//
// Threading: set the handler on the main thread before the kit probes its
// devices; messages come on the thread that opens a device.
//
//   SoundSystem::SetDriverMessageHandler([](const char* text) { ConsolePrint("%s\n", text); });
#pragma once

namespace SoundSystem
{
typedef void (*DriverMessageHandler)(const char* message);

// Null drops the messages even when verbose.
void SetDriverMessageHandler(DriverMessageHandler handler);
bool AreDriverMessagesVerbose();

namespace Detail
{
// Once per process, before the first OpenAL call.
void QuietDriverLibraries();
}
}
