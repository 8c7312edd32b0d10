// The core module's class table as the engine builds it from the built
// assembly, and the layout of the script objects it creates.
#include <gtest/gtest.h>

#include <utility>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const char* const kCoreModule = "MiruxEngine.CoreModule.dll";
// The metadata flag of a static field.
const uint32_t kStaticFieldFlag = 0x0010;

TEST(CoreModuleScriptingClasses, TheBindingFrameEntriesAreFoundAndEnumInfoHasNoFactory)
{
    LogCapture log;
    BuildCoreModuleScriptingClasses();
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << entry.message;
    const CoreModuleScriptingClasses& core = GetCoreModuleScriptingClasses();

    const void* const required[] = { core.object, core.component, core.monoBehaviour, core.scriptableObject, core.coroutine, core.setupCoroutine,
        core.waitForSeconds, core.waitForEndOfFrame, core.waitForFixedUpdate, core.contextMenu, core.serializeField, core.formerlySerializedAsAttribute,
        core.attributeHelperEngine_CheckIsEditorScript, core.attributeHelperEngine_GetDefaultExecutionOrderFor,
        core.attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, core.attributeHelperEngine_GetRequiredComponents,
        core.native_CSSNodeMeasureInvoke, core.rectTransform_SendReapplyDrivenProperties, core.setupCoroutine_InvokeMember, core.setupCoroutine_InvokeMoveNext };
    for (size_t i = 0; i < sizeof(required) / sizeof(required[0]); ++i)
        EXPECT_NE(nullptr, required[i]) << "required entry " << i;
    // Optional entries the assembly lacks stay empty without a log line;
    // the ones it has are found.
    const std::pair<const char*, const void*> optional[] = { { "Behaviour", core.behaviour }, { "LayerMask", core.layerMask },
        { "TrackedReference", core.trackedReference }, { "YieldInstruction", core.yieldInstruction }, { "DefaultExecutionOrder", core.defaultExecutionOrder },
        { "HideInInspector", core.hideInInspector }, { "ImageEffectOpaque", core.imageEffectOpaque }, { "ImageEffectTransformsToLDR", core.imageEffectTransformsToLDR } };
    for (const auto& entry : optional)
        EXPECT_EQ(ScriptingFindClass(kCoreModule, "MiruxEngine", entry.first) != nullptr, entry.second != nullptr) << entry.first;

    // The class exists with its constructor alone, so the factory entry stays empty.
    ScriptingClass* enumInfo = ScriptingFindClass(kCoreModule, "MiruxEngine", "EnumInfo");
    ASSERT_NE(nullptr, enumInfo);
    EXPECT_EQ(nullptr, core.enumInfo_CreateEnumInfoFromNativeEnum);
    dynamic_array<ScriptingMethod*> methods(kMemTempAlloc);
    ScriptingClassGetMethods(enumInfo, methods);
    ASSERT_EQ(1u, methods.size());
    EXPECT_STREQ(".ctor", ScriptingMethodGetName(methods[0]));
    EXPECT_EQ(0, ScriptingMethodGetArgumentCount(methods[0]));
}

// The engine reads and writes the native pointer right after the object
// header; a field added to any engine class would sit where script
// components keep their own.
TEST(CoreModuleScriptingClasses, EngineObjectsHoldOnlyTheNativePointer)
{
    ScriptingClass* object = ScriptingFindClass(kCoreModule, "MiruxEngine", "Object");
    ASSERT_NE(nullptr, object);
    dynamic_array<ScriptingField*> fields(kMemTempAlloc);
    ScriptingClassGetFields(object, fields);
    int instanceFields = 0;
    for (ScriptingField* field : fields)
    {
        if ((ScriptingFieldGetFlags(field) & kStaticFieldFlag) == 0)
            ++instanceFields;
    }
    EXPECT_EQ(1, instanceFields);
    const int32_t onePointer = ScriptingClassGetInstanceSize(object);
    EXPECT_EQ(int32_t(kScriptingObjectHeaderSize + sizeof(void*)), onePointer);
    for (const char* name : { "Component", "Behaviour", "MonoBehaviour", "GameObject", "Transform", "RectTransform", "ScriptableObject" })
    {
        ScriptingClass* klass = ScriptingFindClass(kCoreModule, "MiruxEngine", name);
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_EQ(onePointer, ScriptingClassGetInstanceSize(klass)) << name;
    }
}
}
