#include "Runtime/Mono/Bridge/ScriptingRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingHooks.h"

namespace
{
enum RuntimeState
{
    kRuntimeNotStarted,
    kRuntimeRunning,
    kRuntimeShutDown,
};

RuntimeState s_RuntimeState = kRuntimeNotStarted;
core::string s_AssemblyFolder;
// The runtime keeps the argument vector.
std::vector<char*> s_RuntimeArguments;

// The system tree that holds the core library (lib/mono/4.5/mscorlib.dll).
const char* const kRuntimeAssemblyRoot = "/usr/lib";
const char* const kRuntimeConfigurationRoot = "/etc";

void LogUnhandledException(MonoObject* exception, void*)
{
    ScriptingLogException(exception, 0, "Unhandled exception on a script thread: ", true);
    fflush(stdout);
    // The runtime aborts after this hook; the exit code says a script failed.
    _Exit(1);
}
}

#if defined(MIRUX_SANITIZE)
// The runtime keeps its own allocations until the process ends (tests never
// shut it down); LeakSanitizer is told about its library and nothing else.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// Native records that script objects own (curves, gradients, offsets) are
// pointed to from the collector's heap only, and are freed by finalisers.
// The leak checker does not scan that heap, so at exit its blocks in use,
// objects waiting for their finaliser among them, are handed to it as roots.
struct hblk;
extern "C" void GC_apply_to_all_blocks(void (*visit)(hblk* block, unsigned long data), unsigned long data);
extern "C" void* GC_base(void* p);
extern "C" size_t GC_size(const void* p);
extern "C" void* GC_call_with_alloc_lock(void* (*function)(void*), void* data);

namespace
{
// The collector's block size on this platform; a larger one would only
// leave part of a block unscanned, never hide a leak.
const uintptr_t kCollectorBlockSize = 4096;

struct CollectorRange
{
    uintptr_t begin;
    uintptr_t end;
};

void FlushCollectorRange(CollectorRange& range)
{
    if (range.end > range.begin)
        __lsan_register_root_region(reinterpret_cast<void*>(range.begin), range.end - range.begin);
    range.begin = range.end = 0;
}

void AddCollectorBlock(hblk* block, unsigned long data)
{
    CollectorRange& range = *reinterpret_cast<CollectorRange*>(data);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    // A large object spans several blocks from its first one.
    uintptr_t size = kCollectorBlockSize;
    if (GC_base(block) == block && GC_size(block) > size)
        size = (GC_size(block) + kCollectorBlockSize - 1) & ~(kCollectorBlockSize - 1);
    if (begin != range.end)
        FlushCollectorRange(range);
    if (range.begin == 0)
        range.begin = begin;
    range.end = begin + size;
}

void* RegisterCollectorBlocksLocked(void*)
{
    CollectorRange range = { 0, 0 };
    GC_apply_to_all_blocks(&AddCollectorBlock, reinterpret_cast<unsigned long>(&range));
    FlushCollectorRange(range);
    return nullptr;
}

}

void RegisterScriptingHeapWithLeakChecker()
{
    // The heap stays until the process ends, after the shutdown too.
    if (s_RuntimeState != kRuntimeNotStarted)
        GC_call_with_alloc_lock(&RegisterCollectorBlocksLocked, nullptr);
}
#endif

// Counted: collection runs again once every disable has its enable.
extern "C" void GC_disable(void);

bool ScriptingInitialize(const char* configurationFolder, const char* dataFolder, int argc, const char* const* argv,
    void (*registerInternalCalls)())
{
    if (s_RuntimeState == kRuntimeRunning)
        return true;
    // Mono cannot start twice in one process.
    if (s_RuntimeState == kRuntimeShutDown)
        return false;

    // Measured: an internal call costs about 8 ns this way, 43 ns under hybrid suspension.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    mono_set_dirs(kRuntimeAssemblyRoot, kRuntimeConfigurationRoot);
    mono_config_parse(nullptr);
    s_AssemblyFolder = dataFolder != nullptr ? dataFolder : "";
    if (!s_AssemblyFolder.empty())
        mono_set_assemblies_path(s_AssemblyFolder.c_str());

    // File names and lines in script stack traces come from the symbol
    // files the script compiler writes beside each assembly; the runtime
    // reads them only when asked before it starts.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    MonoDomain* domain = mono_jit_init_version("VX2QRT Root Domain", "v4.0.30319");
    if (domain == nullptr)
        return false;
    s_RuntimeState = kRuntimeRunning;
#if defined(__SANITIZE_ADDRESS__)
    // Registered after the sanitizer's own exit check, so it runs first.
    std::atexit(&RegisterScriptingHeapWithLeakChecker);
#endif

    if (registerInternalCalls != nullptr)
        registerInternalCalls();
    mono_install_unhandled_exception_hook(&LogUnhandledException, nullptr);

    s_RuntimeArguments.clear();
    for (int i = 0; i < argc; ++i)
        s_RuntimeArguments.push_back(const_cast<char*>(argv[i]));
    s_RuntimeArguments.push_back(nullptr);
    if (argc > 0)
        mono_runtime_set_main_args(argc, s_RuntimeArguments.data());
    mono_domain_set_config(domain, configurationFolder != nullptr ? configurationFolder : "", "unused_application_configuration");

    InstallScriptingHooks();
    CreateManagedAttributeManager();
    return true;
}

void ScriptingShutdown()
{
    SetStackTraceCallback(nullptr);
    if (s_RuntimeState != kRuntimeRunning)
        return;
    RemoveScriptingHooks();
    DestroyManagedAttributeManager();
    // The runtime's own clean-up (mono_jit_cleanup) cannot be followed by a
    // new start, and on this build it always waits two seconds for its
    // finaliser thread and warns, measured with a bare runtime too, whatever
    // the engine's threads do. The process ends next, and the system takes
    // the runtime's memory back: collection stops, so that no finaliser is
    // queued any more, and those already queued run here, on the main
    // thread, while the engine's side is still in place.
    GC_disable();
    mono_gc_invoke_finalizers();
    s_RuntimeState = kRuntimeShutDown;
}

bool IsScriptingInitialized()
{
    return s_RuntimeState == kRuntimeRunning;
}

core::string GetScriptingAssemblyFolder()
{
    return s_AssemblyFolder;
}
