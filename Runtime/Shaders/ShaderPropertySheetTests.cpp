/*
 * Unit tests for property sheets: how properties are grouped by kind, array caps, the flattened
 * block and views over it, colour-space conversion, texture companion vectors, hashing, the
 * name-keyed sheet map, pending entries and the shared pass context. Each test builds sheets
 * through the public setters and checks results through index lookups. Several tests read raw
 * stored bytes instead of typed getters so they can see what is actually stored. Colour tests use
 * a fixture that sets the player colour space and drops it in TearDown, so later tests start with
 * none active.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderPropertySheetMap.h"
#include "Runtime/Shaders/ShaderTestColorSpace.h"
#include "Runtime/Shaders/TexEnvBinding.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Builds a property name from text; equal strings give equal names, so tests can look up the names
// they set.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Floats come first, then vectors, then textures. A float added after the vector therefore takes
// index 0 and pushes the vector and the texture up by one.
TEST(ShaderPropertySheetTest, KindsStayGroupedAsPropertiesAreAdded)
{
    ShaderPropertySheet sheet;
    const float v[4] = { 1, 2, 3, 4 };
    sheet.SetVector(Name("_Color"), v, 0);
    sheet.SetTextureById(Name("_MainTex"), 7, 2, 0);
    sheet.SetFloat(Name("_Color"), 0, 0.5f);   // same name, other kind
    sheet.SetFloat(Name("_Gloss"), 0, 0.25f);
    sheet.SetFloat(Name("_Gloss"), 0, 0.75f);  // replaced, not added

    // Four entries: the second _Gloss write replaced the first instead of adding one, and _Color
    // counts once per kind.
    EXPECT_EQ(4, sheet.GetPropertyCount());
    EXPECT_EQ(0, sheet.FindProperty(Name("_Color"), kShaderPropFloat));
    EXPECT_EQ(1, sheet.FindProperty(Name("_Gloss"), kShaderPropFloat));
    EXPECT_EQ(2, sheet.FindProperty(Name("_Color"), kShaderPropVector));
    EXPECT_EQ(3, sheet.FindProperty(Name("_MainTex"), kShaderPropTexture));
    EXPECT_EQ(-1, sheet.FindProperty(Name("_MainTex"), kShaderPropFloat));
    EXPECT_EQ(0.75f, sheet.GetFloatAt(1));
    // The vector's 16 bytes are read straight from the value block at its offset.
    EXPECT_EQ(0, std::memcmp(v, sheet.GetValueData() + sheet.GetValueOffsetAt(2), 16));
    const ShaderPropertyTexture& texture = sheet.GetTextureAt(3);
    EXPECT_EQ(7u, texture.textureID);
    // The sheet stores 1 for the dimension argument 2 passed to SetTextureById.
    EXPECT_EQ(1, texture.expectedDimension);
    EXPECT_EQ(-1, texture.defaultTextureName);
    EXPECT_TRUE(sheet.HasProperty(Name("_Gloss")));
}

// Zero-length arrays are refused, new arrays are capped at 1023 elements, and a rewrite cannot
// grow an existing array.
TEST(ShaderPropertySheetTest, ArraysAreCappedWithTheirWarnings)
{
    ShaderPropertySheet sheet;
    LogCapture log;
    // A count of 0 returns -1, adds nothing and logs nothing, so only two warnings are expected
    // below.
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_Arr"), kShaderPropFloat, nullptr, 0));
    EXPECT_EQ(0, sheet.GetPropertyCount());

    // A null source with 5000 elements still creates the property, capped to 1023, and logs the
    // first warning.
    const int big = sheet.SetArrayProperty(Name("_Big"), kShaderPropVector, nullptr, 5000);
    EXPECT_EQ(1023, sheet.GetElementCountAt(big));
    std::vector<float> values(1023, 3.0f);
    sheet.SetArrayProperty(Name("_Small"), kShaderPropFloat, values.data(), 16);
    // _Small first took 16 elements, so this 1023-element write keeps 16 and logs the second
    // warning.
    const int small = sheet.SetArrayProperty(Name("_Small"), kShaderPropFloat, values.data(), 1023);
    EXPECT_EQ(16, sheet.GetElementCountAt(small));

    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Property (_Big) exceeds maximum allowed array size (5000). Cap to (1023).", entries[0].message);
    EXPECT_EQ("Property (_Small) exceeds previous array size (1023 vs 16). Cap to previous size.", entries[1].message);
    EXPECT_EQ(kLogTypeWarning, entries[1].type);
}

// Flattens a sheet into one byte block, then reads it back through a view that refers to the
// block.
TEST(ShaderPropertySheetTest, FlattenedBlockReadsBackAsAView)
{
    ShaderPropertySheet empty;
    // An empty sheet still flattens to 32 bytes.
    EXPECT_EQ(32u, empty.GetFlattenedSize());

    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_A"), 0, 1.5f);
    sheet.SetComputeBuffer(Name("_B"), 99, 0);
    std::vector<uint8_t> block(sheet.GetFlattenedSize());
    sheet.FlattenTo(block.data());

    ShaderPropertySheet view;
    // The view reads properties from the block itself, so `block` must outlive every read below.
    ASSERT_TRUE(view.ViewFlattened(block.data(), block.size()));
    EXPECT_EQ(2, view.GetPropertyCount());
    EXPECT_EQ(1.5f, view.GetFloatAt(view.FindProperty(Name("_A"), kShaderPropFloat)));
    const int b = view.FindProperty(Name("_B"), kShaderPropBuffer);
    int32_t id;
    // A buffer property stores its id as four raw bytes at its value offset.
    std::memcpy(&id, view.GetValueData() + view.GetValueOffsetAt(b), 4);
    EXPECT_EQ(99, id);
    // A block too short for its property count is refused.
    EXPECT_FALSE(view.ViewFlattened(block.data(), 40));
}

// Player settings rendering in a chosen colour space, for one test.
class SheetColorSpaceTest : public ::testing::Test
{
protected:
    // The fixture object is created once per test; later calls only switch its colour space.
    void UseColorSpace(int32_t colorSpace)
    {
        if (m_ColorSpace == nullptr)
            m_ColorSpace.reset(new ShaderTestColorSpace(colorSpace));
        m_ColorSpace->Set(colorSpace);
    }
    // Dropping the object at teardown is what lets the next test start with no active colour
    // space.
    void TearDown() override { m_ColorSpace.reset(); }

    std::unique_ptr<ShaderTestColorSpace> m_ColorSpace;
};

// Reads the stored bits directly, bypassing GetFloatAt, which converts colours back on read.
float SheetStoredFloat(const ShaderPropertySheet& sheet, int index)
{
    float value;
    std::memcpy(&value, sheet.GetValueData() + sheet.GetValueOffsetAt(index), 4);
    return value;
}

// Copies four floats from a raw byte offset, so it works with offsets from GetValueOffsetAt,
// FindVectorOffset or companion lookups.
std::vector<float> SheetStoredVector(const ShaderPropertySheet& sheet, int offset)
{
    std::vector<float> v(4);
    std::memcpy(v.data(), sheet.GetValueData() + offset, 16);
    return v;
}

TEST_F(SheetColorSpaceTest, ColoursAreStoredLinearAndReadBackInGamma)
{
    // No colour space is active until the fixture sets one.
    EXPECT_EQ(-1, GetActiveColorSpace());
    UseColorSpace(1);
    ShaderPropertySheet sheet;
    // The second argument marks _Tint as a colour. In colour space 1 the stored value differs from
    // the written 0.5, but the getter reads back 0.5.
    sheet.SetFloat(Name("_Tint"), 1, 0.5f);
    const int tint = sheet.FindProperty(Name("_Tint"), kShaderPropFloat);
    EXPECT_NEAR(0.21404116f, SheetStoredFloat(sheet, tint), 1e-6f);
    EXPECT_NEAR(0.5f, sheet.GetFloatAt(tint), 1e-6f);
    // The colour flag stays: a later plain write converts as well.
    sheet.SetFloat(Name("_Tint"), 0, 0.5f);
    EXPECT_NEAR(0.21404116f, SheetStoredFloat(sheet, tint), 1e-6f);

    const float color[4] = { 2.0f, -1.0f, 1.0f, 0.5f };
    sheet.SetVector(Name("_Color"), color, 1);
    const int index = sheet.FindProperty(Name("_Color"), kShaderPropVector);
    const std::vector<float> stored = SheetStoredVector(sheet, sheet.GetValueOffsetAt(index));
    // Colour components above 1 are converted too: 2.0 is stored as about 4.59 and read back as
    // about 2.0.
    EXPECT_NEAR(4.5947938f, stored[0], 1e-5f);
    // A negative input of -1 is stored as -1/12.92.
    EXPECT_NEAR(-1.0f / 12.92f, stored[1], 1e-6f);
    EXPECT_EQ(1.0f, stored[2]);
    EXPECT_EQ(0.5f, stored[3]);   // alpha never converts
    float back[4];
    sheet.GetVectorValue(index, back);
    EXPECT_NEAR(2.0f, back[0], 1e-5f);
    EXPECT_EQ(0.0f, back[1]);     // the curves differ below zero

    // A new vector's other components come from the default, converted too.
    const float defaults[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    // Sets component 3 of a new vector. Components 0 to 2 come from `defaults` and are converted
    // like any colour value, while component 3 holds the given 0.25.
    sheet.SetVectorComponent(Name("_Fog"), 3, defaults, 1, 0.25f);
    const std::vector<float> fog = SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_Fog")));
    EXPECT_NEAR(0.21404116f, fog[0], 1e-6f);
    EXPECT_EQ(0.25f, fog[3]);

    // In colour space 0 a colour write is stored as written.
    UseColorSpace(0);
    ShaderPropertySheet gamma;
    gamma.SetFloat(Name("_Tint"), 1, 0.5f);
    EXPECT_EQ(0.5f, SheetStoredFloat(gamma, 0));
}

// Test texture that fills the protected Texture fields directly, so companion values can be
// predicted from the width, height and modes given here.
class SheetTestTexture : public Texture
{
public:
    SheetTestTexture(uint32_t id, int dimension, int width, int height, int usageMode = 0, int colorSpace = 0)
        : m_TestDimension(dimension)
    {
        m_TexID = id;
        m_Width = width;
        m_Height = height;
        // The texel sizes are the reciprocals of the size: 64x32 gives 1/64 and 1/32.
        m_TexelSizeX = 1.0f / float(width);
        m_TexelSizeY = 1.0f / float(height);
        m_LightmapFormat = usageMode;
        m_ColorSpace = colorSpace;
    }
    int GetDimension() const override { return m_TestDimension; }

private:
    int m_TestDimension;
};

// Adding a texture property also adds its _ST, _TexelSize and _HDR companion vectors. The test
// checks that each texture entry still finds them after an insert shifts every index.
TEST_F(SheetColorSpaceTest, TextureEntriesReachTheirCompanionsAfterIndicesMove)
{
    ShaderPropertySheet sheet;
    const TexturePropertyName mainTex(Name("_MainTex"));
    // The returned offset is the texture entry's own value offset.
    const int offset = sheet.AddTextureProperty(mainTex);
    int tex = sheet.FindProperty(Name("_MainTex"), kShaderPropTexture);
    ASSERT_GE(tex, 0);
    EXPECT_EQ(offset, sheet.GetValueOffsetAt(tex));
    const std::vector<float> unit = { 1, 1, 0, 0 }, ones = { 1, 1, 1, 1 };
    // The default companions are (1,1,0,0) for scale-offset, (1,1,1,1) for texel size and
    // (1,1,0,0) for HDR.
    EXPECT_EQ(unit, SheetStoredVector(sheet, sheet.GetCompanionVectorOffset(tex, kShaderCompanionScaleOffset)));
    EXPECT_EQ(ones, SheetStoredVector(sheet, sheet.GetCompanionVectorOffset(tex, kShaderCompanionTexelSize)));
    EXPECT_EQ(unit, SheetStoredVector(sheet, sheet.GetCompanionVectorOffset(tex, kShaderCompanionHDR)));
    // The _ST vector carries the companion flag in its descriptor.
    EXPECT_NE(0u, sheet.GetDescriptor(sheet.FindProperty(Name("_MainTex_ST"), kShaderPropVector)) & kShaderPropCompanionFlag);

    // A float lands before every vector and texture: all their indices move.
    sheet.SetFloat(Name("_Cutoff"), 0, 0.5f);
    UseColorSpace(1);
    // A 64x32 texture with dimension 2 and id 7.
    SheetTestTexture texture(7, 2, 64, 32, 2, 1);
    const float scale[2] = { 1.0000005f, 2.0f }, shift[2] = { 0.0000005f, 0.3f };
    sheet.SetTextureWithScaleOffset(mainTex, &texture, scale, shift);
    // The index is looked up again because the float insert moved it.
    tex = sheet.FindProperty(Name("_MainTex"), kShaderPropTexture);
    EXPECT_EQ(7u, sheet.GetTextureAt(tex).textureID);
    // Five properties: one float, three companion vectors and the texture.
    EXPECT_EQ(5, sheet.GetPropertyCount());   // one float, three companions, the texture
    const std::vector<float> st = { 1.0000005f, 2.0f, 0.0000005f, 0.3f };
    // SetTextureWithScaleOffset stores the scale and offset exactly, including the 1.0000005 scale
    // and 0.0000005 offset.
    EXPECT_EQ(st, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_ST"))));
    const std::vector<float> texel = { 1.0f / 64, 1.0f / 32, 64, 32 };
    // The texel size is (1/width, 1/height, width, height).
    EXPECT_EQ(texel, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_TexelSize"))));
    const std::vector<float> hdr = { 34.493244f, 2.2f, 0, 1 };
    EXPECT_EQ(hdr, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_HDR"))));

    const float nearUnit[2] = { 1.0000005f, 1.0f };
    // SetScaleOffset snaps the 1.0000005 scale to 1 but leaves the 0.0000005 offset as written.
    sheet.SetScaleOffset(mainTex, nearUnit, shift);
    const std::vector<float> snapped = { 1, 1, 0.0000005f, 0.3f };
    EXPECT_EQ(snapped, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_ST"))));
    // Components 2 and 3 are the offset, so zeroing both restores (1,1,0,0).
    sheet.SetScaleOffsetComponent(mainTex, 3, 0.0f);
    sheet.SetScaleOffsetComponent(mainTex, 2, 0.0f);
    EXPECT_EQ(unit, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_ST"))));

    // Unbinding writes the neutral companions.
    sheet.SetTextureWithDefault(mainTex, nullptr);
    // Binding a null texture leaves texture id 0 and resets the texel-size and HDR companions to
    // their defaults.
    tex = sheet.FindProperty(Name("_MainTex"), kShaderPropTexture);
    EXPECT_EQ(0u, sheet.GetTextureAt(tex).textureID);
    EXPECT_EQ(ones, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_TexelSize"))));
    EXPECT_EQ(unit, SheetStoredVector(sheet, sheet.FindVectorOffset(Name("_MainTex_HDR"))));
}

// Checks a dimension mismatch, copying one texture property between sheets, and clearing bindings
// by texture id.
TEST(ShaderPropertySheetTest, TexturesBindCopyAndClearByIdentifier)
{
    ShaderPropertySheet source;
    const TexturePropertyName cube(Name("_Cube"));
    // The property is declared with expected dimension 4 and the default texture name "white".
    source.AddTextureProperty(cube, 4, Name("white"));
    LogCapture log;
    // Binds id 5 with a 16x8 size and texel sizes 0.0625 and 0.125. The dimension mismatch logs
    // one error but the binding still happens.
    source.SetTextureIdWithSize(cube, 5, 16, 8, 0.0625f, 0.125f);   // 2-D into a cube property
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match", log.Entries()[0].message);
    EXPECT_EQ(5u, source.GetTextureAt(source.FindProperty(Name("_Cube"), kShaderPropTexture)).textureID);   // bound all the same

    ShaderPropertySheet copy;
    copy.SetFloat(Name("_A"), 0, 1.0f);
    // The copy brings the binding, the expected dimension, the default name and the texel-size
    // companion. The existing float in the target does not get in the way.
    copy.CopyTexturePropertyFrom(cube, source);
    const int tex = copy.FindProperty(Name("_Cube"), kShaderPropTexture);
    const ShaderPropertyTexture& entry = copy.GetTextureAt(tex);
    EXPECT_EQ(5u, entry.textureID);
    EXPECT_EQ(4, entry.expectedDimension);
    EXPECT_EQ(Name("white").index, entry.defaultTextureName);
    const std::vector<float> texel = { 0.0625f, 0.125f, 16, 8 };
    EXPECT_EQ(texel, SheetStoredVector(copy, copy.FindVectorOffset(Name("_Cube_TexelSize"))));

    // ClearTextureId zeroes only entries bound to that id: 5 clears the copy, while 6 leaves the
    // source's 5 alone.
    copy.ClearTextureId(5);
    source.ClearTextureId(6);
    EXPECT_EQ(0u, copy.GetTextureAt(copy.FindProperty(Name("_Cube"), kShaderPropTexture)).textureID);
    EXPECT_EQ(5u, source.GetTextureAt(source.FindProperty(Name("_Cube"), kShaderPropTexture)).textureID);
}

// The content hash follows names, values and order. The layout hash follows names and order but
// ignores values.
TEST(ShaderPropertySheetTest, HashesFollowContentAndOrder)
{
    ShaderPropertySheet empty;
    empty.ComputeHash();
    // An empty sheet hashes to 0 for both hashes.
    EXPECT_EQ(0u, empty.GetHash());
    EXPECT_EQ(0u, empty.GetLayoutHash());

    ShaderPropertySheet ab, ba, ab2;
    ab.SetFloat(Name("_A"), 0, 1.0f);
    ab.SetFloat(Name("_B"), 0, 2.0f);
    ba.SetFloat(Name("_B"), 0, 2.0f);
    ba.SetFloat(Name("_A"), 0, 1.0f);
    ab2.SetFloat(Name("_A"), 0, 1.0f);
    ab2.SetFloat(Name("_B"), 0, 3.0f);
    ab.ComputeHash();
    ba.ComputeHash();
    ab2.ComputeHash();
    // The same properties added in the opposite order give different hashes, because insertion
    // order sets the layout.
    EXPECT_NE(ab.GetHash(), ba.GetHash());
    EXPECT_NE(ab.GetLayoutHash(), ba.GetLayoutHash());
    EXPECT_EQ(ab.GetLayoutHash(), ab2.GetLayoutHash());   // same layout, other values
    EXPECT_NE(ab.GetHash(), ab2.GetHash());

    std::vector<uint8_t> block(ab.GetFlattenedSize());
    ab.FlattenTo(block.data());
    ShaderPropertySheet view;
    ASSERT_TRUE(view.ViewFlattened(block.data(), block.size()));
    // A view reports the flattened sheet's hashes straight away, and recomputing gives the same
    // value.
    EXPECT_EQ(ab.GetHash(), view.GetHash());
    EXPECT_EQ(ab.GetLayoutHash(), view.GetLayoutHash());
    view.ComputeHash();
    EXPECT_EQ(ab.GetHash(), view.GetHash());
}

TEST(ShaderPropertySheetTest, SharedSheetsAndContextsCopyTheirParts)
{
    // GetOrCreate on the same name returns the same sheet object. The map holds its only
    // reference, and an unknown name gives null from Find.
    ShaderPropertySheetMap map;
    ShaderPropertySheet& grab = map.GetOrCreate(Name("_GrabTexture"));
    EXPECT_EQ(&grab, &map.GetOrCreate(Name("_GrabTexture")));
    EXPECT_EQ(1, grab.GetRefCount());
    EXPECT_EQ(nullptr, map.Find(Name("_Other")));

    DynamicPropertySheet perFrame;
    EXPECT_FALSE(perFrame.HasExtraEntries());
    const float one = 1.0f;
    // A pending value is not a committed property, yet HasExtraEntries reports it even through a
    // base-class reference.
    perFrame.AddPendingValue(Name("_Pending"), kShaderPropFloat, &one);
    const ShaderPropertySheet& asBase = perFrame;
    EXPECT_TRUE(asBase.HasExtraEntries());

    // The shared context must be initialised before GetSharedPassContext is used. It starts with
    // setStencilState 1.
    InitializeSharedPassContext();
    ShaderPassContext& shared = GetSharedPassContext();
    EXPECT_EQ(1, shared.setStencilState);
    shared.keywords.Enable(16);
    shared.properties.SetFloat(Name("_GlobalFog"), 0, 0.25f);
    ShaderPassContext job;
    // CopyFrom carries over both enabled keywords and properties into the job's own context.
    job.CopyFrom(shared);
    EXPECT_TRUE(job.keywords.IsEnabled(16));
    EXPECT_EQ(0.25f, job.properties.GetFloatAt(job.properties.FindProperty(Name("_GlobalFog"), kShaderPropFloat)));
    // Cleanup leaves the shared pointer null.
    CleanupSharedPassContext();
    EXPECT_EQ(nullptr, GetSharedPassContextPtr());
}

// Committing puts each pending entry at the end of its own kind's range, in the order it was
// added. This shifts later ranges: vectors start at 3 and textures at 5 after two floats and one
// vector join.
TEST(ShaderPropertySheetTest, PendingEntriesJoinTheirKindRangesInOrder)
{
    DynamicPropertySheet sheet;
    const float v[4] = { 1, 2, 3, 4 };
    sheet.SetFloat(Name("_F0"), 0, 0.5f);
    sheet.SetVector(Name("_V0"), v, 0);
    sheet.SetTextureById(Name("_T0"), 3, 2, 0);
    const float f1 = 1.5f, f2 = 2.5f;
    const float v1[4] = { 5, 6, 7, 8 };
    sheet.AddPendingValue(Name("_F1"), kShaderPropFloat, &f1);
    sheet.AddPendingValue(Name("_V1"), kShaderPropVector, v1);
    sheet.AddPendingValue(Name("_F2"), kShaderPropFloat, &f2);
    CommitPendingSheetEntries(sheet);

    EXPECT_FALSE(sheet.HasExtraEntries());
    ASSERT_EQ(6, sheet.GetPropertyCount());
    const char* expected[] = { "_F0", "_F1", "_F2", "_V0", "_V1", "_T0" };
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(expected[i], sheet.GetName(i).GetName()) << i;
    EXPECT_EQ(3, sheet.GetRangeBegin(kShaderPropVector));
    EXPECT_EQ(5, sheet.GetRangeBegin(kShaderPropTexture));
    EXPECT_EQ(2.5f, sheet.GetFloatAt(2));
    EXPECT_EQ(std::vector<float>({ 5, 6, 7, 8 }), SheetStoredVector(sheet, sheet.GetValueOffsetAt(4)));
    EXPECT_EQ(3u, sheet.GetTextureAt(5).textureID);
    // A second commit with nothing pending leaves the count unchanged.
    CommitPendingSheetEntries(sheet);   // nothing pending: unchanged
    EXPECT_EQ(6, sheet.GetPropertyCount());
}
}
