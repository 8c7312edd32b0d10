/*
 * Tests copy-on-write sharing of SharedMaterialData and its list of override tags. The first test
 * gives a record a second reference and then calls UnshareMaterialData twice. It checks that only
 * the first call makes a copy, that the holder keeps the old values, that the copy carries every
 * other field, and that each side ends with one reference it can release on any thread. The second
 * test checks that SetOverrideTag keeps tags sorted, replaces a repeated tag and treats value 0 as
 * removal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "Runtime/Materials/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

namespace
{
FastPropertyName SharedTestName(const char* text)
{
    return FastPropertyName(PropertyNameToId(text));
}

float SharedTestFloat(const SharedMaterialData& data, FastPropertyName name)
{
    return data.sheet.GetFloatAt(data.sheet.FindProperty(name, kShaderPropFloat));
}

TEST(SharedMaterialDataTest, AHeldRecordIsCopiedOnceAndTheHolderKeepsItsSnapshot)
{
    const FastPropertyName gloss = SharedTestName("_SharedGloss");
    SharedMaterialData* own = MIRUX_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial);
    // The allocation is expected to be 16-byte aligned.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(own) % 16);
    own->sheet.SetFloat(gloss, 0, 0.25f);
    own->SetFlag(SharedMaterialData::kFlagBuilt, true);
    own->owner = 77;
    KeywordStringToMask("FOG_LINEAR", own->keywords);
    own->SetOverrideTag(5, 9);

    // A renderer takes a reference for drawing.
    SharedMaterialData* held = own;
    held->AddRef();

    // With two references on the record, this call swaps `own` for a copy and leaves `held` on the
    // old record.
    UnshareMaterialData(own);
    ASSERT_NE(held, own);
    SharedMaterialData* afterFirst = own;
    own->sheet.SetFloat(gloss, 0, 0.75f);
    UnshareMaterialData(own);   // the second change in a row copies nothing
    EXPECT_EQ(afterFirst, own);
    own->sheet.SetFloat(gloss, 0, 0.5f);

    // Each record ends with one reference, so the split took `own`'s reference off the old record.
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, own->GetRefCount());
    EXPECT_EQ(0.25f, SharedTestFloat(*held, gloss));
    EXPECT_EQ(0.5f, SharedTestFloat(*own, gloss));
    // The copy carries everything else over.
    EXPECT_EQ(held->keywords, own->keywords);
    EXPECT_TRUE(own->HasFlag(SharedMaterialData::kFlagBuilt));
    EXPECT_EQ(77, own->owner);
    EXPECT_EQ(9, own->FindOverrideTag(5));
    EXPECT_EQ(kMemMaterial, own->GetMemoryLabel());

    // The last release may come from a job thread.
    std::thread job([held]() { held->Release(); });
    job.join();
    own->Release();
}

TEST(SharedMaterialDataTest, OverrideTagsStaySortedByTagAndAnEmptyValueRemoves)
{
    SharedMaterialData data(kMemMaterial);
    data.SetOverrideTag(30, 1);
    data.SetOverrideTag(-4, 2);
    data.SetOverrideTag(10, 3);
    // A second value for tag 10 replaces the first, so the size stays at three.
    data.SetOverrideTag(10, 4);
    ASSERT_EQ(3u, data.GetOverrideTags().size());
    EXPECT_EQ(-4, data.GetOverrideTags()[0].tag);
    EXPECT_EQ(10, data.GetOverrideTags()[1].tag);
    EXPECT_EQ(4, data.GetOverrideTags()[1].value);
    EXPECT_EQ(30, data.GetOverrideTags()[2].tag);
    // Value 0 removes tag 10, and FindOverrideTag then reports 0 for it.
    data.SetOverrideTag(10, 0);
    EXPECT_EQ(0, data.FindOverrideTag(10));
    EXPECT_EQ(2u, data.GetOverrideTags().size());
    data.SetOverrideTag(11, 0);   // removing what is absent changes nothing
    EXPECT_EQ(2u, data.GetOverrideTags().size());
}
}
