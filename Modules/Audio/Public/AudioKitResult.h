// Reporting failed sound-kit calls the way every audio source file does:
// "%s(%d) : Error executing %s (%s)" with the source path without its
// extension (e.g. "Modules/Audio/Public/AudioManager"), the line, the call
// as written and the kit's text for the result. The operation goes on.
//
//   MIRUX_AUDIO_CHECK(m_FMODSystem->getNumDrivers(&numDrivers));
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"

// The project-relative path of a source file without extension.
const char* AudioSourceFileName(const char* file, char* buffer, int bufferSize);
// Logs the failure (nothing for kResultOK); returns the result.
SoundSystem::Result ReportAudioKitResult(SoundSystem::Result result, const char* file, int line, const char* expression);

// Success, the common case, costs no call: sources make a dozen kit calls per
// voice each update.
inline SoundSystem::Result CheckAudioKitResult(SoundSystem::Result result, const char* file, int line, const char* expression)
{
    return result == SoundSystem::kResultOK ? result : ReportAudioKitResult(result, file, line, expression);
}

#define MIRUX_AUDIO_CHECK(expression) CheckAudioKitResult((expression), __FILE__, __LINE__, #expression)
