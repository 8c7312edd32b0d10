/*
 * Tests for RuntimeInitializeOnLoadManager. They cover how the manager calls its listed static
 * methods, how it hooks the first scene load, its exact byte layout, stream and checked-type-tree
 * round trips, its type tree shape, its rejection of an impossible element count, and that
 * remapping sees no references. A fake scripting interface stands in for the script runtime and
 * records each invocation and each requested argument count. The fixture installs the fake
 * globally in SetUp and removes it in TearDown. FillTables gives most tests the same small set of
 * assembly, namespace, class and method tables, whose indexes the execution lists refer to.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
::testing::Environment* const s_RuntimeInitializeTestEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, RuntimeInitializeOnLoadManager>);

// A script runtime of a few classes: "Assembly|Namespace|Class" -> methods
// by name with their parameter counts. Records every call.
class FakeRuntimeInitializeScripting : public IRuntimeInitializeOnLoadScripting
{
public:
    // A method record. The name is stored as "Class.Method" so that invocation records read like
    // "Boot.First".
    struct FakeMethod
    {
        std::string name;
        // This is compared with the argument count the manager asks for, so a method given 1 here
        // cannot be found by a zero-argument lookup.
        int parameterCount;
    };

    void AddMethod(const std::string& assembly, const std::string& nameSpace, const std::string& className,
        const std::string& method, int parameterCount = 0)
    {
        // The key joins assembly, namespace and class with '|', which is the same shape
        // FindClassInImage builds. Repeated calls for one class append to the same vector.
        m_Classes[assembly + "|" + nameSpace + "|" + className].push_back(FakeMethod{ className + "." + method, parameterCount });
    }

    // The opaque class handle is the address of that class's method vector. An unknown key returns
    // null, which the manager must treat as "class not loaded".
    void* FindClassInImage(const char* assemblyName, const char* namespaceName, const char* className) override
    {
        std::map<std::string, std::vector<FakeMethod> >::iterator found =
            m_Classes.find(std::string(assemblyName) + "|" + namespaceName + "|" + className);
        return found == m_Classes.end() ? nullptr : &found->second;
    }

    void* FindMethod(void* scriptClass, const char* methodName, int argumentCount) override
    {
        // Each request is recorded, including those that then fail, so a test can check which
        // argument counts the manager asked for.
        requestedArgumentCounts.push_back(argumentCount);
        std::vector<FakeMethod>& methods = *static_cast<std::vector<FakeMethod>*>(scriptClass);
        for (FakeMethod& method : methods)
        {
            const std::string& full = method.name;
            // Strips everything up to the first '.', so "Boot.First" gives "First".
            const std::string shortName = full.substr(full.find('.') + 1);
            // An argument count of -1 matches any parameter count; any other value must equal the
            // stored count.
            if (shortName == methodName && (argumentCount == -1 || argumentCount == method.parameterCount))
                return &method;
        }
        return nullptr;
    }

    // Casts the handle returned by FindMethod back and records the method's "Class.Method" name.
    void InvokeStatic(void* method) override { invoked.push_back(static_cast<FakeMethod*>(method)->name); }

    std::vector<std::string> invoked;
    std::vector<int> requestedArgumentCounts;

private:
    std::map<std::string, std::vector<FakeMethod> > m_Classes;
};

// Each test gets a freshly created manager and the fake installed as the global scripting
// interface.
class RuntimeInitializeOnLoadManagerTest : public ::testing::Test
{
protected:
    typedef RuntimeInitializeOnLoadManager Manager;

    void SetUp() override
    {
        m_Manager = NewObject<Manager>(kMemManager);
        SetIRuntimeInitializeOnLoadScripting(&m_Scripting);
    }

    void TearDown() override
    {
        // The global pointer is cleared before anything is destroyed, so nothing can call the fake
        // after the fixture member goes away.
        SetIRuntimeInitializeOnLoadScripting(nullptr);
        for (Manager* manager : m_Extra)
            DestroySingleObject(manager);
        DestroySingleObject(m_Manager);
    }

    // Extra managers are kept in m_Extra so that TearDown destroys them along with m_Manager.
    Manager* MakeManager()
    {
        m_Extra.push_back(NewObject<Manager>(kMemManager));
        return m_Extra.back();
    }

    // Two assemblies, two namespaces, three classes, five methods.
    static void FillTables(Manager& manager)
    {
        // Assembly index 0 is "MiruxEngine.dll" and index 1 is "Game.dll". Namespace index 0 is
        // the global (empty) namespace and index 1 is "Game.Boot".
        manager.m_AssemblyNames = { core::string("MiruxEngine.dll"), core::string("Game.dll") };
        manager.m_NamespaceNames = { core::string(""), core::string("Game.Boot") };
        manager.m_ClassInfos.resize(3);
        // Class 0 (Boot) and class 1 (EngineHooks) live in MiruxEngine.dll. Class 2 (Missing)
        // lives in Game.dll, which the fake never lists, so its class lookup fails.
        SetClass(manager.m_ClassInfos[0], 0, 1, "Boot", 2, 0, false);
        SetClass(manager.m_ClassInfos[1], 0, 0, "EngineHooks", 1, 2, true);
        SetClass(manager.m_ClassInfos[2], 1, 0, "Missing", 1, 3, false);
        manager.m_ClassMethodInfos.resize(5);
        // Each method names its class by index. The execution lists refer to methods by their
        // index in this table, not by the order numbers given here.
        SetMethod(manager.m_ClassMethodInfos[0], 0, "First", 10);
        SetMethod(manager.m_ClassMethodInfos[1], 0, "Second", -3);
        SetMethod(manager.m_ClassMethodInfos[2], 1, "Setup", 0);
        SetMethod(manager.m_ClassMethodInfos[3], 2, "Gone", 0);
        SetMethod(manager.m_ClassMethodInfos[4], 0, "WithArgs", 0);
    }

    static void SetClass(Manager::ClassInfo& info, int32_t assembly, int32_t nameSpace, const char* name,
        int32_t methodCount, int32_t firstMethod, bool isMirux)
    {
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = nameSpace;
        info.m_ClassName = name;
        info.m_NumOfMethods = methodCount;
        info.m_MethodIndex = firstMethod;
        info.m_IsMiruxClass = isMirux;
    }

    static void SetMethod(Manager::ClassMethodInfo& info, int32_t classIndex, const char* name, int32_t order)
    {
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        info.m_OrderNumber = order;
    }

    // "Boot.First", "Boot.Second" in "Game.Boot"; "EngineHooks.Setup" in the
    // global namespace of "MiruxEngine.dll"; "Boot.WithArgs" takes a parameter.
    void AddScriptMethods()
    {
        m_Scripting.AddMethod("MiruxEngine.dll", "Game.Boot", "Boot", "First");
        m_Scripting.AddMethod("MiruxEngine.dll", "Game.Boot", "Boot", "Second");
        m_Scripting.AddMethod("MiruxEngine.dll", "", "EngineHooks", "Setup");
        m_Scripting.AddMethod("MiruxEngine.dll", "Game.Boot", "Boot", "WithArgs", 1);
    }

    // Created in SetUp and destroyed in TearDown.
    Manager* m_Manager = nullptr;
    std::vector<Manager*> m_Extra;
    FakeRuntimeInitializeScripting m_Scripting;
};

typedef std::vector<std::string> RuntimeInitializeCalls;

// Appends the four bytes of the value in host byte order, the same order the writer uses on this
// machine.
void RuntimeInitializeAppendInt32(std::vector<uint8_t>& bytes, int32_t value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// Builds a length prefix, then the characters, then zero bytes up to the next multiple of 4 in the
// buffer. For example "MiruxEngine.dll" takes 4 + 15 = 19 bytes, padded to 20, and "" takes only
// its 4-byte length.
void RuntimeInitializeAppendString(std::vector<uint8_t>& bytes, const char* text)
{
    const size_t length = std::strlen(text);
    RuntimeInitializeAppendInt32(bytes, int32_t(length));
    bytes.insert(bytes.end(), text, text + length);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}
}

// ---------------------------------------------------------------------------
// Calling the listed methods

TEST_F(RuntimeInitializeOnLoadManagerTest, EachPassRunsTheEngineListThenTheGameList)
{
    // Lists hold method-table indexes. Before: engine list {2} gives Setup, then game list {1, 0}
    // gives Second, First. After: {0} gives First even though its order number is 10 and Setup's
    // is 0, so each list runs in stored order without sorting.
    FillTables(*m_Manager);
    AddScriptMethods();
    m_Manager->m_BeforeMiruxMethodExecutionOrders = { 2 };
    m_Manager->m_BeforeMethodExecutionOrders = { 1, 0 };
    m_Manager->m_AfterMiruxMethodExecutionOrders = { 0 };
    m_Manager->m_AfterMethodExecutionOrders = { 2, 2 };

    m_Manager->ExecuteMethods(Manager::kBeforeSceneLoad);
    EXPECT_EQ(RuntimeInitializeCalls({ "EngineHooks.Setup", "Boot.Second", "Boot.First" }), m_Scripting.invoked);

    m_Scripting.invoked.clear();
    m_Manager->ExecuteMethods(Manager::kAfterSceneLoad);
    // A method listed twice is called twice.
    EXPECT_EQ(RuntimeInitializeCalls({ "Boot.First", "EngineHooks.Setup", "EngineHooks.Setup" }), m_Scripting.invoked);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, WhatCannotBeFoundIsSkippedSilentlyAndTheListGoesOn)
{
    // Trace of the list below. 3 is Gone, whose class is missing; 0 runs First; 4 is WithArgs,
    // which fails the zero-argument lookup; -1, 9 and 2147483647 fall outside the 9 methods; 5 and
    // 6 name classes 7 and -1; 7 and 8 name classes whose assembly index 2 or namespace index -5
    // is out of range; 1 runs Second.
    FillTables(*m_Manager);
    AddScriptMethods();
    // 3: its class is in no loaded assembly; 4: takes a parameter; then
    // records and indexes out of every table, negative and past the end.
    m_Manager->m_ClassMethodInfos.resize(9);
    SetMethod(m_Manager->m_ClassMethodInfos[5], 7, "First", 0);
    SetMethod(m_Manager->m_ClassMethodInfos[6], -1, "First", 0);
    SetMethod(m_Manager->m_ClassMethodInfos[7], 3, "First", 0);
    SetMethod(m_Manager->m_ClassMethodInfos[8], 4, "First", 0);
    m_Manager->m_ClassInfos.resize(5);
    SetClass(m_Manager->m_ClassInfos[3], 2, 1, "Boot", 1, 0, false);
    SetClass(m_Manager->m_ClassInfos[4], 0, -5, "Boot", 1, 0, false);
    m_Manager->m_BeforeMethodExecutionOrders = { 3, 0, 4, -1, 9, 2147483647, 5, 6, 7, 8, 1 };

    LogCapture log;
    m_Manager->ExecuteMethods(Manager::kBeforeSceneLoad);
    EXPECT_EQ(RuntimeInitializeCalls({ "Boot.First", "Boot.Second" }), m_Scripting.invoked);
    // Every skip must also be silent: nothing may be logged.
    EXPECT_TRUE(log.Entries().empty());
    // Methods are looked up only with no parameters, as they are called.
    for (int count : m_Scripting.requestedArgumentCounts)
        EXPECT_EQ(0, count);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, NothingIsCalledWithEmptyListsOrWithoutAScriptRuntime)
{
    // A fresh manager's lists are empty, so both passes call nothing.
    FillTables(*m_Manager);
    AddScriptMethods();
    m_Manager->ExecuteMethods(Manager::kBeforeSceneLoad);
    m_Manager->ExecuteMethods(Manager::kAfterSceneLoad);
    EXPECT_TRUE(m_Scripting.invoked.empty());

    m_Manager->m_BeforeMethodExecutionOrders = { 0 };
    // With no scripting interface, a listed method is skipped and not kept for later. Reinstalling
    // the fake afterwards still records nothing.
    SetIRuntimeInitializeOnLoadScripting(nullptr);
    m_Manager->ExecuteMethods(Manager::kBeforeSceneLoad);
    SetIRuntimeInitializeOnLoadScripting(&m_Scripting);
    EXPECT_TRUE(m_Scripting.invoked.empty());
}

// The first scene: the before pass from the scene callback (load mode 2
// only), the after pass from the scene loader; later loads call nothing.
TEST_F(RuntimeInitializeOnLoadManagerTest, OnlyTheFirstSceneLoadRunsTheBeforePass)
{
    FillTables(*m_Manager);
    AddScriptMethods();
    m_Manager->m_BeforeMiruxMethodExecutionOrders = { 2 };
    m_Manager->m_BeforeMethodExecutionOrders = { 0 };
    m_Manager->m_AfterMethodExecutionOrders = { 1 };
    // The slot's previous occupant is saved and put back at the end, so other tests see the
    // context unchanged.
    Object* previous = GetManagerFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
    SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Manager);

    CallbackArray<void(int32_t, AwakeFromLoadQueue&, int32_t)>& callbacks = GlobalCallbacks::Get().sceneLoadedBeforeAwake;
    const uint32_t countBefore = callbacks.GetCount();
    // InitializeClass must add exactly one scene-loaded callback, and CleanupClass must remove it
    // again.
    Manager::InitializeClass();
    EXPECT_EQ(countBefore + 1, callbacks.GetCount());

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Load mode kFirstSceneLoadMode runs the before pass (Setup, then First). The static after
    // pass then adds Second.
    callbacks.Invoke(1, queue, Manager::kFirstSceneLoadMode);
    Manager::ExecuteInitializeOnLoad(Manager::kAfterSceneLoad);
    EXPECT_EQ(RuntimeInitializeCalls({ "EngineHooks.Setup", "Boot.First", "Boot.Second" }), m_Scripting.invoked);

    m_Scripting.invoked.clear();
    // Load modes 0 and 1 trigger no pass.
    callbacks.Invoke(2, queue, 0);
    callbacks.Invoke(3, queue, 1);
    EXPECT_TRUE(m_Scripting.invoked.empty());

    Manager::CleanupClass();
    EXPECT_EQ(countBefore, callbacks.GetCount());
    // Once the callback is removed, even a first-scene load mode calls nothing.
    callbacks.Invoke(4, queue, Manager::kFirstSceneLoadMode);
    EXPECT_TRUE(m_Scripting.invoked.empty());

    // Without a manager in its slot the passes do nothing.
    SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
    Manager::ExecuteInitializeOnLoad(Manager::kAfterSceneLoad);
    EXPECT_TRUE(m_Scripting.invoked.empty());
    SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, previous);
}

// ---------------------------------------------------------------------------
// Serialized form

TEST_F(RuntimeInitializeOnLoadManagerTest, StreamLayoutFieldByField)
{
    // Trimmed to one assembly, one class and one method, while both namespaces are kept, so the
    // expected bytes stay short.
    FillTables(*m_Manager);
    m_Manager->m_ClassInfos.resize(1);
    m_Manager->m_ClassMethodInfos.resize(1);
    m_Manager->m_AssemblyNames.resize(1);
    m_Manager->m_BeforeMiruxMethodExecutionOrders = { 0 };
    m_Manager->m_AfterMethodExecutionOrders = { 0, 5 };

    std::vector<uint8_t> expected;
    // Order: assembly names, namespace names, class count, then one class (assembly 0, namespace
    // 1, "Boot", 2 methods, first index 0, flag), then methods, then the four lists with counts 1,
    // 0, 0 and 2.
    RuntimeInitializeAppendInt32(expected, 1);
    RuntimeInitializeAppendString(expected, "MiruxEngine.dll");
    RuntimeInitializeAppendInt32(expected, 2);
    RuntimeInitializeAppendString(expected, "");
    RuntimeInitializeAppendString(expected, "Game.Boot");
    RuntimeInitializeAppendInt32(expected, 1);
    RuntimeInitializeAppendInt32(expected, 0);
    RuntimeInitializeAppendInt32(expected, 1);
    RuntimeInitializeAppendString(expected, "Boot");
    RuntimeInitializeAppendInt32(expected, 2);
    RuntimeInitializeAppendInt32(expected, 0);
    expected.insert(expected.end(), { 0, 0, 0, 0 });   // m_IsMiruxClass, padded
    RuntimeInitializeAppendInt32(expected, 1);
    RuntimeInitializeAppendInt32(expected, 0);
    RuntimeInitializeAppendString(expected, "First");
    RuntimeInitializeAppendInt32(expected, 10);
    RuntimeInitializeAppendInt32(expected, 1);
    RuntimeInitializeAppendInt32(expected, 0);
    RuntimeInitializeAppendInt32(expected, 0);
    RuntimeInitializeAppendInt32(expected, 0);
    RuntimeInitializeAppendInt32(expected, 2);
    RuntimeInitializeAppendInt32(expected, 0);
    RuntimeInitializeAppendInt32(expected, 5);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*m_Manager, bytes, 0);
    ASSERT_EQ(expected.size(), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), bytes.data(), expected.size()));

    // A true flag is the one byte 1 before its padding.
    m_Manager->m_ClassInfos[0].m_IsMiruxClass = true;
    WriteObjectToMemory(*m_Manager, bytes, 0);
    // The flag sits at 76 = 24 for assemblies + 24 for namespaces + 4 for the class count + 4 + 4
    // for the two indexes + 8 for "Boot" + 4 + 4 for the method count and index.
    EXPECT_EQ(1u, bytes[76]);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, StreamAndCheckedReadsGiveBackTheTables)
{
    // Class 1's flag is set to true and every list is non-empty, so both bool values and every
    // field reach the reader.
    FillTables(*m_Manager);
    m_Manager->m_ClassInfos[1].m_IsMiruxClass = true;
    m_Manager->m_BeforeMiruxMethodExecutionOrders = { 2 };
    m_Manager->m_AfterMiruxMethodExecutionOrders = { 4, 3 };
    m_Manager->m_BeforeMethodExecutionOrders = { 0, 1, 0 };
    m_Manager->m_AfterMethodExecutionOrders = { 1 };
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*m_Manager, bytes, 0);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Manager, tree, 0);

    // Pass 0 reads the bytes with the plain stream reader. Pass 1 reads them field by field
    // against a type tree generated from the same manager.
    for (int checked = 0; checked < 2; ++checked)
    {
        SCOPED_TRACE(checked ? "checked read" : "stream read");
        Manager& copy = *MakeManager();
        // The pre-filled list proves that reading replaces a list rather than appending to it.
        copy.m_AfterMethodExecutionOrders = { 9, 9, 9 };
        if (checked)
        {
            MemoryCacheReader memory(bytes);
            SafeTypeTreeReader reader;
            // The checked reader is given the whole byte range and the generated tree's root.
            reader.BeginReadObject(0, copy.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
            copy.VirtualTransfer(reader);
            reader.EndReadObject();
        }
        else
        {
            ReadObjectFromMemory(copy, bytes, 0);
        }

        // Every table and list of the copy must equal the source, element by element.
        ASSERT_EQ(2u, copy.m_AssemblyNames.size());
        EXPECT_STREQ("Game.dll", copy.m_AssemblyNames[1].c_str());
        ASSERT_EQ(2u, copy.m_NamespaceNames.size());
        EXPECT_STREQ("", copy.m_NamespaceNames[0].c_str());
        EXPECT_STREQ("Game.Boot", copy.m_NamespaceNames[1].c_str());
        ASSERT_EQ(3u, copy.m_ClassInfos.size());
        for (size_t i = 0; i < 3; ++i)
        {
            const Manager::ClassInfo& a = m_Manager->m_ClassInfos[i];
            const Manager::ClassInfo& b = copy.m_ClassInfos[i];
            EXPECT_EQ(std::make_tuple(a.m_AssemblyNameIndex, a.m_NamespaceIndex, std::string(a.m_ClassName.c_str()), a.m_NumOfMethods, a.m_MethodIndex, a.m_IsMiruxClass),
                std::make_tuple(b.m_AssemblyNameIndex, b.m_NamespaceIndex, std::string(b.m_ClassName.c_str()), b.m_NumOfMethods, b.m_MethodIndex, b.m_IsMiruxClass));
        }
        ASSERT_EQ(5u, copy.m_ClassMethodInfos.size());
        for (size_t i = 0; i < 5; ++i)
        {
            const Manager::ClassMethodInfo& a = m_Manager->m_ClassMethodInfos[i];
            const Manager::ClassMethodInfo& b = copy.m_ClassMethodInfos[i];
            EXPECT_EQ(std::make_tuple(a.m_ClassIndex, std::string(a.m_MethodName.c_str()), a.m_OrderNumber),
                std::make_tuple(b.m_ClassIndex, std::string(b.m_MethodName.c_str()), b.m_OrderNumber));
        }
        EXPECT_EQ(m_Manager->m_BeforeMiruxMethodExecutionOrders, copy.m_BeforeMiruxMethodExecutionOrders);
        EXPECT_EQ(m_Manager->m_AfterMiruxMethodExecutionOrders, copy.m_AfterMiruxMethodExecutionOrders);
        EXPECT_EQ(m_Manager->m_BeforeMethodExecutionOrders, copy.m_BeforeMethodExecutionOrders);
        EXPECT_EQ(m_Manager->m_AfterMethodExecutionOrders, copy.m_AfterMethodExecutionOrders);
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TypeTreeNamesTypesAndAlignment)
{
    // The root node is named "Base", carries the class name as its type, and has version 1.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Manager, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("RuntimeInitializeOnLoadManager", root.Type());
    EXPECT_EQ(1, root.GetNode()->m_Version);

    std::vector<std::string> names;
    // Each top-level field must be a vector, and its first child (the array) must carry the
    // alignment flag.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name());
        EXPECT_STREQ("vector", child.Type()) << child.Name();
        // Every list is aligned after its elements.
        EXPECT_NE(0u, child.FirstChild().GetNode()->m_MetaFlag & kAlignBytesFlag) << child.Name();
    }
    EXPECT_EQ(std::vector<std::string>({ "m_AssemblyNames", "m_NamespaceNames", "m_ClassInfos", "m_ClassMethodInfos",
        "m_BeforeMiruxMethodExecutionOrders", "m_AfterMiruxMethodExecutionOrders", "m_BeforeMethodExecutionOrders",
        "m_AfterMethodExecutionOrders" }), names);

    struct Case
    {
        const char* path;
        const char* type;
        bool aligned;
    };
    // Inside the records only the bool asks for alignment. Strings and ints carry no flag of their
    // own, because a string aligns inside its own array node, as checked below.
    const Case cases[] = {
        { "m_AssemblyNames.Array.data", "string", false },
        { "m_AssemblyNames.Array.data.Array.data", "char", false },
        { "m_ClassInfos.Array.data", "ClassInfo", false },
        { "m_ClassInfos.Array.data.m_AssemblyNameIndex", "int", false },
        { "m_ClassInfos.Array.data.m_NamespaceIndex", "int", false },
        { "m_ClassInfos.Array.data.m_ClassName", "string", false },
        { "m_ClassInfos.Array.data.m_NumOfMethods", "int", false },
        { "m_ClassInfos.Array.data.m_MethodIndex", "int", false },
        { "m_ClassInfos.Array.data.m_IsMiruxClass", "bool", true },
        { "m_ClassMethodInfos.Array.data", "ClassMethodInfo", false },
        { "m_ClassMethodInfos.Array.data.m_ClassIndex", "int", false },
        { "m_ClassMethodInfos.Array.data.m_MethodName", "string", false },
        { "m_ClassMethodInfos.Array.data.m_OrderNumber", "int", false },
        { "m_AfterMethodExecutionOrders.Array.data", "int", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeIterator node = root.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.aligned, (node.GetNode()->m_MetaFlag & kAlignBytesFlag) != 0);
    }
    // The class name's characters are aligned after, inside their string.
    EXPECT_NE(0u, root.FindChildByPath("m_ClassInfos.Array.data.m_ClassName.Array").GetNode()->m_MetaFlag & kAlignBytesFlag);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, ACountTheDataCannotHoldIsCorruptDataNotAnAllocation)
{
    FillTables(*m_Manager);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*m_Manager, bytes, 0);
    // The class count, after the name lists of 4 + 20 + 12 and 4 + 4 + 16 bytes.
    ASSERT_EQ(3, StreamValueAt<int32_t>(bytes, 60));
    const int32_t huge = 0x7FFFFFFF;
    // A count of 0x7FFFFFFF is far more classes than the remaining bytes could hold.
    std::memcpy(bytes.data() + 60, &huge, 4);

    Manager& copy = *MakeManager();
    LogCapture log;
    // The read must log an error and leave the class table empty instead of sizing it from the
    // count. The name lists read before the bad count are kept.
    ReadObjectFromMemory(copy, bytes, 0);
    EXPECT_FALSE(log.Entries().empty());
    EXPECT_TRUE(copy.m_ClassInfos.empty());
    EXPECT_EQ(2u, copy.m_AssemblyNames.size());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, RemappingVisitsNoReference)
{
    // Counts every object reference the remapper would rewrite.
    class CountingFunctor : public GenerateIDFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            ++calls;
            return instanceID;
        }
        int calls = 0;
    };
    FillTables(*m_Manager);
    m_Manager->m_BeforeMethodExecutionOrders = { 0, 1 };
    CountingFunctor functor;
    PPtrRemapper remapper(0, true);
    remapper.SetFunctor(&functor);
    m_Manager->VirtualTransfer(remapper);
    // Zero calls shows that the transfer reports no references, and the check below shows the
    // lists pass through the remapper unchanged.
    EXPECT_EQ(0, functor.calls);
    EXPECT_EQ(Manager::MethodOrderList({ 0, 1 }), m_Manager->m_BeforeMethodExecutionOrders);
}
