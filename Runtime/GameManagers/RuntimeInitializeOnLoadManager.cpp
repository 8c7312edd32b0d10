/*
 * Runs the static script methods listed in the manager's tables when the game starts. A file-level
 * slot holds the scripting interface, and class initialization hooks the scene callback, which
 * runs the before pass only for the first scene. ExecuteInitializeOnLoad finds the manager through
 * the manager context and hands the pass to ExecuteMethods. ExecuteMethods does the engine list
 * first, then the game's, and for each index it follows method, class, assembly and namespace
 * records before looking up and invoking the method. Transfer fixes the stored field order.
 */
#include "Runtime/GameManagers/RuntimeInitializeOnLoadManager.h"

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Null until the setter runs; the setter also accepts null, which turns every pass into a no-op.
IRuntimeInitializeOnLoadScripting* s_IRuntimeInitializeOnLoadScripting = nullptr;

// Valid indexes of a table read from a file.
template<class List>
bool RuntimeInitializeIndexIsValid(const List& list, int32_t index)
{
    // The sign is checked first, so the cast to size_t cannot turn -1 into a huge index that
    // passes the size test.
    return index >= 0 && size_t(index) < list.size();
}
}

IRuntimeInitializeOnLoadScripting* GetIRuntimeInitializeOnLoadScripting()
{
    return s_IRuntimeInitializeOnLoadScripting;
}

void SetIRuntimeInitializeOnLoadScripting(IRuntimeInitializeOnLoadScripting* scripting)
{
    s_IRuntimeInitializeOnLoadScripting = scripting;
}

Type RuntimeInitializeOnLoadManager::s_TypeRecord;

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager()
{
}

void RuntimeInitializeOnLoadManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<RuntimeInitializeOnLoadManager>("RuntimeInitializeOnLoadManager", "", 300, kTypeNoFlags,
        &RuntimeInitializeOnLoadManager::InitializeClass, nullptr, &RuntimeInitializeOnLoadManager::CleanupClass));
}

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    // CleanupClass unregisters the same function pointer, so initialize and cleanup must be paired
    // for the callback to leave the list.
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Register(&RuntimeInitializeOnLoadManager::OnSceneLoadedBeforeAwake);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Unregister(&RuntimeInitializeOnLoadManager::OnSceneLoadedBeforeAwake);
}

void RuntimeInitializeOnLoadManager::OnSceneLoadedBeforeAwake(int32_t, AwakeFromLoadQueue&, int32_t loadMode)
{
    // Scripts load scenes in the other modes; only engine start runs the methods.
    if (loadMode == kFirstSceneLoadMode)
        ExecuteInitializeOnLoad(kBeforeSceneLoad);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(InitializePass pass)
{
    Object* manager = GetManagerFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
    // The Is check guards the static_cast, so another object in that manager slot runs nothing.
    if (manager != nullptr && manager->Is<RuntimeInitializeOnLoadManager>())
        static_cast<RuntimeInitializeOnLoadManager*>(manager)->ExecuteMethods(pass);
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(InitializePass pass) const
{
    IRuntimeInitializeOnLoadScripting* scripting = GetIRuntimeInitializeOnLoadScripting();
    if (scripting == nullptr)
        return;
    if (pass == kBeforeSceneLoad)
    {
        ExecuteMethodList(m_BeforeMiruxMethodExecutionOrders, *scripting);
        ExecuteMethodList(m_BeforeMethodExecutionOrders, *scripting);
    }
    else
    {
        ExecuteMethodList(m_AfterMiruxMethodExecutionOrders, *scripting);
        ExecuteMethodList(m_AfterMethodExecutionOrders, *scripting);
    }
}

void RuntimeInitializeOnLoadManager::ExecuteMethodList(const MethodOrderList& list, IRuntimeInitializeOnLoadScripting& scripting) const
{
    // A called method may load or unload things; the walk stays on its own copy.
    const MethodOrderList order(list);
    for (int32_t methodIndex : order)
    {
        // Every index in the chain is checked: a method index of 5 in a table of 3, or a class
        // pointing outside m_ClassInfos, skips only that method and the loop continues.
        if (!RuntimeInitializeIndexIsValid(m_ClassMethodInfos, methodIndex))
            continue;
        const ClassMethodInfo& method = m_ClassMethodInfos[size_t(methodIndex)];
        if (!RuntimeInitializeIndexIsValid(m_ClassInfos, method.m_ClassIndex))
            continue;
        const ClassInfo& classInfo = m_ClassInfos[size_t(method.m_ClassIndex)];
        if (!RuntimeInitializeIndexIsValid(m_AssemblyNames, classInfo.m_AssemblyNameIndex)
            || !RuntimeInitializeIndexIsValid(m_NamespaceNames, classInfo.m_NamespaceIndex))
            continue;

        void* scriptClass = scripting.FindClassInImage(m_AssemblyNames[size_t(classInfo.m_AssemblyNameIndex)].c_str(),
            m_NamespaceNames[size_t(classInfo.m_NamespaceIndex)].c_str(), classInfo.m_ClassName.c_str());
        if (scriptClass == nullptr)
            continue;
        // Called with no arguments, so only a method without parameters fits.
        void* scriptMethod = scripting.FindMethod(scriptClass, method.m_MethodName.c_str(), 0);
        if (scriptMethod == nullptr)
            continue;
        scripting.InvokeStatic(scriptMethod);
    }
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    TRANSFER(m_ClassName);
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    // Aligned after the bool so that the next record starts on a 4-byte boundary in the stream.
    transfer.Transfer(m_IsMiruxClass, "m_IsMiruxClass", kAlignBytesFlag);
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    TRANSFER(m_OrderNumber);
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields are read and written in this order; moving one changes the stored layout and the
    // type tree.
    TRANSFER(m_AssemblyNames);
    TRANSFER(m_NamespaceNames);
    TRANSFER(m_ClassInfos);
    TRANSFER(m_ClassMethodInfos);
    TRANSFER(m_BeforeMiruxMethodExecutionOrders);
    TRANSFER(m_AfterMiruxMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER(m_AfterMethodExecutionOrders);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)
