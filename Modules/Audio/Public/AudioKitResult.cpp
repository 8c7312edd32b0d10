/*
 * Formats and logs failed kit results as errors and hands the result back unchanged. The source
 * path is shortened to start at "Modules/" and lose its extension.
 */
#include "Modules/Audio/Public/AudioKitResult.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

const char* AudioSourceFileName(const char* file, char* buffer, int bufferSize)
{
    // Paths without "Modules/" are used whole; e.g. "/src/Modules/Audio/Public/AudioManager.cpp"
    // becomes "Modules/Audio/Public/AudioManager".
    const char* start = std::strstr(file, "Modules/");
    if (start == nullptr)
        start = file;
    const char* dot = std::strrchr(start, '.');
    const int length = dot != nullptr ? static_cast<int>(dot - start) : static_cast<int>(std::strlen(start));
    // The precision stops before the last dot; snprintf cuts anything past bufferSize - 1.
    std::snprintf(buffer, static_cast<size_t>(bufferSize), "%.*s", length, start);
    return buffer;
}

SoundSystem::Result ReportAudioKitResult(SoundSystem::Result result, const char* file, int line, const char* expression)
{
    // Success returns without formatting or logging.
    if (result == SoundSystem::kResultOK)
        return result;
    char source[256];
    const core::string message = FormatString("%s(%d) : Error executing %s (%s)", AudioSourceFileName(file, source, sizeof(source)), line, expression, SoundSystem::ResultString(result));
    LogEntry(message.c_str(), 0, "", 0, kLogModeError);
    return result;
}
