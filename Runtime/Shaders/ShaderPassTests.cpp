// Pass application: variant choice with device failures on the GL ES shell
// (the next best variant, the error shader's programs, the repair
// schedule), and what reaches the device on threaded and main-thread
// devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/BuiltinResourceManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
::testing::Environment* const s_ShaderPassTestClasses =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, NamedObject, Shader>);

// A GL ES source that works, with one vertex and one fragment section. Variants built from it are
// the ones that create successfully, unlike those built from kShaderTestBrokenProgram.
const char kPassTestProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out highp vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n"
    "#endif\n";

// Builds one serialized variant whose program code is the given text without its terminator. Its
// keyword mask is parsed from the space-free keyword string, and "" gives an empty mask.
SerializedSubProgram PassTestVariant(const char* keywords, const char* code)
{
    SerializedSubProgram sub;
    sub.m_GpuProgramType = 4;
    sub.m_ProgramCode.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
    KeywordStringToMask(keywords, sub.m_KeywordMask);
    return sub;
}

// The combined GL ES program sits in the vertex and fragment slots alike.
SerializedPass PassTestPass(std::vector<SerializedSubProgram> variants)
{
    SerializedPass pass;
    pass.m_State.m_Name = "P";
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    // Every variant goes into both slots in the same order, so variant index i names the same
    // keywords in slot 1 and slot 2.
    for (int slot = 1; slot <= 2; ++slot)
        for (const SerializedSubProgram& variant : variants)
            pass.m_Programs[slot].m_SubPrograms.push_back(variant);
    return pass;
}

// Wraps the pass in one subshader and runs both load steps, threaded first and then main-thread,
// so the shader has its runtime form and passes when this returns.
void PassTestFill(Shader& shader, const char* name, const SerializedPass& pass)
{
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed.m_Name = name;
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    shader.AwakeFromLoadThreaded();
    shader.AwakeFromLoad(kDefaultAwakeFromLoad);
}

class ShaderPassApplyTest : public ShaderBuiltinResourcesTest
{
protected:
    // The GL ES device is created and installed before the base SetUp runs, and it is removed only
    // after the base TearDown, so shader building and teardown both see a device.
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        ShaderBuiltinResourcesTest::SetUp();
    }
    void TearDown() override
    {
        ShaderBuiltinResourcesTest::TearDown();
        SetGfxDevice(nullptr);
    }

    Shader* Make(const char* name, const SerializedPass& pass)
    {
        Shader* shader = ShaderBuiltinResourcesTest::Make();
        PassTestFill(*shader, name, pass);
        return shader;
    }

    Shader* LoadErrorShader()
    {
        // Produces the shader under the builtin table's instance id for the error shader, so
        // GetErrorShader resolves to it. It gets one working variant per slot, which the fallback
        // tests compare against.
        const BuiltinResourceEntry* entry = GetBuiltinResourceManager().GetTable().FindEntry("Internal-ErrorShader.shader", TypeOf<Shader>());
        EXPECT_NE(nullptr, entry);
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), entry->instanceID, kMemBaseObject, kCreateLocked));
        PassTestFill(*shader, "Hidden/InternalErrorShader", PassTestPass({ PassTestVariant("", kPassTestProgram) }));
        EXPECT_EQ(shader, GetErrorShader());
        return shader;
    }

    // Returns pass 0 of subshader 0, the only pass PassTestFill creates.
    ShaderPass& FirstPass(Shader& shader) { return *shader.GetRuntimeShader()->GetSubShader(0).GetPass(0); }

    GfxDeviceGLESTestShell m_Shell { 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
    // A fresh context with no keywords enabled. Tests enable keywords on it directly.
    ShaderPassContext m_Context;
    ConsoleCapture m_Console;
    LogCapture m_Log;
};

TEST_F(ShaderPassApplyTest, AVariantFailingAtFirstUseGivesWayToTheNextBest)
{
    LoadErrorShader();
    // With FOG_LINEAR requested, the broken FOG_LINEAR variant scores 1 and the empty one scores
    // 0. The broken variant is chosen first, and the empty one is left to fall back to.
    Shader* shader = Make("Custom/Fogged", PassTestPass({ PassTestVariant("", kPassTestProgram), PassTestVariant("FOG_LINEAR", kShaderTestBrokenProgram) }));
    ASSERT_TRUE(shader->IsSupported());
    ShaderPass& pass = FirstPass(*shader);
    // Taken before ApplyPass. The broken variant is last in the list, so removing it leaves this
    // pointer at index 0 and still valid.
    SubProgram* own = pass.GetStage(1)->GetVariant(0);

    KeywordStringToMask("FOG_LINEAR", m_Context.keywords);
    SubProgram* variants[kShaderPassStageCount] = {};
    // The broken variant fails when first used. ApplyPass then scores again without it and draws
    // with the empty variant, returning a real channel mask rather than all ones.
    EXPECT_NE(0xFFFFFFFFu, pass.ApplyPass(0, nullptr, m_Context, shader, nullptr, variants));
    EXPECT_EQ(own, variants[1]);
    EXPECT_EQ(1, pass.GetStage(1)->GetVariantCount());   // the broken one is gone
    EXPECT_FALSE(pass.HasEmptyStage());
    // A working variant remained, so running the scheduled errors keeps the shader supported.
    Shader::ProcessScheduledErrors();
    EXPECT_TRUE(shader->IsSupported());
}

TEST_F(ShaderPassApplyTest, AStageLeftWithoutVariantsDrawsTheErrorShaderAndTheShaderIsRepairedLater)
{
    Shader* error = LoadErrorShader();
    // The first variant is made at build and dropped there; the other fails
    // only when a draw first chooses it.
    Shader* shader = Make("Custom/Broken", PassTestPass({ PassTestVariant("", kShaderTestBrokenProgram), PassTestVariant("FOG_LINEAR", kShaderTestBrokenProgram) }));
    ASSERT_TRUE(shader->IsSupported());
    ShaderPass& pass = FirstPass(*shader);
    ASSERT_EQ(1, pass.GetStage(1)->GetVariantCount());

    SubProgram* variants[kShaderPassStageCount] = {};
    // With no keywords the FOG_LINEAR variant still wins, since it is the only candidate even at a
    // score of -16. It fails, the stage empties, and both slots take the error shader's variant 0.
    pass.ApplyPass(0, nullptr, m_Context, shader, nullptr, variants);
    EXPECT_TRUE(pass.HasEmptyStage());
    EXPECT_EQ(FirstPass(*error).GetStage(1)->GetVariant(0), variants[1]);
    EXPECT_EQ(FirstPass(*error).GetStage(2)->GetVariant(0), variants[2]);

    // The empty stage schedules a repair. After processing, the shader is unsupported and points
    // at the default runtime shader.
    Shader::ProcessScheduledErrors();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
}

TEST_F(ShaderPassApplyTest, WithoutAnErrorShaderAFailedPassDrawsNothingAndIsStillScheduled)
{
    // LoadErrorShader is not called here, so no error shader exists to stand in.
    Shader* shader = Make("Custom/Broken", PassTestPass({ PassTestVariant("", kShaderTestBrokenProgram), PassTestVariant("FOG_LINEAR", kShaderTestBrokenProgram) }));
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    ShaderPass& pass = FirstPass(*shader);
    SubProgram* variants[kShaderPassStageCount] = {};
    // Every stage failed and no error shader has programs, so ApplyPass returns all ones and
    // leaves each out slot null.
    EXPECT_EQ(0xFFFFFFFFu, pass.ApplyPass(0, nullptr, m_Context, shader, nullptr, variants));
    for (SubProgram* variant : variants)
        EXPECT_EQ(nullptr, variant);
    // The failure is still scheduled, and processing it marks the shader unsupported.
    Shader::ProcessScheduledErrors();
    EXPECT_FALSE(shader->IsSupported());
}

// Records what pass application hands the device.
class PassTestDevice : public RecordingGfxDevice
{
public:
    // The flag chooses which SetShaders override pass application reaches: the threadable one with
    // prepared buffers, or the main-thread one with the sheets.
    explicit PassTestDevice(bool threadable) { m_IsThreadable = threadable; }

    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* first,
        const ShaderPropertySheet*) override
    {
        calls.push_back("SetShadersMainThread");
        // Slot 1 is one of the two slots the test pass fills, so its parameter table can be
        // compared with the chosen variant's.
        lastParameters = parameters[1];
        lastMaterial = first;
    }
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const* parameters, const uint8_t* const* buffers) override
    {
        calls.push_back("SetShadersThreadable");
        lastParameters = parameters[1];
        lastHadBuffer = buffers[1] != nullptr;
    }
    void SetBlendState(const DeviceBlendState*) override { calls.push_back("SetBlendState"); }
    void SetDepthState(const DeviceDepthState*) override { calls.push_back("SetDepthState"); }
    void SetRasterState(const DeviceRasterState*) override { calls.push_back("SetRasterState"); }
    void SetStencilState(const DeviceStencilState*, int reference) override { calls.push_back("SetStencilState " + std::to_string(reference)); }
    void SetStencilReference(int reference) override { calls.push_back("SetStencilReference " + std::to_string(reference)); }

    // Read from the device's own statistics, which count set-pass calls since the device was made.
    int SetPassCalls() { return m_Stats.GetCounters().setPassCalls; }

    const GpuProgramParameters* lastParameters = nullptr;
    const ShaderPropertySheet* lastMaterial = nullptr;
    bool lastHadBuffer = false;
};

TEST(ShaderPassDeviceTest, ThreadedDevicesTakePreparedArgumentsOthersTheSheetsThenTheStateInOrder)
{
    for (bool threadable : { true, false })
    {
        PassTestDevice device(threadable);
        SetGfxDevice(&device);
        SerializedPass source = PassTestPass({ PassTestVariant("", kPassTestProgram) });
        // The stencil reference reaches the device as 3, so the fractional part is dropped on the
        // way.
        source.m_State.stencilRef.val = 3.9f;
        // A null shader is accepted here. Nothing in this test uses the error shader or the repair
        // schedule.
        ShaderPass* pass = ShaderPass::CreateNormalPass(source, nullptr);
        ASSERT_NE(nullptr, pass);
        ShaderPassContext context;
        ShaderPropertySheet material(kMemShader);
        // Cleared after the pass is built, so only calls made by ApplyPass are compared.
        device.calls.clear();
        SubProgram* variants[kShaderPassStageCount] = {};
        pass->ApplyPass(0, &material, context, nullptr, nullptr, variants);
        // Shaders are bound first, then blend, depth, raster and stencil state in that fixed
        // order.
        const std::vector<std::string> expected = { threadable ? "SetShadersThreadable" : "SetShadersMainThread", "SetBlendState",
            "SetDepthState", "SetRasterState", "SetStencilState 3" };
        EXPECT_EQ(expected, device.calls) << threadable;
        EXPECT_EQ(&variants[1]->GetParameters(), device.lastParameters);
        if (threadable)
            EXPECT_TRUE(device.lastHadBuffer);
        else
            EXPECT_EQ(&material, device.lastMaterial);
        // One ApplyPass gives exactly one set-pass call.
        EXPECT_EQ(1, device.SetPassCalls());

        // Without the stencil switch only the reference reaches the device.
        context.setStencilState = 0;
        device.calls.clear();
        // A null out-variant array is accepted.
        pass->ApplyPass(0, &material, context, nullptr, nullptr, nullptr);
        // Only the last call is checked. The full state, including the stencil state, is not
        // re-sent.
        EXPECT_EQ("SetStencilReference 3", device.calls.back());
        pass->Release();
        SetGfxDevice(nullptr);
    }
}

TEST(ShaderPassDeviceTest, AGrabPassBindsNothingAndClearsTheOutVariants)
{
    PassTestDevice device(true);
    SetGfxDevice(&device);
    SerializedPass source;
    source.m_Type = SerializedPass::kTypeGrab;
    ShaderPass* grab = ShaderPass::CreateGrabPass(source);
    ShaderPassContext context;
    SubProgram* variants[kShaderPassStageCount];
    // A non-null marker in every slot shows that ApplyPass writes null into each one rather than
    // leaving the slots untouched.
    for (SubProgram*& variant : variants)
        variant = reinterpret_cast<SubProgram*>(uintptr_t(1));
    EXPECT_EQ(0xFFFFFFFFu, grab->ApplyPass(0, nullptr, context, nullptr, nullptr, variants));
    for (SubProgram* variant : variants)
        EXPECT_EQ(nullptr, variant);
    // A grab pass with no grab map binds no shaders and sets no state.
    EXPECT_TRUE(device.calls.empty());
    grab->Release();
    SetGfxDevice(nullptr);
}
}
