// Program entry of the player: prepares the process (start time, uncaught
// exception logging, OS-version flags, log routing, boot configuration and
// command line, broken pipes ignored) and runs the shell's application with
// the application controller as delegate until it terminates.
//
// Switches: "-window" shows an SDL2 window (headless otherwise); "-feed FILE"
// plays that scripted event feed. A headless run without "-feed" plays
// "default.feed" beside the executable (a short run that ends by itself); a
// window without "-feed" runs until it is closed.
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "Classes/MiruxAppController.h"
#include "Classes/MiruxAppEngine.h"
#include "Classes/MotionSensors.h"
#include "Classes/PluginBase/UncaughtExceptionHandler.h"
#include "Platform/Device/BundleInfo.h"
#include "Platform/Shell/ShellApplicationMain.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Scene.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// Any constant table will do: the address is printed, nothing reads it.
const void* const kRegisteredModules[] = { nullptr };

bool WriteEngineLogToSystemLog(int level, const char* format, va_list args)
{
    const int priority = level <= 1 ? LOG_ERR : (level <= 3 ? LOG_WARNING : LOG_INFO);
    vsyslog(priority, format, args);
    // Handled: the console writer must not also write to the missing console.
    return false;
}

// A console is attached when standard output is open at all (a terminal, a
// pipe or a file); without one the engine's log goes to the system log.
bool IsConsoleAttached()
{
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

void InitShellOnce()
{
    InstallUncaughtExceptionHandler();
    // The bundle's information may name the system version the flags use.
    LoadBundleInfo(GetBundleInfoPath().c_str());
    ComputeOSVersionFlags(GetShellSystemVersion());
    ::puts("");
    if (!IsConsoleAttached())
        SetLogOutputHandler(WriteEngineLogToSystemLog, nullptr);
}

// The bridge, plus one closing line that tells how the run went: the
// frames it ran and the scene that was active at the end, with the level
// file it came from.
class PlayerAppEngine : public MiruxBridgeAppEngine
{
public:
    void RunFrame() override
    {
        ++m_Frames;
        MiruxBridgeAppEngine::RunFrame();
    }

    void Shutdown() override
    {
        if (!m_Reported)
        {
            m_Reported = true;
            ReportRun();
        }
        MiruxBridgeAppEngine::Shutdown();
    }

private:
    void ReportRun() const
    {
        RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
        const Scene* active = scenes != nullptr ? scenes->GetActiveScene() : nullptr;
        const BuildSettings* settings = GetBuildSettings();
        if (active == nullptr || !active->IsLoaded() || settings == nullptr)
        {
            printf("-> %d frames run; no scene loaded\n", m_Frames);
        }
        else
        {
            const core::string level = settings->GetLevelPathName(active->GetBuildIndex());
            printf("-> %d frames run; scene \"%s\" loaded from \"%s\"\n", m_Frames, active->GetPath().c_str(), level.c_str());
        }
        fflush(stdout);
    }

    int m_Frames = 0;
    bool m_Reported = false;
};

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    char* separator = strrchr(path, '/');
    if (separator == nullptr)
        return ".";
    separator[separator == path ? 1 : 0] = '\0';
    return path;
}
}

int main(int argc, char** argv)
{
    GetTimeSinceStartup();
    setlocale(LC_NUMERIC, "C");
    InitShellOnce();

    bool useWindow = false;
    bool feedGiven = false;
    ShellLaunchOptions options;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "-window") == 0)
            useWindow = true;
        else if (strcmp(argv[i], "-feed") == 0)
        {
            if (i + 1 >= argc)
            {
                fputs("-feed needs the path of an event feed file\n", stderr);
                return 1;
            }
            options.eventFeedPath = argv[++i];
            feedGiven = true;
        }
    }
    if (!feedGiven && !useWindow)
        options.eventFeedPath = ExecutableFolder() + "/default.feed";

    InitRuntimeFromCommandLine(argc, argv);
    EnableInputFeatures();
    syslog(LOG_INFO, "-> registered mono modules %p\n", static_cast<const void*>(kRegisteredModules));
    signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        PlayerAppEngine engine;
        MiruxAppController controller(engine);
        controller.Init();
        controller.SetUseWindow(useWindow);
        status = ShellApplicationMain(controller, options);
    }
    // Last: the shell has let go of what it held in the engine's heaps.
    ShutdownMainThreadAndStatics();
    return status;
}
