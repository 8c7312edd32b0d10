#include "Platform/SoundSystem/DriverMessages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace SoundSystem
{
namespace
{
std::atomic<DriverMessageHandler> g_DriverMessageHandler{nullptr};

// The ALSA library's error handler: printf-style, with the place it reports from.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int error, const char* format, ...);
typedef int (*AlsaSetErrorHandler)(AlsaErrorHandler handler);

__attribute__((format(printf, 5, 6))) void AlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    DriverMessageHandler handler = g_DriverMessageHandler.load();
    if (handler == nullptr || !AreDriverMessagesVerbose())
        return;
    char text[1024];
    int length = std::snprintf(text, sizeof(text), "ALSA lib %s:%d:(%s) ", file != nullptr ? file : "?", line, function != nullptr ? function : "?");
    if (length < 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    if (size_t(length) < sizeof(text))
        length += std::vsnprintf(text + length, sizeof(text) - size_t(length), format, arguments);
    va_end(arguments);
    if (error != 0 && length >= 0 && size_t(length) < sizeof(text))
        std::snprintf(text + length, sizeof(text) - size_t(length), ": %s", std::strerror(error < 0 ? -error : error));
    handler(text);
}
}

void SetDriverMessageHandler(DriverMessageHandler handler)
{
    g_DriverMessageHandler.store(handler);
}

bool AreDriverMessagesVerbose()
{
    const char* value = std::getenv("MIRUX_AUDIO_VERBOSE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

namespace Detail
{
void QuietDriverLibraries()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        // OpenAL Soft reads its level at its first call; a level the user set stays.
        if (!AreDriverMessagesVerbose())
            setenv("ALSOFT_LOGLEVEL", "0", 0);
        // OpenAL Soft opens the ALSA library itself; the handler is set on
        // the same library, which stays loaded for the process.
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (alsa == nullptr)
            return;
        if (AlsaSetErrorHandler set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&AlsaMessage);
    });
}
}
}
