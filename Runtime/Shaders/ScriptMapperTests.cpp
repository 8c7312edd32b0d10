/*
 * Tests of the shader name registry: exact-name and legacy-rename lookup, the choice among several
 * shaders of one name, the stored form of the table with and without the preloading option, and
 * dependency lookup for shaders that are not baked. The fixture creates every shader and mapper
 * through MakeShader and MakeMapper, which record them in m_Made so TearDown destroys them. A
 * mapper made with install set is the one GetScriptMapper returns until TearDown clears the slot.
 * Write and Read run VirtualTransfer over an in-memory byte array, so the tests can count the
 * bytes written and consumed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
::testing::Environment* const s_ScriptMapperTestClasses = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<EditorExtension, NamedObject, Shader, GameManager, GlobalGameManager, ScriptMapper>);

class ScriptMapperTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The context slot is cleared before the objects are destroyed, so GetScriptMapper never
        // hands out a mapper that TearDown has already freed.
        if (m_InContext)
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }

    Shader* MakeShader(uint32_t hideFlags = 0)
    {
        Shader* shader = NewObject<Shader>();
        shader->SetHideFlags(hideFlags);
        m_Made.push_back(shader);
        return shader;
    }

    ScriptMapper* MakeMapper(bool install)
    {
        ScriptMapper* mapper = NewObject<ScriptMapper>();
        m_Made.push_back(mapper);
        if (install)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, mapper);
            m_InContext = true;
        }
        return mapper;
    }

    // Serialises the mapper with the given transfer flags into a fresh byte array; Finish flushes
    // the cached writer so the array holds every written byte before it is returned.
    static dynamic_array<uint8_t> Write(ScriptMapper& mapper, uint32_t flags = kNoTransferInstructionFlags)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter memory(bytes);
        StreamWriter writer { TransferInstructionFlags(flags) };
        writer.GetCachedWriter().Open(&memory);
        mapper.VirtualTransfer(writer);
        writer.GetCachedWriter().Finish();
        return bytes;
    }

    // Deserialises bytes into mapper and returns what Close reports, which the tests compare with
    // the array size as the count of bytes consumed.
    static size_t Read(ScriptMapper& mapper, dynamic_array<uint8_t>& bytes, uint32_t flags = kNoTransferInstructionFlags)
    {
        MemoryCacheReader memory(bytes);
        StreamReader reader { TransferInstructionFlags(flags), kMemShader };
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        mapper.VirtualTransfer(reader);
        return size_t(reader.GetCachedReader().Close());
    }

    std::vector<Object*> m_Made;
    bool m_InContext = false;
};

TEST_F(ScriptMapperTest, NamesMatchExactlyAndOldBuiltinNamesFindTheirNewOnes)
{
    ScriptMapper* mapper = MakeMapper(false);
    Shader* diffuse = MakeShader();
    Shader* cubemap = MakeShader();
    mapper->GetShaders().Add("Legacy Shaders/Diffuse", diffuse);
    mapper->GetShaders().Add("Skybox/Cubemap", cubemap);
    // "Diffuse" and "RenderFX/Skybox Cubed" reach their shaders only through the legacy rename.
    // "diffuse" and "Diffuse " miss, so case and a trailing space matter, while " Diffuse" is
    // pinned as a hit. "Skybox/6 Sided" misses because nothing is registered under it.
    const struct { const char* name; Shader* expected; } cases[] = {
        { "Diffuse", diffuse },
        { "diffuse", nullptr },
        { " Diffuse", diffuse },
        { "Diffuse ", nullptr },
        { "Legacy Shaders/Diffuse", diffuse },
        { "RenderFX/Skybox Cubed", cubemap },
        { "Skybox/6 Sided", nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, mapper->FindShader(c.name)) << c.name;
    EXPECT_STREQ("Nature/Terrain/Diffuse", GetRenamedLegacyShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass"));
    // A current name has no entry in the rename table, so it yields null.
    EXPECT_EQ(nullptr, GetRenamedLegacyShaderName("Legacy Shaders/Diffuse"));
}

TEST_F(ScriptMapperTest, AReplacementHiddenShaderYieldsInEitherOrderAndDeadEntriesAreSkipped)
{
    ScriptMapper* mapper = MakeMapper(false);
    Shader* plainFirst = MakeShader();
    Shader* hiddenSecond = MakeShader(61);
    mapper->GetShaders().Add("Same", plainFirst);
    mapper->GetShaders().Add("Same", hiddenSecond);
    // hiddenSecond has every bit of 61 set and is passed over, leaving plainFirst as the last
    // qualifying shader.
    EXPECT_EQ(plainFirst, mapper->FindShader("Same"));

    Shader* hiddenFirst = MakeShader(61 | 2);
    // 61 | 2 is 63, which contains every bit of 61, so hiddenFirst is passed over. 1 | 4 is 5,
    // which shares only some of those bits, so plainSecond qualifies and wins.
    Shader* plainSecond = MakeShader(1 | 4);   // some of 61's bits only
    mapper->GetShaders().Add("Other", hiddenFirst);
    mapper->GetShaders().Add("Other", plainSecond);
    EXPECT_EQ(plainSecond, mapper->FindShader("Other"));

    Shader* dead = MakeShader();
    Shader* alive = MakeShader();
    mapper->GetShaders().Add("Dying", dead);
    mapper->GetShaders().Add("Dying", alive);
    // Removed from m_Made first so TearDown does not destroy it a second time; the stale entry
    // under "Dying" must then be skipped.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), dead));
    DestroySingleObject(dead);
    EXPECT_EQ(alive, mapper->FindShader("Dying"));
}

TEST_F(ScriptMapperTest, TheNameTableTravelsUnlessOnlyPreloadingMappersCarryIt)
{
    ScriptMapper* mapper = MakeMapper(false);
    Shader* shader = MakeShader();
    mapper->GetShaders().Add("Custom/Stored", shader);
    dynamic_array<uint8_t> bytes = Write(*mapper);
    // count, file id, path id, length, 13 bytes padded to 16, the flag
    EXPECT_EQ(4u + 4u + 8u + 4u + 16u + 1u, bytes.size());

    ScriptMapper* read = MakeMapper(false);
    EXPECT_EQ(bytes.size(), Read(*read, bytes));
    EXPECT_EQ(shader, read->FindShader("Custom/Stored"));

    // Under the option the table is neither written nor read.
    dynamic_array<uint8_t> flagOnly = Write(*mapper, ScriptMapper::kTransferShaderNamesOnlyWhenPreloading);
    // This mapper does not preload, so under the option it writes only its one-byte flag.
    EXPECT_EQ(1u, flagOnly.size());
    EXPECT_EQ(1u, Read(*read, flagOnly, ScriptMapper::kTransferShaderNamesOnlyWhenPreloading));
    // The skipped table leaves the entries from the earlier full read in place.
    EXPECT_EQ(shader, read->FindShader("Custom/Stored"));

    // A truncated table is refused by the checked counts, not read past.
    dynamic_array<uint8_t> cut = bytes;
    // Ten bytes hold the count, the file id and only two bytes of the path id.
    cut.resize_uninitialized(10);
    ScriptMapper* truncated = MakeMapper(false);
    Read(*truncated, cut);
    EXPECT_EQ(nullptr, truncated->FindShader("Custom/Stored"));
}

TEST_F(ScriptMapperTest, AShaderThatIsNotBakedFindsThroughTheRegistryAndListsWhatItFoundOnce)
{
    // Installed, so Shader::FindDependencyShader can reach this mapper through GetScriptMapper.
    ScriptMapper* mapper = MakeMapper(true);
    Shader* target = MakeShader();
    mapper->GetShaders().Add("Legacy Shaders/Diffuse", target);
    EXPECT_EQ(mapper, GetScriptMapper());

    dynamic_array<PPtr<Shader> > dependencies(kMemShader);
    EXPECT_EQ(target, Shader::FindDependencyShader("Diffuse", dependencies, false));
    EXPECT_EQ(target, Shader::FindDependencyShader("Legacy Shaders/Diffuse", dependencies, false));
    // The old name and the new one both resolve to target, yet the list holds a single entry, so a
    // repeated find does not append a duplicate.
    ASSERT_EQ(1u, dependencies.size());
    EXPECT_EQ(target->GetInstanceID(), dependencies[0].GetInstanceID());

    // Baked: only the list counts, old names included.
    dynamic_array<PPtr<Shader> > none(kMemShader);
    // With baked set the registry is not consulted: an empty list yields null even though the
    // mapper holds the shader.
    EXPECT_EQ(nullptr, Shader::FindDependencyShader("Diffuse", none, true));
    target->SetName("Legacy Shaders/Diffuse");
    // Once the listed shader carries the new name, the old name finds it through the rename, while
    // the lowercase form still misses.
    EXPECT_EQ(target, Shader::FindDependencyShader("Diffuse", dependencies, true));
    EXPECT_EQ(nullptr, Shader::FindDependencyShader("diffuse", dependencies, true));
}
}
