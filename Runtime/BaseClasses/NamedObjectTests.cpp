/*
 * Tests NamedObject naming through the test asset class. The first test covers these cases: the
 * empty starting name shared with the common table, a heap copy under the object's label, an
 * unchanged pointer for equal text, a common text kept in the table, clearing with null, and a
 * plain Object that ignores SetName. The second test checks that equal names stored under
 * different labels compare equal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/BaseClassesTestClasses.h"
#include "Runtime/BaseClasses/CommonStringTable.h"

TEST(NamedObject, NamesStartEmptyAndCopyUnderTheObjectsLabel)
{
    BaseClassesTestAsset* asset = NewObject<BaseClassesTestAsset>(kMemTexture);
    ASSERT_NE(nullptr, asset);
    EXPECT_STREQ("", asset->GetName());
    EXPECT_EQ(CommonStringTable::GetEmptyString(), asset->GetName());

    asset->SetName("Rock Diffuse");
    const char* storage = asset->GetName();
    EXPECT_STREQ("Rock Diffuse", storage);
    EXPECT_FALSE(CommonStringTable::IsInBuffer(storage));
    // The heap copy records the object's label just before its count.
    int32_t label;
    std::memcpy(&label, storage - 4, sizeof(label));
    EXPECT_EQ(kMemTexture, label);

    const std::string same = "Rock Diffuse";
    asset->SetName(same.c_str());
    // Equal text, even from another buffer, leaves the same storage pointer in place.
    EXPECT_EQ(storage, asset->GetName());

    asset->SetName("Texture");
    // "Texture" is expected to be a common-table text, so it is stored without a heap copy.
    EXPECT_TRUE(CommonStringTable::IsInBuffer(asset->GetName()));
    asset->SetName(nullptr);
    EXPECT_STREQ("", asset->GetName());

    Object* plain = NewObject<BaseClassesTestThing>();
    EXPECT_STREQ("", plain->GetName());
    // This class is not a NamedObject, so the base SetName is expected to have no effect.
    plain->SetName("ignored");
    EXPECT_STREQ("", plain->GetName());

    DestroySingleObject(asset);
    DestroySingleObject(plain);
}

TEST(NamedObject, NamesWithDifferentLabelsCompareEqual)
{
    InternedString read("Hero", kMemString);
    BaseClassesTestAsset* asset = NewObject<BaseClassesTestAsset>(kMemBaseObject);
    asset->SetName("Hero");
    // Equality goes by text, not by the memory label each copy was made under.
    EXPECT_TRUE(read == InternedString(asset->GetName(), kMemBaseObject));
    EXPECT_STREQ(read.c_str(), asset->GetName());
    DestroySingleObject(asset);
}
