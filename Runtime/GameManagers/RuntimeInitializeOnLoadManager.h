// The run-on-load manager: the static script methods the build marked to run
// when the game starts, either before the first scene's objects are woken or
// after the first scene has finished loading. The build stores them in this
// global manager (slot 18 of the manager table) as tables of assembly names,
// namespace names, classes and methods, and four lists of method indexes
// already in calling order. Its tables are filled once by the stream read of
// the global managers file and never changed afterwards.
//
// Each listed method is looked up by assembly, namespace, class and method
// name through IRuntimeInitializeOnLoadScripting, the slot the scripting
// bridge fills when it starts; with the slot empty nothing is called. Only
// methods that take no parameters are accepted, since they are called with
// none. A record or index that is out of range, a class or method that is not
// found: that method is skipped silently and the list goes on. An exception
// a method throws is logged by the invocation and the next method follows.
//
// Threading: main thread only (the calls run script code).
//
//   // The scene loader, at the end of loading the first scene:
//   RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"

class AwakeFromLoadQueue;

// What the run-on-load manager needs of the script runtime. Handles are the
// runtime's own class and method pointers, opaque here.
class IRuntimeInitializeOnLoadScripting
{
public:
    virtual ~IRuntimeInitializeOnLoadScripting() {}

    // The class among the loaded script assemblies, or null.
    virtual void* FindClassInImage(const char* assemblyName, const char* namespaceName, const char* className) = 0;
    // The method of the class or its bases with exactly `argumentCount`
    // parameters (-1 for any count), or null.
    virtual void* FindMethod(void* scriptClass, const char* methodName, int argumentCount) = 0;
    // Calls the method as a static method with no arguments; an exception it
    // throws is logged here and not passed on.
    virtual void InvokeStatic(void* method) = 0;
};

// Null until the scripting bridge has started; cleared again at its shut-down.
IRuntimeInitializeOnLoadScripting* GetIRuntimeInitializeOnLoadScripting();
void SetIRuntimeInitializeOnLoadScripting(IRuntimeInitializeOnLoadScripting* scripting);

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum InitializePass
    {
        kBeforeSceneLoad = 0,
        kAfterSceneLoad = 1,
    };

    // The scene load mode in which engine start loads the first scene.
    enum { kFirstSceneLoadMode = 2 };

    struct ClassInfo
    {
        MIRUX_DECLARE_SERIALIZE(ClassInfo)
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsMiruxClass = false;
    };

    struct ClassMethodInfo
    {
        MIRUX_DECLARE_SERIALIZE(ClassMethodInfo)
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;
    };

    typedef std::vector<core::string, stl_allocator<core::string, kMemManager> > StringList;
    typedef std::vector<ClassInfo, stl_allocator<ClassInfo, kMemManager> > ClassInfoList;
    typedef std::vector<ClassMethodInfo, stl_allocator<ClassMethodInfo, kMemManager> > ClassMethodInfoList;
    typedef std::vector<int32_t, stl_allocator<int32_t, kMemManager> > MethodOrderList;

    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    // Class hooks: the scene callback joins GlobalCallbacks::sceneLoadedBeforeAwake
    // at engine start and leaves it at shut-down.
    static void InitializeClass();
    static void CleanupClass();

    // Runs the pass of the manager in the manager table; nothing without one.
    static void ExecuteInitializeOnLoad(InitializePass pass);
    // Before: the engine's own list, then the game's; after: the same.
    void ExecuteMethods(InitializePass pass) const;

    // The before pass, for the first scene only.
    static void OnSceneLoadedBeforeAwake(int32_t sceneHandle, AwakeFromLoadQueue& awakeQueue, int32_t loadMode);

    StringList m_AssemblyNames;
    StringList m_NamespaceNames;
    ClassInfoList m_ClassInfos;
    ClassMethodInfoList m_ClassMethodInfos;
    MethodOrderList m_BeforeMiruxMethodExecutionOrders;
    MethodOrderList m_AfterMiruxMethodExecutionOrders;
    MethodOrderList m_BeforeMethodExecutionOrders;
    MethodOrderList m_AfterMethodExecutionOrders;

private:
    void ExecuteMethodList(const MethodOrderList& list, IRuntimeInitializeOnLoadScripting& scripting) const;
};
