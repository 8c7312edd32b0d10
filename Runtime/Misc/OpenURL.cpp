/*
 * Opens a URL in the desktop's opener after checking it. IsURLAllowedToOpen checks the text, and
 * OpenURLWithSystem warns and stops when the URL is refused. Otherwise OpenURLWithSystem hands the
 * program name and the URL to the current launcher. By default that launcher spawns the opener
 * with no shell and reaps it on a detached thread. SetURLOpenerLauncher swaps the launcher, and
 * null puts the spawning one back.
 */
#include "Runtime/Misc/OpenURL.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

extern char** environ;

namespace
{
const char* const kOpenerProgram = "xdg-open";
const char* const kAllowedSchemes[] = { "http", "https", "mailto" };

bool SpawnOpener(const char* program, const char* url)
{
    char* const arguments[] = { const_cast<char*>(program), const_cast<char*>(url), nullptr };
    pid_t child = 0;
    // posix_spawnp searches PATH for the program and returns an error number instead of setting
    // errno, which is why strerror is given result.
    const int result = posix_spawnp(&child, program, nullptr, nullptr, arguments, environ);
    if (result != 0)
    {
        WarningString(FormatString("OpenURL: %s could not be started: %s", program, std::strerror(result)).c_str());
        return false;
    }
    // The opener is not waited for; a thread of its own reaps it.
    std::thread([child]() { waitpid(child, nullptr, 0); }).detach();
    return true;
}

URLOpenerLauncher s_Launcher = &SpawnOpener;
}

bool IsURLAllowedToOpen(const core::string& url)
{
    // Any byte below 0x20 or equal to 0x7F refuses the whole URL, so a newline cannot split it
    // into a second line.
    for (size_t i = 0; i < url.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    const size_t colon = url.find(':');
    if (colon == core::string::npos)
        return false;
    const core::string scheme = url.substr(0, colon);
    for (const char* allowed : kAllowedSchemes)
    {
        // The lengths must match first, so "https" never matches "http" by prefix, while "HTTP"
        // matches "http" because the comparison ignores case.
        if (scheme.size() == std::strlen(allowed) && strncasecmp(scheme.c_str(), allowed, scheme.size()) == 0)
            return true;
    }
    return false;
}

bool OpenURLWithSystem(const core::string& url)
{
    if (!IsURLAllowedToOpen(url))
    {
        WarningString(FormatString("OpenURL: refused \"%s\": only http, https and mailto URLs are opened", url.c_str()).c_str());
        return false;
    }
    return s_Launcher(kOpenerProgram, url.c_str());
}

void SetURLOpenerLauncher(URLOpenerLauncher launcher)
{
    s_Launcher = launcher != nullptr ? launcher : &SpawnOpener;
}
