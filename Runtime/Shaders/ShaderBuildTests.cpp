// The shader asset's build: awake, the default runtime shader of the error
// shader, fall-back chains and cycles among baked dependencies, and the
// repair of shaders whose programs fail at draw time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
::testing::Environment* const s_ShaderBuildTestClasses =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, NamedObject, Shader>);

// A pass that runs here (no device: every program type is accepted).
SerializedPass ShaderBuildPass(const char* name, const char* lightMode = nullptr)
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[g_ShaderTags.lightMode] = GetShaderTagMap().Create(lightMode);
    // Slots 1 and 2 each get one GLSL variant; the ForwardAdd test clears bit 2 to leave a pass
    // without its fragment stage.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int slot = 1; slot <= 2; ++slot)
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kShaderGpuProgramGLSLFirst;
        pass.m_Programs[slot].m_SubPrograms.push_back(variant);
    }
    return pass;
}

// Each inner vector becomes one subshader, in order; an empty outer list gives a shader with no
// subshaders.
void ShaderBuildFill(Shader& shader, const char* name, const char* fallback, std::vector<std::vector<SerializedPass> > subShaders)
{
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed.m_Name = name;
    parsed.m_FallbackName = fallback;
    for (const auto& passes : subShaders)
    {
        SerializedSubShader subShader;
        for (const SerializedPass& pass : passes)
            subShader.m_Passes.push_back(pass);
        parsed.m_SubShaders.push_back(subShader);
    }
}

// Written and read back, as built content is: the write marks it baked, so
// its names resolve among its own dependencies only.
void ShaderBuildBake(Shader& shader)
{
    // The writer lives in its own scope so its output is finished before the reader opens the same
    // bytes.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        shader.VirtualTransfer(writer);
        writer.GetCachedWriter().Finish();
    }
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemShader);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    shader.VirtualTransfer(reader);
    reader.GetCachedReader().Close();
    // Reading back written content leaves the shader baked, which limits fall-back lookups to its
    // dependency list.
    EXPECT_TRUE(shader.IsBaked());
}

class ShaderBuildTest : public ShaderBuiltinResourcesTest
{
protected:
    // The error shader at its built-in identifier, one magenta-like pass.
    Shader* MakeErrorShader()
    {
        // The error shader must sit at this table entry's instance id, since GetErrorShader finds
        // it there.
        const BuiltinResourceEntry* entry = GetBuiltinResourceManager().GetTable().FindEntry("Internal-ErrorShader.shader", TypeOf<Shader>());
        EXPECT_NE(nullptr, entry);
        if (entry == nullptr)
            return nullptr;
        // Produced at the entry's id, so GetErrorShader returns this object.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), entry->instanceID, kMemBaseObject, kCreateLocked));
        ShaderBuildFill(*shader, "Hidden/InternalErrorShader", "", { { ShaderBuildPass("") } });
        return shader;
    }

    ConsoleCapture m_Console;
};

TEST_F(ShaderBuildTest, AwakeBuildsOnceTakesTheParsedNameAndFreesTheParsedForm)
{
    Shader* shader = Make();
    shader->SetName("Before");
    ShaderBuildFill(*shader, "Custom/Lit", "", { { ShaderBuildPass("Base", "ForwardBase"), ShaderBuildPass("Caster", "ShadowCaster") } });
    // The threaded half only marks the shader for a build; the build happens on AwakeFromLoad.
    shader->AwakeFromLoadThreaded();
    EXPECT_TRUE(shader->NeedsRebuild());
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_STREQ("Custom/Lit", shader->GetName());
    // A built shader drops its parsed form.
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    EXPECT_TRUE(shader->IsSupported());
    int index = -1;
    // The shadow caster is the second pass, so its index comes back as 1.
    EXPECT_EQ(shader->GetRuntimeShader()->GetSubShader(0).GetPass(1), shader->GetShadowCasterPass(0, index));
    EXPECT_EQ(1, index);

    RuntimeShader* built = shader->GetRuntimeShader();
    // The second threaded awake finds nothing to rebuild, so the runtime shader pointer stays the
    // same.
    shader->AwakeFromLoadThreaded();   // an owned form stays
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(built, shader->GetRuntimeShader());

    // An empty parsed name keeps the name the shader had.
    Shader* unnamed = Make();
    unnamed->SetName("Kept");
    ShaderBuildFill(*unnamed, "", "", { { ShaderBuildPass("P") } });
    unnamed->AwakeFromLoadThreaded();
    unnamed->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_STREQ("Kept", unnamed->GetName());
}

TEST_F(ShaderBuildTest, AnUnsupportedShaderSharesTheErrorShadersForm)
{
    Shader* error = MakeErrorShader();
    ASSERT_EQ(error, GetErrorShader());
    // The error shader's own form serves as the default runtime shader that unsupported shaders
    // share.
    RuntimeShader* fallbackForm = Shader::GetDefaultRuntimeShader();
    ASSERT_NE(nullptr, fallbackForm);
    EXPECT_EQ(fallbackForm, error->GetRuntimeShader());

    Shader* empty = Make();
    ShaderBuildFill(*empty, "Custom/Nothing", "", {});
    empty->AwakeFromLoadThreaded();
    m_Console.Clear();
    empty->AwakeFromLoad(kDefaultAwakeFromLoad);
    // With no subshaders the shader is unsupported and points at the default form rather than
    // building its own.
    EXPECT_EQ(fallbackForm, empty->GetRuntimeShader());
    EXPECT_FALSE(empty->IsSupported());
    EXPECT_FALSE(error->IsSupported());   // the error shader is the default itself
    // The render queue then comes from the default form.
    EXPECT_EQ(fallbackForm->queue, empty->GetRenderQueue());
    EXPECT_EQ("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
              "WARNING: Shader Unsupported: 'Custom/Nothing' - Setting to default shader.\n",
        m_Console.Text());

    // Released at graphics shut-down; a new shader then starts without one.
    Shader::ReleaseDefaultRuntimeShader();
    // Releasing the default also clears the error shader's form, since the two are the same
    // object.
    EXPECT_EQ(nullptr, Shader::GetDefaultRuntimeShader());
    EXPECT_EQ(nullptr, error->GetRuntimeShader());
}

TEST_F(ShaderBuildTest, FallBackChainsAppendInOrderAndACycleFailsOnce)
{
    Shader* c = Make();
    Shader* b = Make();
    Shader* a = Make();
    ShaderBuildFill(*c, "C", "", { { ShaderBuildPass("c") } });
    ShaderBuildFill(*b, "B", "C", { { ShaderBuildPass("b") } });
    ShaderBuildFill(*a, "A", "B", { { ShaderBuildPass("a") } });
    // Every shader of the chain lists all three as dependencies, so each fall-back name resolves
    // after baking.
    for (Shader* shader : { a, b, c })
    {
        shader->GetDependencyShaders().push_back(PPtr<Shader>(a));
        shader->GetDependencyShaders().push_back(PPtr<Shader>(b));
        shader->GetDependencyShaders().push_back(PPtr<Shader>(c));
    }
    for (Shader* shader : { a, b, c })
        ShaderBuildBake(*shader);
    for (Shader* shader : { a, b, c })
        shader->AwakeFromLoadThreaded();
    a->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Building A builds B and C on the way and appends their subshaders after A's, giving a, b, c.
    ASSERT_EQ(3, a->GetRuntimeShader()->GetSubShaderCount());
    const char* order[] = { "a", "b", "c" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(order[i], a->GetRuntimeShader()->GetSubShader(i).GetPass(0)->GetName());
    EXPECT_FALSE(b->NeedsRebuild());   // built on the way

    Shader* x = Make();
    Shader* y = Make();
    ShaderBuildFill(*x, "X", "Y", { { ShaderBuildPass("x") } });
    ShaderBuildFill(*y, "Y", "X", { { ShaderBuildPass("y") } });
    for (Shader* shader : { x, y })
    {
        shader->GetDependencyShaders().push_back(PPtr<Shader>(x));
        shader->GetDependencyShaders().push_back(PPtr<Shader>(y));
        ShaderBuildBake(*shader);
        shader->AwakeFromLoadThreaded();
    }
    m_Console.Clear();
    // Building X builds Y as its fall-back; Y's own fall-back X is still being built, so Y logs
    // the cycle once and keeps only its subshader.
    x->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Y is already built, so this adds no second message.
    y->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("Shader 'Y': failed to set fallback shader 'X'\n", m_Console.Text());
    // X holds its own subshader plus Y's.
    EXPECT_EQ(2, x->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ(1, y->GetRuntimeShader()->GetSubShaderCount());

    // A baked shader does not look past its dependencies.
    Shader* lonely = Make();
    ShaderBuildFill(*lonely, "Lonely", "C", { { ShaderBuildPass("l") } });
    ShaderBuildBake(*lonely);
    lonely->AwakeFromLoadThreaded();
    m_Console.Clear();
    lonely->AwakeFromLoad(kDefaultAwakeFromLoad);
    // C exists, but a baked shader with no dependencies finds no fall-back.
    EXPECT_EQ("Shader 'Lonely': fallback shader 'C' not found\n", m_Console.Text());
}

TEST_F(ShaderBuildTest, ScheduledRechecksTakeOutFailedSubShadersAndEmptyShadersLandOnTheDefault)
{
    MakeErrorShader();
    ASSERT_NE(nullptr, GetErrorShader());
    Shader* shader = Make();
    ShaderBuildFill(*shader, "Custom/Failing", "", { { ShaderBuildPass("P") } });
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(shader->IsSupported());

    // Nothing scheduled: nothing changes.
    RuntimeShader* own = shader->GetRuntimeShader();
    // An empty schedule leaves the runtime shader as it was.
    Shader::ProcessScheduledErrors();
    EXPECT_EQ(own, shader->GetRuntimeShader());

    // Its only variant found unsupported at draw time: the stage is emptied.
    ShaderPass* pass = own->GetSubShader(0).GetPass(0);
    // The stage's only variant is marked unsupported, merged, and removed, which leaves stage 1
    // without variants.
    pass->GetStage(1)->AddUnsupportedKeywords(pass->GetStage(1)->GetVariant(0)->GetKeywords());
    pass->MergeUnsupportedKeywords();
    pass->RemoveUnsupportedVariants();
    ASSERT_TRUE(pass->HasEmptyStage());
    Shader::ScheduleSubShaderRecheck(shader);
    // A null entry is scheduled too; processing still handles the real shader.
    Shader::ScheduleSubShaderRecheck(nullptr);
    Shader::ProcessScheduledErrors();
    // With its only subshader taken out, the shader is unsupported and falls to the default form.
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
}
TEST_F(ShaderBuildTest, AnUnsupportedForwardAddPassTakesItsRenderPathWithItAndTheCasterStays)
{
    SerializedPass add = ShaderBuildPass("Add", "ForwardAdd");
    add.m_ProgramMask = 1u << 1;   // no fragment stage: the device cannot run it
    Shader* shader = Make();
    ShaderBuildFill(*shader, "Custom/Forward", "",
        { { ShaderBuildPass("Base", "ForwardBase"), add, ShaderBuildPass("Caster", "ShadowCaster") } });
    shader->AwakeFromLoadThreaded();
    m_Console.Clear();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(shader->IsSupported());
    const SubShader& subShader = shader->GetRuntimeShader()->GetSubShader(0);
    // Dropping the ForwardAdd pass also drops the ForwardBase pass; only the caster remains, now
    // at index 0, and no render path is left in the mask.
    ASSERT_EQ(1, subShader.GetPassCount());
    EXPECT_EQ("Caster", subShader.GetPass(0)->GetName());
    EXPECT_EQ(0, subShader.shadowCasterPass);
    EXPECT_EQ(0, subShader.renderPathMask);
    // Only the pass that failed is named in the warning.
    EXPECT_EQ("WARNING: Shader Unsupported: 'Custom/Forward' - Pass 'Add' has no fragment shader\n", m_Console.Text());
}
}
