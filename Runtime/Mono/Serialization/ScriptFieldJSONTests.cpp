/*
 * Tests the JSON kinds of script field serialization by running kind 8 (write) and kind 9 (read)
 * directly on instances of test script classes such as JsonShape, JsonContainers, JsonWrappers and
 * JsonValues. Each test then checks the text that was written or the state that script methods
 * report. The fixture registers both tables before every test, so each test transfers with freshly
 * built tables; the last test instead goes through the module registrar and the loaded-assemblies
 * callback. The helpers wrap script calls so that a thrown exception becomes a marker string,
 * false, or a failed assertion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldJSON.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/JSONWrite.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// No script API starts a JSON transfer: the tests run kinds 8 and 9 directly.
class ScriptFieldJSON : public ::testing::Test
{
protected:
    // Gets the scripting host before the tables are built; each Register call replaces the table
    // that an earlier test registered.
    void SetUp() override
    {
        ScriptingHost::Manager();
        RegisterJSONReadCommandTable();
        RegisterJSONWriteCommandTable();
    }

    static ScriptingObject* New(const char* className)
    {
        return NewConstructedScriptingObject(ScriptingHost::ChecksClass(className));
    }

    // Runs kind 8 over a fresh writer whose root node is the object's, then prints it: printFlags
    // 1 gives the indented form checked in the first test, and 0 gives the compact one.
    static std::string Write(ScriptingObject* object, uint32_t options = 0, uint32_t printFlags = 0)
    {
        JSONWrite writer(options);
        TransferScriptingObjectWithKey(kSerializationKindJSONWrite, &writer, object, ScriptingObjectGetClass(object), nullptr);
        core::string text;
        writer.OutputToString(text, printFlags);
        return text.c_str();
    }

    // Parses the text and runs kind 9 on the object; when the text does not parse, the object is
    // left as it was, as the first test checks with a missing closing brace.
    static void Read(ScriptingObject* object, const std::string& text, uint32_t options = 0)
    {
        JSONRead reader(text.c_str(), options);
        TransferScriptingObjectWithKey(kSerializationKindJSONRead, &reader, object, ScriptingObjectGetClass(object), nullptr);
    }

    // An exception or a null result yields "<call failed>", which matches no expected string, so
    // the comparison fails instead of the test crashing.
    static std::string Call(ScriptingObject* object, const char* method)
    {
        ScriptingInvocation invocation(object, method);
        ScriptingObject* exception = nullptr;
        ScriptingString* text = invocation.InvokeReturnString(&exception);
        if (exception != nullptr || text == nullptr)
            return "<call failed>";
        return ScriptingStringToCoreString(text).c_str();
    }

    // True only when the method ran without throwing and answered true; withArgument adds one int
    // argument, as in NameIs(12).
    static bool Ask(ScriptingObject* object, const char* method, int argument = 0, bool withArgument = false)
    {
        ScriptingInvocation invocation(object, method);
        if (withArgument)
            invocation.Arguments().AddInt(argument);
        ScriptingObject* exception = nullptr;
        const bool answer = invocation.InvokeReturnBool(&exception);
        return exception == nullptr && answer;
    }

    // ASSERT_EQ inside a void helper returns only from this helper, so the calling test carries on
    // after a thrown script exception, with the failure recorded.
    static void Invoke(ScriptingObject* object, const char* method)
    {
        ScriptingInvocation invocation(object, method);
        ScriptingObject* exception = nullptr;
        invocation.Invoke(&exception);
        ASSERT_EQ(nullptr, exception) << method;
    }

    // Reads a reference field's pointer straight from the object's memory at the field's offset;
    // memcpy copies the bytes without a typed load. The name must be a field of the object's
    // class.
    static ScriptingObject* Field(ScriptingObject* object, const char* name)
    {
        ScriptingField* field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name);
        ScriptingObject* value = nullptr;
        memcpy(&value, reinterpret_cast<uint8_t*>(object) + ScriptingFieldGetOffset(field), sizeof(value));
        return value;
    }
};
}

// With default values, the null string is written as "" and the null nested class as an object
// holding d's default 0.0. Reading members out of order, with an unknown member and a UTF-8
// string, shows that members are matched by name, extra members are ignored, and the next write
// keeps field order a, b, c.
TEST_F(ScriptFieldJSON, AScriptObjectIsOneMemberPerFieldInOrder)
{
    ScriptingObject* shape = New("JsonShape");
    EXPECT_EQ("{\"a\":0,\"b\":\"\",\"c\":{\"d\":0.0}}", Write(shape));
    // The null nested class got an object on the way; the string stays null.
    EXPECT_EQ("a=0 b=null c=0", Call(shape, "Describe"));

    Read(shape, "{\"c\":{\"d\":2.5},\"b\":\"h\xc3\xa9\",\"a\":7,\"unknown\":[1]}");
    EXPECT_EQ("a=7 b=h\xc3\xa9 c=2.5", Call(shape, "Describe"));
    EXPECT_EQ("{\n    \"a\": 7,\n    \"b\": \"h\xc3\xa9\",\n    \"c\": {\n        \"d\": 2.5\n    }\n}", Write(shape, 0, 1));

    // Without the member the nested class is still made, with its defaults.
    ScriptingObject* fresh = New("JsonShape");
    Read(fresh, "{\"a\":1}");
    EXPECT_EQ("a=1 b=null c=0", Call(fresh, "Describe"));
    // An unparsable text reads nothing.
    Read(fresh, "{\"a\":2");
    EXPECT_EQ("a=1 b=null c=0", Call(fresh, "Describe"));
}

// Fill gives every container known contents. Each case then reads only the values member: Describe
// reports "kept" when the script array was reused and "new" when it was replaced.
TEST_F(ScriptFieldJSON, ArraysAreReusedWhenTheCountIsKept)
{
    ScriptingObject* target = New("JsonContainers");
    Invoke(target, "Fill");
    EXPECT_EQ("{\"values\":[1,2,3],\"list\":[4,5],\"words\":[\"a\",\"\"],\"flags\":[true,false],\"points\":[{\"x\":1,\"y\":2}],"
              "\"nodes\":[{\"label\":\"n\"},{\"label\":\"\"}],\"point\":{\"x\":7,\"y\":8},\"cells\":{\"cells\":[9,8,7]}}",
        Write(target));

    // Same length keeps the array; a different length, null or an object gives a new one, and only
    // the object form logs the node-type error.
    const struct
    {
        const char* values;
        const char* expected;
    } cases[] = {
        { "[4,5,6]", "values=4,5,6 kept" },
        { "[4,5]", "values=4,5 new" },
        { "null", "values= new" },
        { "{}", "values= new" },
    };
    // Fill runs before each case so that kept or new is always measured against the same
    // three-element array, and LogCapture only sees that case's messages.
    for (const auto& c : cases)
    {
        Invoke(target, "Fill");
        LogCapture log;
        Read(target, std::string("{\"values\":") + c.values + "}");
        const std::string description = Call(target, "Describe");
        EXPECT_EQ(0u, description.find(c.expected)) << c.values << ": " << description;
        EXPECT_EQ(std::string(c.values) == "{}", log.HasMessageContaining("Unexpected node type.")) << c.values;
    }

    // One read with wrong kinds in several members. A number for values empties it, a number for
    // points keeps its one element, and flags 0 and 3 read as False and True. The point object
    // that lacks x keeps x=7, and the three-element cells buffer takes only the first three of
    // five stored values.
    Invoke(target, "Fill");
    LogCapture log;
    Read(target, "{\"values\":5,\"list\":[1,2,3],\"words\":[\"x\",null],\"flags\":[0,3],\"points\":7,\"nodes\":[null,{\"label\":\"m\"},{}],"
                 "\"point\":{\"y\":1},\"cells\":{\"cells\":[1,2,3,4,5]}}");
    // An array member of another kind ends empty, but an array of nested values stays.
    EXPECT_EQ("values= new list=1,2,3 words=x| flags=False,True points=1:1/2 nodes=3: point=7,1 cells=1,2,3", Call(target, "Describe"));
    EXPECT_TRUE(log.HasMessageContaining("Unexpected node type."));

    // A shorter buffer member fills only its elements.
    Read(target, "{\"cells\":{\"cells\":[6]}}");
    // Element 0 becomes 6, while elements 1 and 2 keep the 2 and 3 from the previous read.
    EXPECT_NE(std::string::npos, Call(target, "Describe").find("cells=6,2,3"));
}

// The fields hold engine values (AnimationCurve, Gradient, RectOffset) behind script objects.
// Reading only some members starts from a new value's defaults: the curve takes m_PreInfinity 1
// but keeps post-infinity 2 and rotation order 4. The gradient read with m_NumColorKeys 200 ends
// with 8 color keys.
TEST_F(ScriptFieldJSON, WrapperObjectsTakeTheDefaultsOfWhatTheMemberLacks)
{
    ScriptingObject* target = New("JsonWrappers");
    const std::string written = Write(target);
    // Null fields write the values of new objects and stay null.
    EXPECT_NE(std::string::npos, written.find("\"curve\":{\"serializedVersion\":\"2\",\"m_Curve\":[],\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}"));
    EXPECT_NE(std::string::npos, written.find("\"offset\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}"));
    EXPECT_NE(std::string::npos, written.find("\"curves\":[]"));
    EXPECT_EQ("curve=null gradient=null offset=null curves=null", Call(target, "Describe"));

    Read(target, "{\"curve\":{\"m_PreInfinity\":1},\"gradient\":{\"m_NumColorKeys\":200},\"offset\":{\"m_Top\":3},"
                 "\"curves\":[{\"m_Curve\":[{\"time\":0,\"value\":1},{\"time\":1,\"value\":2}]}]}");
    EXPECT_EQ("curve=0 gradient=set offset=0,0,3,0 curves=1:2", Call(target, "Describe"));
    const AnimationCurve* curve = ScriptEngineValueOf<AnimationCurve>(Field(target, "curve"));
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_EQ(WrapModeFromInternal(1), curve->GetPreInfinity());
    EXPECT_EQ(WrapModeFromInternal(2), curve->GetPostInfinity());
    EXPECT_EQ(4, curve->GetRotationOrder());
    const Gradient* gradient = ScriptEngineValueOf<Gradient>(Field(target, "gradient"));
    ASSERT_NE(nullptr, gradient);
    EXPECT_EQ(8, gradient->GetColorKeyCount());
}

// A reference member's m_FileID is taken as an instance identifier. The object is stored only when
// it is of the field's class, so the GameObject's id leaves the Transform field null but is kept
// by the GameObject field. Array elements of the wrong class become null and are written back as
// {m_FileID:0,m_PathID:0}.
TEST_F(ScriptFieldJSON, ReferencesKeepOnlyObjectsOfTheFieldsClass)
{
    GameObject* gameObject = CreateGameObjectForScript("JSONReferenced");
    Transform* transform = gameObject->QueryComponent<Transform>();
    ASSERT_NE(nullptr, transform);
    const std::string objectID = std::to_string(gameObject->GetInstanceID());
    const std::string transformID = std::to_string(transform->GetInstanceID());
    // Both option values must give identical results.
    for (uint32_t options : { 0u, uint32_t(kJSONLoadingLookup) })
    {
        ScriptingObject* target = New("JsonReferences");
        Read(target, "{\"transform\":{\"m_FileID\":" + objectID + "},\"gameObject\":{\"m_FileID\":" + objectID
                + ",\"m_PathID\":0},\"transforms\":[{\"m_FileID\":" + objectID + "},{\"m_FileID\":" + transformID + "}]}",
            options);
        EXPECT_EQ("null set 2:null", Call(target, "Describe"));
        Read(target, "{\"transform\":{\"m_FileID\":" + transformID + "}}", options);
        EXPECT_EQ("set set 2:null", Call(target, "Describe"));
        EXPECT_EQ("{\"transform\":{\"m_FileID\":" + transformID + ",\"m_PathID\":0},\"gameObject\":{\"m_FileID\":" + objectID
                + ",\"m_PathID\":0},\"transforms\":[{\"m_FileID\":0,\"m_PathID\":0},{\"m_FileID\":" + transformID + ",\"m_PathID\":0}]}",
            Write(target));
    }
}

// A write runs the before-serialize hook (before=1) and a read runs the after-deserialize hook
// (after=1). With kJSONNoSerializationCallbacks the counters stay at 1 after the second write and
// after the second read.
TEST_F(ScriptFieldJSON, SerializationCallbacksRunUnlessOption0x80)
{
    ScriptingObject* target = New("JsonCallbacks");
    EXPECT_EQ("{\"value\":10}", Write(target));
    EXPECT_EQ("value=10 before=1 after=0", Call(target, "Describe"));
    EXPECT_EQ("{\"value\":10}", Write(target, kJSONNoSerializationCallbacks));
    EXPECT_EQ("value=10 before=1 after=0", Call(target, "Describe"));
    Read(target, "{\"value\":3}");
    EXPECT_EQ("value=3 before=1 after=1", Call(target, "Describe"));
    Read(target, "{\"value\":4}", kJSONNoSerializationCallbacks);
    EXPECT_EQ("value=4 before=1 after=1", Call(target, "Describe"));
}

// Writes every supported value type, reads the text into a zeroed copy and requires an identical
// second write, so each type's write and read forms agree. The float field is printed at double
// precision as 0.10000000149011612. The 64-bit value's exact read is checked by BigIsTwoToThe63
// rather than through the text.
TEST_F(ScriptFieldJSON, EveryValueTypeRoundTrips)
{
    ScriptingObject* source = New("JsonValues");
    const std::string text = Write(source);
    EXPECT_EQ("{\"flag\":true,\"small\":1,\"tiny\":-2,\"shortValue\":-3,\"word\":4,\"letter\":65,\"unsignedValue\":4000000000,"
              "\"longValue\":-5,\"big\":9223372036854775808,\"real\":0.5,\"single\":0.10000000149011612,"
              "\"v2\":{\"x\":1.0,\"y\":2.0},\"v3\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"v4\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0},"
              "\"v2i\":{\"x\":5,\"y\":6},\"v3i\":{\"x\":7,\"y\":8,\"z\":9},\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0},"
              "\"color\":{\"r\":1.0,\"g\":0.5,\"b\":0.0,\"a\":1.0},\"color32\":{\"r\":1,\"g\":2,\"b\":3,\"a\":4},"
              "\"rect\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0},"
              "\"rectInt\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},"
              "\"bounds\":{\"m_Center\":{\"x\":1.0,\"y\":1.0,\"z\":1.0},\"m_Extent\":{\"x\":1.0,\"y\":1.0,\"z\":1.0}},"
              "\"boundsInt\":{\"m_Position\":{\"x\":1,\"y\":2,\"z\":3},\"m_Size\":{\"x\":4,\"y\":5,\"z\":6}},"
              "\"matrix\":{\"e00\":1.0,\"e01\":0.0,\"e02\":0.0,\"e03\":0.0,\"e10\":0.0,\"e11\":1.0,\"e12\":0.0,\"e13\":0.0,"
              "\"e20\":0.0,\"e21\":0.0,\"e22\":1.0,\"e23\":0.0,\"e30\":0.0,\"e31\":0.0,\"e32\":0.0,\"e33\":1.0},"
              "\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":0},\"propertyName\":{\"id\":12}}",
        text);

    ScriptingObject* copy = New("JsonValues");
    Invoke(copy, "Zero");
    Read(copy, text);
    EXPECT_EQ(text, Write(copy));
    EXPECT_TRUE(Ask(copy, "BigIsTwoToThe63"));
    EXPECT_TRUE(Ask(copy, "NameIs", 12, true));
    EXPECT_FALSE(Ask(copy, "NameIs", 13, true));

    // Boolean fields read any kind as 0 or 1; bytes are plain numbers.
    Read(copy, "{\"flag\":5,\"small\":true,\"mask\":{\"m_Bits\":32}}");
    const std::string after = Write(copy);
    EXPECT_EQ(0u, after.find("{\"flag\":true,\"small\":0,")) << after;
    EXPECT_NE(std::string::npos, after.find("\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":4294901792}"));
}

// The registrar adds exactly one create and one destroy callback. Running the create step and the
// loaded-assemblies callback must register both tables, and JsonShape's command set must then hold
// four commands in each JSON list. After the destroy step, a new set has no kind 9 list.
TEST_F(ScriptFieldJSON, TheModuleRegistersTablesWhenScriptsLoadAndBuildsBothLists)
{
    // The module's create step, as engine start runs it.
    ModuleCallbacks& modules = GetModuleCallbacks();
    const uint32_t before = modules.createCallbacks.GetCount();
    RegisterJSONSerializeCallbacks();
    ASSERT_EQ(before + 1, modules.createCallbacks.GetCount());
    ASSERT_EQ(before + 1, modules.destroyCallbacks.GetCount());

    // Clearing the tables the fixture registered proves that the non-null tables checked below
    // come from the module's steps.
    RegisterSerializationCommandTable(kSerializationKindJSONRead, nullptr);
    RegisterSerializationCommandTable(kSerializationKindJSONWrite, nullptr);
    modules.createCallbacks.Invoke();
    GlobalCallbacks::Get().didLoadScriptAssemblies.Invoke();
    ASSERT_NE(nullptr, GetSerializationCommandTable(kSerializationKindJSONRead));
    ASSERT_NE(nullptr, GetSerializationCommandTable(kSerializationKindJSONWrite));

    uint8_t depthReported = 0;
    SerializationCommandSet* set = BuildSerializationCommandSet(ScriptingHost::ChecksClass("JsonShape"), depthReported);
    const SerializationCommandList* read = set->Find(kSerializationKindJSONRead);
    const SerializationCommandList* write = set->Find(kSerializationKindJSONWrite);
    ASSERT_NE(nullptr, read);
    ASSERT_NE(nullptr, write);
    // a, b, and c with its one nested field.
    EXPECT_EQ(4u, read->commands.size());
    EXPECT_EQ(4u, write->commands.size());
    DestroySerializationCommandSet(set);

    modules.destroyCallbacks.Invoke();
    set = BuildSerializationCommandSet(ScriptingHost::ChecksClass("JsonShape"), depthReported);
    EXPECT_EQ(nullptr, set->Find(kSerializationKindJSONRead));
    DestroySerializationCommandSet(set);
}
