/*
 * Tests MiruxPropertySheet in three areas: a stream round trip that checks name-text order and
 * first-wins reading, a version-2 layout read through a generated type tree, and merging with
 * shader defaults. The helpers write a sheet to memory and read it back through StreamWriter and
 * StreamReader.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Materials/MiruxPropertySheet.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Builds keys through the same text-to-id lookup the reader uses, so the test's keys match the
// keys that reading produces.
FastPropertyName SavedTestName(const char* text)
{
    return FastPropertyName(PropertyNameToId(text));
}

dynamic_array<uint8_t> SavedTestWrite(MiruxPropertySheet& sheet)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    sheet.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

// The test compares the value returned by Close with the buffer size to show that the whole stream
// was consumed.
size_t SavedTestRead(MiruxPropertySheet& sheet, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemShader);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    sheet.Transfer(reader);
    return size_t(reader.GetCachedReader().Close());
}

// The version-2 layout: keys are records holding the name text.
struct SavedTestLegacyKey
{
    // Has the same serialize declaration and single name field as SavedLegacyName, so both
    // describe the same version-2 key.
    MIRUX_DECLARE_SERIALIZE(FastPropertyName)
    core::string name;
};

template<class TransferFunction>
void SavedTestLegacyKey::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
}

// Declared as MiruxPropertySheet, with record keys, so the type tree it generates has the shape of
// an old file.
struct SavedTestVersion2
{
    MIRUX_DECLARE_SERIALIZE(MiruxPropertySheet)
    SerializedMapEntries<SavedTestLegacyKey, MiruxTexEnv> m_TexEnvs;
    SerializedMapEntries<SavedTestLegacyKey, float> m_Floats;
    SerializedMapEntries<SavedTestLegacyKey, ColorRGBAf> m_Colors;
};

template<class TransferFunction>
void SavedTestVersion2::Transfer(TransferFunction& transfer)
{
    // Stored version 2 makes the reader's IsStoredVersionAtMost(2) check true, which selects the
    // legacy-key branch.
    transfer.SetVersion(2);
    TRANSFER(m_TexEnvs);
    TRANSFER(m_Floats);
    TRANSFER(m_Colors);
}

TEST(MiruxPropertySheetTest, MapsAreWrittenByNameTextAndReadFirstWins)
{
    MiruxPropertySheet sheet;
    // Registered in the opposite of their byte-wise order.
    sheet.m_Floats[SavedTestName("_SavedZeta")] = 1.0f;
    sheet.m_Floats[SavedTestName("_SavedAlpha")] = 2.0f;
    sheet.m_Colors[SavedTestName("_SavedColor")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    sheet.m_TexEnvs[SavedTestName("_SavedTex")].m_Scale[0] = 3.0f;
    dynamic_array<uint8_t> bytes = SavedTestWrite(sheet);

    // Both names appear as raw text in the bytes, so their positions show the order in which they
    // were written.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_LT(text.find("_SavedAlpha"), text.find("_SavedZeta"));

    MiruxPropertySheet read;
    // Reading consumes exactly the bytes that were written.
    EXPECT_EQ(bytes.size(), SavedTestRead(read, bytes));
    EXPECT_EQ(2.0f, read.m_Floats[SavedTestName("_SavedAlpha")]);
    EXPECT_EQ(1.0f, read.m_Floats[SavedTestName("_SavedZeta")]);
    EXPECT_EQ(0.3f, read.m_Colors[SavedTestName("_SavedColor")].b);
    EXPECT_EQ(3.0f, read.m_TexEnvs[SavedTestName("_SavedTex")].m_Scale[0]);
    // Scale y was never set, so it keeps its default of 1 through the round trip.
    EXPECT_EQ(1.0f, read.m_TexEnvs[SavedTestName("_SavedTex")].m_Scale[1]);
    const dynamic_array<uint8_t> again = SavedTestWrite(read);
    // Writing the sheet that was read back gives identical bytes, which shows the output does not
    // depend on registration order.
    EXPECT_EQ(text, std::string(again.begin(), again.end()));

    // A repeated name keeps its first value.
    SerializedMapEntries<core::string, float> floats;
    floats.entries.push_back(std::make_pair(core::string("_SavedTwice"), 5.0f));
    floats.entries.push_back(std::make_pair(core::string("_SavedTwice"), 6.0f));
    // The stream is built by hand because a map cannot hold a repeated name.
    dynamic_array<uint8_t> twice(kMemSerialization);
    {
        MemoryCacheWriter memory(twice);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        SerializedMapEntries<core::string, MiruxTexEnv> none;
        SerializedMapEntries<core::string, ColorRGBAf> noColors;
        writer.Transfer(none, "m_TexEnvs");
        writer.Transfer(floats, "m_Floats");
        writer.Transfer(noColors, "m_Colors");
        writer.GetCachedWriter().Finish();
    }
    MiruxPropertySheet first;
    SavedTestRead(first, twice);
    // One entry holding 5, because insert keeps the first of the repeated name.
    EXPECT_EQ(1u, first.m_Floats.size());
    EXPECT_EQ(5.0f, first.m_Floats[SavedTestName("_SavedTwice")]);
}

TEST(MiruxPropertySheetTest, VersionTwoKeysReadToTheSameMaps)
{
    SavedTestVersion2 stored;
    SavedTestLegacyKey key;
    key.name = "_SavedLegacy";
    stored.m_Floats.entries.push_back(std::make_pair(key, 0.75f));
    stored.m_Colors.entries.push_back(std::make_pair(key, ColorRGBAf(1, 0, 0, 1)));

    // The reader follows this generated tree, which turns on the safe type-tree branch and the
    // version check.
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginTransfer("Base", SavedTestVersion2::GetTypeString(), &stored, kNoTransferFlags);
        stored.Transfer(generator);
        generator.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        stored.Transfer(writer);
        writer.GetCachedWriter().Finish();
    }
    MiruxPropertySheet read;
    // A slot the stored data lacks. The m_TexEnvs field is read even though it is empty, so the
    // map is cleared and this slot is removed.
    read.m_TexEnvs[SavedTestName("_SavedKept")];
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kNoTransferInstructionFlags, kMemShader, tree.Root(), &memory, 0, bytes.size());
    // A nonzero result means the root of the tree matched, so reading can go on.
    ASSERT_NE(0, reader.BeginTransfer("Base", MiruxPropertySheet::GetTypeString(), nullptr));
    read.Transfer(reader);
    reader.EndTransfer();
    reader.EndReadObject();
    EXPECT_EQ(0.75f, read.m_Floats[SavedTestName("_SavedLegacy")]);
    EXPECT_EQ(1.0f, read.m_Colors[SavedTestName("_SavedLegacy")].r);
    EXPECT_TRUE(read.m_TexEnvs.empty());   // the stored map was empty
}

TEST(MiruxPropertySheetTest, ShaderDefaultsAddWhatIsMissingAndSavedValuesSurviveShadersThatLackThem)
{
    const FastPropertyName cutoff = SavedTestName("_SavedCutoff");
    const FastPropertyName glossiness = SavedTestName("_SavedGloss");
    const FastPropertyName mainTex = SavedTestName("_SavedMainTex");
    // Stands in as the shader's defaults: two floats and one texture.
    ShaderPropertySheet withCutoff(kMemShader);
    withCutoff.SetFloat(cutoff, 0, 0.5f);
    withCutoff.SetFloat(glossiness, 0, 0.25f);
    withCutoff.AddTextureProperty(TexturePropertyName(mainTex));

    MiruxPropertySheet saved;
    saved.m_Floats[glossiness] = 0.9f;
    // The first call adds the cutoff and the texture, so it returns true. The second call finds
    // nothing new, so it returns false.
    EXPECT_TRUE(saved.AddNewShaderProperties(withCutoff));
    EXPECT_FALSE(saved.AddNewShaderProperties(withCutoff));
    EXPECT_EQ(0.9f, saved.m_Floats[glossiness]);   // never overwritten
    EXPECT_EQ(0.5f, saved.m_Floats[cutoff]);
    ASSERT_EQ(1u, saved.m_TexEnvs.count(mainTex));
    EXPECT_EQ(1.0f, saved.m_TexEnvs[mainTex].m_Scale[0]);
    EXPECT_EQ(0.0f, saved.m_TexEnvs[mainTex].m_Offset[1]);
    // Differs from the 0.5 default so that a restored value can be told apart from a fresh
    // default.
    saved.m_Floats[cutoff] = 0.7f;

    // A shader without the cutoff leaves the saved value alone...
    ShaderPropertySheet without(kMemShader);
    // A shader that declares gloss but has no cutoff.
    without.SetFloat(glossiness, 0, 0.0f);
    saved.AssignDefinedPropertiesTo(without);
    // AssignDefinedPropertiesTo never adds names the sheet lacks.
    EXPECT_EQ(-1, without.FindProperty(cutoff, kShaderPropFloat));
    EXPECT_EQ(0.9f, without.GetFloatAt(without.FindProperty(glossiness, kShaderPropFloat)));
    // ...and switching back restores it.
    ShaderPropertySheet back(kMemShader, withCutoff);
    saved.AssignDefinedPropertiesTo(back);
    EXPECT_EQ(0.7f, back.GetFloatAt(back.FindProperty(cutoff, kShaderPropFloat)));

    MiruxPropertySheet other;
    other.m_Floats[cutoff] = 0.1f;
    other.m_Floats[SavedTestName("_SavedOnlyThere")] = 4.0f;
    // The existing 0.7 wins over 0.1, and only the missing name is added.
    saved.AddMissingPropertiesFrom(other);
    EXPECT_EQ(0.7f, saved.m_Floats[cutoff]);
    EXPECT_EQ(4.0f, saved.m_Floats[SavedTestName("_SavedOnlyThere")]);
}
}
