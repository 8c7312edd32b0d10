/*
 * Writes curve records with the test support helpers and checks what they store. This covers the
 * names, type names and byte sizes in the type tree and the byte offsets in the stream. It also
 * checks how class numbers read back as registry types through both the streamed and the checked
 * reader. The last test confirms that reads replace existing keys and keep the wrap modes of an
 * empty curve.
 */
#include "Modules/Animation/Clip/CurveRecords.h"

#include <gtest/gtest.h>

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/Clip/CompressedAnimationCurve.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"

TEST(CurveRecords, PropertyCurveLayoutsAndTheClassNumberField)
{
    FloatCurve floatCurve;
    floatCurve.curve.AddKey(Keyframe(0.0f, 1.0f));
    floatCurve.attribute = "m_Intensity";
    floatCurve.path = "Lamp";
    // ID 130 only needs to be registered; the next test asserts that it is.
    floatCurve.classType = TypeRegistry::Get().FindTypeByPersistentID(130);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    AnimationTestWriteRecord(floatCurve, bytes, tree);

    const TypeTreeIterator node = tree.Root().FindChildByPath("record");
    EXPECT_STREQ("FloatCurve", node.Type());
    EXPECT_EQ(std::vector<std::string>({ "curve", "attribute", "path", "classID", "script" }), AnimationTestChildNames(node));
    EXPECT_STREQ("AnimationCurve", node.FindChildByPath("curve").Type());
    EXPECT_STREQ("Type*", node.FindChildByPath("classID").Type());
    EXPECT_EQ(4, node.FindChildByPath("classID").GetNode()->m_ByteSize);
    EXPECT_STREQ("PPtr<MonoScript>", node.FindChildByPath("script").Type());
    // key (16) + wrap modes + "m_Intensity" padded + "Lamp" + class + script.
    const size_t curveBytes = 4 + 16 + 12;
    // After the curve, "m_Intensity" takes a 4-byte length plus 11 characters padded to 12, and
    // "Lamp" takes 4 + 4. Then come the 4-byte class number and the 12-byte script reference, 40
    // bytes in all.
    EXPECT_EQ(curveBytes + 4 + 12 + 4 + 4 + 4 + 12, bytes.size());
    // The class number follows the attribute (16 bytes) and the path (8 bytes).
    EXPECT_EQ(130, StreamValueAt<int32_t>(bytes, curveBytes + 16 + 8));

    PPtrCurve pptrCurve;
    dynamic_array<uint8_t> pptrBytes(kMemTempAlloc);
    TypeTree pptrTree(kMemTypeTree);
    AnimationTestWriteRecord(pptrCurve, pptrBytes, pptrTree);
    const TypeTreeIterator pptrNode = pptrTree.Root().FindChildByPath("record");
    EXPECT_EQ(std::vector<std::string>({ "curve", "attribute", "path", "classID", "script" }), AnimationTestChildNames(pptrNode));
    // The dynamic array is stored as an Array node whose element node is named data.
    const TypeTreeIterator pptrKey = pptrNode.FindChildByPath("curve.Array.data");
    EXPECT_STREQ("PPtrKeyframe", pptrKey.Type());
    EXPECT_EQ(std::vector<std::string>({ "time", "value" }), AnimationTestChildNames(pptrKey));
    EXPECT_STREQ("PPtr<Object>", pptrKey.FindChildByPath("value").Type());

    QuaternionCurve rotation;
    TypeTree rotationTree(kMemTypeTree);
    dynamic_array<uint8_t> rotationBytes(kMemTempAlloc);
    AnimationTestWriteRecord(rotation, rotationBytes, rotationTree);
    EXPECT_EQ(std::vector<std::string>({ "curve", "path" }), AnimationTestChildNames(rotationTree.Root().FindChildByPath("record")));
}

TEST(CurveRecords, ClassNumbersReadAsTypesInBothReaders)
{
    const Type* named = TypeRegistry::Get().FindTypeByPersistentID(130);
    ASSERT_NE(nullptr, named);
    const struct
    {
        int32_t stored;
        const Type* expected;
    } cases[] = {
        { -1, nullptr },
        { 130, named },
        { 98765, TypeRegistry::Get().GetTypeOrPlaceholder(98765) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        FloatCurve written;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree(kMemTypeTree);
        AnimationTestWriteRecord(written, bytes, tree);
        // The class number sits 16 bytes from the end, ahead of the 12-byte script reference, so
        // each case patches it in the written bytes.
        SetStreamValueAt<int32_t>(bytes, bytes.size() - 16, c.stored);

        FloatCurve streamed;
        // Both readers start from a set type, so the -1 case shows that a read clears it to null.
        streamed.classType = named;
        AnimationTestStreamReadRecord(streamed, bytes);
        EXPECT_EQ(c.expected, streamed.classType);
        FloatCurve checked;
        checked.classType = named;
        AnimationTestCheckedReadRecord(checked, bytes, tree);
        EXPECT_EQ(c.expected, checked.classType);
        if (c.expected != nullptr)
        {
            // Even the placeholder for an unknown number reports that number back, so writing it
            // again stores the same class number.
            EXPECT_EQ(c.stored, c.expected->GetPersistentTypeID());
        }
    }
}

TEST(CurveRecords, ReadsTakeTheStoredKeyCount)
{
    PPtrCurve written;
    written.curve.push_back(PPtrKeyframe(0.0f, PPtr<Object>::FromInstanceID(0)));
    written.curve.push_back(PPtrKeyframe(0.5f, PPtr<Object>::FromInstanceID(0)));
    written.path = "Body/Face";
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    AnimationTestWriteRecord(written, bytes, tree);

    PPtrCurve streamed;
    PPtrCurve checked;
    for (PPtrCurve* read : { &streamed, &checked })
    {
        // Five keys already present show that a read leaves exactly the stored two, not the stored
        // keys plus leftovers.
        for (int i = 0; i < 5; ++i)
            read->curve.push_back(PPtrKeyframe(9.0f, PPtr<Object>()));
    }
    AnimationTestStreamReadRecord(streamed, bytes);
    AnimationTestCheckedReadRecord(checked, bytes, tree);
    for (const PPtrCurve* read : { &streamed, &checked })
    {
        ASSERT_EQ(2u, read->curve.size());
        EXPECT_EQ(0.5f, read->curve[1].time);
        EXPECT_EQ("Body/Face", std::string(read->path.c_str()));
    }

    // An empty rotation curve keeps its stored wrap modes.
    QuaternionCurve emptyRotation;
    emptyRotation.curve.SetPreInfinity(2);
    emptyRotation.curve.SetPostInfinity(4);
    dynamic_array<uint8_t> rotationBytes(kMemTempAlloc);
    TypeTree rotationTree(kMemTypeTree);
    AnimationTestWriteRecord(emptyRotation, rotationBytes, rotationTree);
    // An empty curve writes its zero key count and the 12 bytes that follow the keys, then the
    // empty path's 4-byte length.
    EXPECT_EQ(4u + 12u + 4u, rotationBytes.size());
    QuaternionCurve readRotation;
    // The reader starts with one key, so a count of zero shows the read cleared it.
    readRotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf()));
    AnimationTestCheckedReadRecord(readRotation, rotationBytes, rotationTree);
    EXPECT_EQ(0, readRotation.curve.GetKeyCount());
    EXPECT_EQ(2, readRotation.curve.GetPreInfinity());
    EXPECT_EQ(4, readRotation.curve.GetPostInfinity());
}
