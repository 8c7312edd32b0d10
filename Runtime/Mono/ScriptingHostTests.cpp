// The host test's entry point: it boots the script runtime once per process
// (Mono cannot start again once shut down), loads the assemblies of
// Data/Managed and the managed checks, and registers every "Check..."
// method of the checks as a test of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GameManagers/ResourceManager.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CommandLine.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

Type HostTestBehaviour::s_TypeRecord;

void HostTestBehaviour::RegisterClass(TypeRegistry& registry)
{
    // Registered with an empty namespace and no flags; RegisterHostClasses calls this right after
    // Behaviour's own registration.
    registry.RegisterType(MakeTypeDescriptor<HostTestBehaviour>("HostTestBehaviour", "", 96902, kTypeNoFlags));
}

namespace
{
// Set by Boot and never released, since the runtime stays up until the process ends; Manager()
// dereferences it, so it is usable only after a successful Boot.
MonoManager* s_Manager = nullptr;
// The checks assembly's image, opened apart from the manager's loading and then appended to its
// image list.
ScriptingImage* s_ChecksImage = nullptr;
// Grows by one for each ProbeGuard destroyed and is never reset, so its count is cumulative over
// the whole process run.
int s_DestroyedGuards = 0;

// Lives on the native frame of a raising probe; its destructor runs only if that frame is unwound
// while the managed exception is raised.
struct ProbeGuard
{
    ~ProbeGuard() { ++s_DestroyedGuards; }
};

// The message is length 'x' characters: -3 or 0 gives an empty message, and 4 gives "xxxx".
// Passing the text through "%s" keeps it from being read as a format string.
void Probe_RaiseLongArgumentException(int32_t length)
{
    ProbeGuard guard;
    std::string text(size_t(length > 0 ? length : 0), 'x');
    ScriptingRaiseArgumentException("%s", text.c_str());
}

int32_t Probe_DestroyedGuards()
{
    return s_DestroyedGuards;
}

void Probe_RaiseMiruxException(uint8_t withoutCoreModule)
{
    // Index 1 lines up with MiruxEngine.CoreModule.dll, the second name Boot lists. A nonzero
    // argument empties that slot while the exception is raised, and the saved image is written
    // back once the call returns.
    ScriptingImage* saved = s_Manager->m_Images[1];
    if (withoutCoreModule != 0)
        s_Manager->m_Images[1] = nullptr;
    ScriptingRaiseMiruxException("%s", "probe");
    s_Manager->m_Images[1] = saved;
}

void Probe_RaiseArgumentNull(ScriptingString* parameter)
{
    // The converted name is held in a local, so its characters stay valid for the raise.
    const core::string name = ScriptingStringToCoreString(parameter);
    ScriptingRaiseArgumentNullException(name.c_str());
}

// Runs trace extraction with a fixed file and line ("ProbeFile.cpp", 42) and returns only the raw
// trace; mode passes through unchanged, so managed checks can compare modes.
ScriptingString* Probe_ExtractTraceForLog(int32_t mode)
{
    core::string processed(kMemString);
    core::string raw(kMemString);
    core::string file("ProbeFile.cpp");
    int32_t line = 42;
    ScriptingExtractStackTraceForLog("probe", processed, raw, 0, file, line, mode, 0);
    return ScriptingStringNew(raw.c_str());
}

uint8_t Probe_IsByteTrue(uint8_t value)
{
    // The byte as it arrived, normalised to 0 or 1.
    return value != 0 ? 1 : 0;
}

// Does no engine work and returns a fixed 1, so a check can see that a call with no arguments
// reached native code.
int32_t Probe_BareCall()
{
    return 1;
}

ScriptingObject* Probe_QueryComponentsOfNullType()
{
    // The leading pointers are null and the record goes to ScriptingComponentQuery as it is, so
    // checks see its answer when no type is given.
    ScriptingComponentQueryRecord query = { nullptr, nullptr, nullptr, false, true, false, 0, true, false, false };
    return ScriptingComponentQuery(query);
}

void Probe_SetBehaviourEnabled(ScriptingObject* behaviour, uint8_t enabled)
{
    // A wrapper with no cached native object is ignored. The cast is unchecked, so the managed
    // caller must pass a behaviour's wrapper.
    if (Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(behaviour)))
        static_cast<Behaviour*>(native)->SetEnabled(enabled != 0);
}

void Probe_DestroyImmediate(ScriptingObject* target)
{
    if (Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(target)))
        DestroyObjectImmediate(native);
}

int32_t Probe_InstanceIDOf(ScriptingObject* target)
{
    Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(target));
    // 0 stands for a wrapper that has no native object.
    return native != nullptr ? native->GetInstanceID() : 0;
}

void Probe_DestroyByID(int32_t instanceID)
{
    // An ID with no live object is ignored.
    if (Object* native = Object::IDToPointer(instanceID))
        DestroyObjectImmediate(native);
}

void Probe_InvokeDelayed(ScriptingObject* behaviour, ScriptingString* methodName, float time, float repeatRate)
{
    // The cast is unchecked, so the wrapper must belong to a MonoBehaviour; the method name goes
    // on as the managed string.
    if (Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(behaviour)))
        static_cast<MonoBehaviour*>(native)->InvokeDelayed(methodName, time, repeatRate);
}

void Probe_RunPlainNativeThread()
{
    // The thread never touches the runtime; it is started and joined from inside an internal call.
    std::thread([]() {}).join();
}

// Runs the managed AllocateOnThisThread on two fresh native threads. The first attaches through
// ScriptingAttachThreadScope, the second through ScriptingThreadAttach on the current domain, and
// each detaches before it ends. Returns 2 when both give a result with no exception, and 0 when
// the method is missing.
int32_t Probe_AttachNativeThreadsAndAllocate()
{
    ScriptingMethod* allocate = ScriptingHost::ChecksMethod("ScriptThreadChecks", "AllocateOnThisThread");
    if (allocate == nullptr)
        return 0;
    int32_t finished = 0;
    for (bool throughScope : { true, false })
    {
        bool allocated = false;
        // allocated is read only after join, so the worker's write is seen.
        std::thread worker([&]() {
            if (throughScope)
                ScriptingAttachThreadScope::Attach();
            else
                ScriptingThreadAttach(ScriptingDomainGet());
            ScriptingInvocation invocation(allocate);
            ScriptingObject* exception = nullptr;
            allocated = invocation.Invoke(&exception) != nullptr && exception == nullptr;
            // Both attach paths detach explicitly here, before the thread exits.
            ScriptingThreadDetach(ScriptingThreadCurrent());
        });
        worker.join();
        finished += allocated ? 1 : 0;
    }
    return finished;
}

void RegisterProbes()
{
    // Each name has the form "Namespace.Class::Method" of the managed extern it backs; Boot calls
    // this after ScriptingInitialize.
    ScriptingAddInternalCall("MiruxTests.ScriptThreadChecks::RunPlainNativeThread", reinterpret_cast<const void*>(&Probe_RunPlainNativeThread));
    ScriptingAddInternalCall("MiruxTests.ScriptThreadChecks::AttachNativeThreadsAndAllocate", reinterpret_cast<const void*>(&Probe_AttachNativeThreadsAndAllocate));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::RaiseLongArgumentException", reinterpret_cast<const void*>(&Probe_RaiseLongArgumentException));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::DestroyedGuards", reinterpret_cast<const void*>(&Probe_DestroyedGuards));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::RaiseMiruxException", reinterpret_cast<const void*>(&Probe_RaiseMiruxException));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::RaiseArgumentNull", reinterpret_cast<const void*>(&Probe_RaiseArgumentNull));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::ExtractTraceForLog", reinterpret_cast<const void*>(&Probe_ExtractTraceForLog));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::IsByteTrue", reinterpret_cast<const void*>(&Probe_IsByteTrue));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::BareCall", reinterpret_cast<const void*>(&Probe_BareCall));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::QueryComponentsOfNullType", reinterpret_cast<const void*>(&Probe_QueryComponentsOfNullType));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::SetBehaviourEnabled", reinterpret_cast<const void*>(&Probe_SetBehaviourEnabled));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::DestroyImmediate", reinterpret_cast<const void*>(&Probe_DestroyImmediate));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::InstanceIDOf", reinterpret_cast<const void*>(&Probe_InstanceIDOf));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::DestroyByID", reinterpret_cast<const void*>(&Probe_DestroyByID));
    ScriptingAddInternalCall("MiruxTests.NativeProbe::InvokeDelayed", reinterpret_cast<const void*>(&Probe_InvokeDelayed));
}

void RegisterHostClasses()
{
    // A class missing from this list is not registered in this process. After registration the
    // order is fixed: types are initialised, the message handler is set up from Object, classes
    // are initialised, and callbacks are resolved last.
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    Behaviour::RegisterClass(registry);
    HostTestBehaviour::RegisterClass(registry);
    MonoBehaviour::RegisterClass(registry);
    DelayedCallManager::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    UI::RectTransform::RegisterClass(registry);
    GameManager::RegisterClass(registry);
    GlobalGameManager::RegisterClass(registry);
    LevelGameManager::RegisterClass(registry);
    BuildSettings::RegisterClass(registry);
    PlayerSettings::RegisterClass(registry);
    InputManager::RegisterClass(registry);
    ResourceManager::RegisterClass(registry);
    PreloadData::RegisterClass(registry);
    TagManager::RegisterClass(registry);
    TimeManager::RegisterClass(registry);
    MonoManager::RegisterClass(registry);
    TextAsset::RegisterClass(registry);
    MonoScript::RegisterClass(registry);
    registry.InitializeAllTypes();
    MessageHandler::Get().Initialize(registry, TypeOf<Object>());
    registry.InitializeAllClasses();
    MessageHandler::Get().ResolveCallbacks();
}

bool Boot(int argc, char** argv)
{
    // Classes are registered before the runtime starts. The managed folder serves as both folders
    // ScriptingInitialize takes, and RegisterAllInternalCalls is handed over for the generated
    // internal calls.
    RegisterHostClasses();
    if (!ScriptingInitialize(ScriptingHost::ManagedFolder(), ScriptingHost::ManagedFolder(), argc, argv, &RegisterAllInternalCalls))
        return false;
    RegisterProbes();

    // The names are listed in this order before loading, which fixes the order the manager loads
    // them in.
    s_Manager = NewObject<MonoManager>();
    s_Manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    s_Manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    s_Manager->m_AssemblyNames.push_back("MiruxGame.dll");
    s_Manager->LoadAssembliesAndBuildTables();

    // The checks assembly is opened from its own folder, outside the manager's loading; a missing
    // file makes Boot fail, and main then exits with 1.
    const std::string checks = std::string(ScriptingHost::ChecksFolder()) + "/MiruxTests.Checks.dll";
    s_ChecksImage = ScriptingOpenAssemblyImage(checks.c_str());
    if (s_ChecksImage == nullptr)
        return false;
    // Listed last, as a game assembly is.
    s_Manager->m_AssemblyNames.push_back("MiruxTests.Checks.dll");
    // The name and the image are appended together, so both lists grow by one entry.
    s_Manager->m_Images.push_back(s_ChecksImage);
    return true;
}

// One gtest test for each managed check method; it runs that static method with no arguments.
class ManagedCheck : public ::testing::Test
{
public:
    explicit ManagedCheck(ScriptingMethod* method) : m_Method(method) {}

    void TestBody() override
    {
        ScriptingInvocation invocation(m_Method);
        // The invocation does not log the exception; it becomes the test's failure, with its
        // message and managed stack trace. A check that returns normally passes, whatever it
        // returns.
        invocation.SetLogException(false);
        ScriptingObject* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            ScriptingExceptionInfo info;
            ScriptingExtractExceptionInfo(exception, info);
            FAIL() << info.message.c_str() << "\n" << info.stackTrace.c_str();
        }
    }

private:
    ScriptingMethod* m_Method;
};

// Must run after Boot and before RUN_ALL_TESTS. Each static method of MiruxTests.Checks named
// Check... becomes a test named without the prefix, so CheckFoo is registered as
// ManagedChecks.Foo; instance methods and other names are skipped.
void RegisterManagedChecks()
{
    ScriptingClass* checks = ScriptingClassFromName(s_ChecksImage, "MiruxTests", "Checks");
    dynamic_array<ScriptingMethod*> methods(kMemTempAlloc);
    ScriptingClassGetMethods(checks, methods);
    for (ScriptingMethod* method : methods)
    {
        const char* name = ScriptingMethodGetName(method);
        if (strncmp(name, "Check", 5) != 0 || ScriptingMethodIsInstance(method))
            continue;
        ::testing::RegisterTest("ManagedChecks", name + 5, nullptr, nullptr, __FILE__, __LINE__,
            [method]() -> ::testing::Test* { return new ManagedCheck(method); });
    }
}
}

const char* ScriptingHost::ManagedFolder()
{
    return MIRUX_MANAGED_DIR;
}

const char* ScriptingHost::ChecksFolder()
{
    return MIRUX_MONO_CHECKS_DIR;
}

MonoManager& ScriptingHost::Manager()
{
    return *s_Manager;
}

ScriptingImage* ScriptingHost::ChecksImage()
{
    return s_ChecksImage;
}

ScriptingClass* ScriptingHost::ChecksClass(const char* name)
{
    // The failure is non-fatal: the test goes on and the caller gets null, which ChecksMethod and
    // Probe_AttachNativeThreadsAndAllocate test for.
    ScriptingClass* klass = ScriptingFindClass("MiruxTests.Checks.dll", "MiruxTests", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

ScriptingMethod* ScriptingHost::ChecksMethod(const char* className, const char* methodName)
{
    ScriptingClass* klass = ChecksClass(className);
    // A missing class gives a null method and records a second failure.
    ScriptingMethod* method = klass != nullptr ? ScriptingFindMethod(klass, methodName, -1) : nullptr;
    EXPECT_NE(nullptr, method) << className << "::" << methodName;
    return method;
}

int ScriptingHost::DestroyedGuards()
{
    return s_DestroyedGuards;
}

// The threadsafe death-test style runs each death test in a newly executed copy of this binary,
// which goes through main and Boot itself instead of sharing this process's runtime.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // InitGoogleTest has already removed its own flags, so the engine's parser and the runtime see
    // only the rest.
    ParseCommandLineOptions(argc, argv);
    // Comes before Boot, which registers classes and starts the runtime on this thread.
    InitMainThreadAndStatics();
    if (!Boot(argc, argv))
    {
        fprintf(stderr, "The script runtime did not start on %s.\n", ScriptingHost::ManagedFolder());
        return 1;
    }
    RegisterManagedChecks();
    // The runtime stays up until the process ends.
    return RUN_ALL_TESTS();
}
