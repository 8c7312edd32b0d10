/*
 * Checks PreloadData's serialized form in two ways. The generated type tree must list the name,
 * asset and dependency fields in that order with the expected element types. An object written to
 * memory and read back into a second object must keep the name, both asset references and the
 * dependency strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/SceneTestSupport.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/TypeTree.h"

TEST(PreloadDataTest, TypeTreeNamesItsFieldsInOrder)
{
    PreloadData* preload = NewObject<PreloadData>();
    TypeTree tree;
    GenerateTypeTree(*preload, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("PreloadData", root.Type());
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // m_Name comes from the named-object base, which Transfer writes before the two arrays.
    EXPECT_EQ((std::vector<std::string>{"m_Name:string", "m_Assets:vector", "m_Dependencies:vector"}), fields);
    EXPECT_STREQ("PPtr<Object>", root.FindChildByPath("m_Assets.Array.data").Type());
    EXPECT_STREQ("string", root.FindChildByPath("m_Dependencies.Array.data").Type());
    DestroySingleObject(preload);
}

TEST(PreloadDataTest, AssetsAndDependenciesSurviveACopy)
{
    PreloadData* source = NewObject<PreloadData>();
    source->SetName("preload");
    // One reference points at the source itself and one is null, so the copy checks that both a
    // live ID and an empty reference come through.
    source->GetAssets().push_back(PPtr<Object>::FromInstanceID(source->GetInstanceID()));
    source->GetAssets().push_back(PPtr<Object>());
    source->GetDependencies().push_back(core::string("bundle-a"));
    source->GetDependencies().push_back(core::string("bundle-b"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*source, bytes, 0);

    PreloadData* copy = NewObject<PreloadData>();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_STREQ("preload", copy->GetName());
    ASSERT_EQ(2u, copy->GetAssets().size());
    EXPECT_EQ(source->GetInstanceID(), copy->GetAssets()[0].GetInstanceID());
    EXPECT_EQ(0, copy->GetAssets()[1].GetInstanceID());
    ASSERT_EQ(2u, copy->GetDependencies().size());
    EXPECT_EQ("bundle-b", copy->GetDependencies()[1]);
    DestroySingleObject(copy);
    DestroySingleObject(source);
}
