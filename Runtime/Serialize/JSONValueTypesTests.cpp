/*
 * Checks the JSON forms of engine value types by writing each value as member "v" with JSONWrite
 * and reading member text back with JSONRead. The tests compare exact output text, confirm that
 * absent members keep the value the read started from, and cover conversions from other JSON
 * kinds. They also exercise the serializedVersion rules of rects, layer masks, gradients and
 * curves, arrays of objects, and object references. For references, a test persistent manager with
 * a fixed arithmetic mapping stands in when kJSONFileReferences is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/JSONValueTypes.h"
#include "Runtime/Serialize/TestPersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Wraps the value as member "v" of the root object, so every expected text begins with {"v":.
template<class T>
std::string Write(const T& value, uint32_t options = 0)
{
    JSONWrite writer(options);
    writer.Transfer(value, "v");
    core::string text;
    writer.OutputToString(text);
    return text.c_str();
}

// Reads {"v": member} into a value that starts as `value`.
template<class T>
T Read(const std::string& member, T value, uint32_t options = 0)
{
    // The member text is placed under "v" exactly as given, so the test can pass malformed kinds
    // such as a bare number.
    const std::string text = "{\"v\":" + member + "}";
    JSONRead reader(text.c_str(), options);
    reader.Transfer(value, "v");
    // This checks that member "v" was found, not that its components were. A component-less or
    // wrongly kinded value still passes here.
    EXPECT_TRUE(reader.DidReadLastProperty()) << text;
    return value;
}

// Gives file references a checkable mapping. Instance id 1203 becomes file index 12 and path id 3
// << 40 = 3298534883328, and the reverse function turns these back into 1203. One is constructed
// before the calls that pass kJSONFileReferences.
class FileReferences : public TestPersistentManager
{
public:
    FileReference InstanceIDToFileReference(int32_t id) override
    {
        FileReference reference;
        reference.fileIndex = id / 100;
        // The shift by 40 puts the path id above the 32-bit range, so the test also proves that
        // m_PathID is carried as a 64-bit number.
        reference.pathID = int64_t(id % 100) << 40;
        return reference;
    }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        return reference.fileIndex * 100 + int32_t(reference.pathID >> 40);
    }
};
}

TEST(JSONValueTypes, VectorsAndColoursAreObjectsOfTheirComponents)
{
    // Floats are written as doubles, so whole numbers print with ".0".
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":-2.5,\"z\":0.5}}", Write(Vector3f(1.0f, -2.5f, 0.5f)));
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0}}", Write(Quaternionf(1.0f, 2.0f, 3.0f, 4.0f)));
    EXPECT_EQ("{\"v\":{\"r\":1,\"g\":2,\"b\":3,\"a\":255}}", Write(ColorRGBA32(1, 2, 3, 255)));
    EXPECT_EQ("{\"v\":{\"r\":0.5,\"g\":0.0,\"b\":1.0,\"a\":1.0}}", Write(ColorRGBAf(0.5f, 0.0f, 1.0f)));

    // Missing components keep their values; the order in the text is free.
    const Vector3f partial = Read("{\"x\":1}", Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Vector3f(1.0f, 5.0f, 6.0f), partial);
    // Members may come in any order, and the string "3.5" is converted to the float 3.5 for x.
    const Vector2f swapped = Read("{\"y\":2,\"x\":\"3.5\"}", Vector2f(0.0f, 0.0f));
    EXPECT_EQ(3.5f, swapped.x);
    EXPECT_EQ(2.0f, swapped.y);
    // Another kind reads no component but counts as present.
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), Read("7", Vector3f(4.0f, 5.0f, 6.0f)));

    // 300 is expected to wrap to 44 (300 mod 256), -1 to wrap to 255, and the absent a to keep its
    // starting 9.
    const ColorRGBA32 narrowed = Read("{\"r\":300,\"g\":true,\"b\":-1}", ColorRGBA32(9, 9, 9, 9));
    EXPECT_EQ(44, narrowed.r);
    EXPECT_EQ(0, narrowed.g);
    EXPECT_EQ(255, narrowed.b);
    EXPECT_EQ(9, narrowed.a);

    // AABB reads through its own Transfer template. The partial m_Center replaces only y, so x and
    // z keep the starting 5.
    const AABB box = Read("{\"m_Center\":{\"y\":2},\"m_Extent\":{\"x\":1,\"y\":1,\"z\":1}}", AABB(Vector3f(5, 5, 5), Vector3f(0, 0, 0)));
    EXPECT_EQ(Vector3f(5.0f, 2.0f, 5.0f), box.GetCenter());
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), box.GetExtent());
}

TEST(JSONValueTypes, MatrixMembersGoRowByRow)
{
    Matrix4x4f matrix;
    // Each element holds its own native index, so the printed value of each member shows which
    // slot it came from. For example, e01 prints 4.0.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    const std::string text = Write(matrix);
    // e10 is row 1, column 0: native element 1.
    EXPECT_EQ(0u, text.find("{\"v\":{\"e00\":0.0,\"e01\":4.0,\"e02\":8.0,\"e03\":12.0,\"e10\":1.0,"));
    // The full text read back must restore every element, which proves the remap is its own
    // inverse.
    JSONRead reader(text.c_str(), 0);
    Matrix4x4f copy;
    reader.Transfer(copy, "v");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i), copy.m_Data[i]) << i;

    // Only e10 is given, so only native element 1 changes. Element 4, which e01 names, is expected
    // to keep 0.
    const Matrix4x4f one = Read("{\"e10\":5}", Matrix4x4f());
    EXPECT_EQ(5.0f, one.m_Data[1]);
    EXPECT_EQ(0.0f, one.m_Data[4]);
}

TEST(JSONValueTypes, VersionedTypesWriteTheirVersionFirst)
{
    const JSONRect rect = { 1.0f, 2.0f, 3.0f, 4.0f };
    // The version is written before the fields, and as the string "2" rather than a number.
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0}}", Write(rect));
    JSONRect read = { 0, 0, 0, 0 };
    // Text without serializedVersion still fills all four fields.
    read = Read("{\"x\":1,\"y\":2,\"width\":3,\"height\":4}", read);
    EXPECT_EQ(4.0f, read.height);

    // 32 is bit 5. A writer never applies the version 1 expansion, so the value prints unchanged.
    const JSONLayerMask mask = { 32 };
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", Write(mask));
    // A missing serializedVersion counts as version 1. The number 2 and the string "2" both count
    // as version 2. 32768 leaves bit 5 clear, so it gains nothing. "{}" keeps the starting 0x20,
    // and because that counts as version 1 with bit 5 set, it also gains the upper sixteen bits.
    const struct
    {
        const char* member;
        uint32_t expected;
    } masks[] = {
        // Version 1 kept 16 layers: bit 5 stood for the upper half too.
        { "{\"m_Bits\":32}", 0xFFFF0020u },
        { "{\"serializedVersion\":\"1\",\"m_Bits\":33}", 0xFFFF0021u },
        { "{\"serializedVersion\":2,\"m_Bits\":32}", 32u },
        { "{\"serializedVersion\":\"2\",\"m_Bits\":32}", 32u },
        { "{\"m_Bits\":32768}", 0x8000u },
        { "{}", 0xFFFF0020u },
    };
    for (const auto& c : masks)
    {
        // Starting from 0x20 is what makes the "{}" case expand to 0xFFFF0020.
        JSONLayerMask value = { 0x20 };
        EXPECT_EQ(c.expected, Read(c.member, value).m_Bits) << c.member;
    }
}

TEST(JSONValueTypes, GradientsReadBothVersionsAndValidKeyCounts)
{
    Gradient gradient;
    const std::string text = Write(gradient);
    // A default gradient writes white keys and two colour keys and two alpha keys.
    EXPECT_EQ(0u, text.find("{\"v\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0,\"g\":1.0,\"b\":1.0,\"a\":1.0},"));
    EXPECT_NE(std::string::npos, text.find("\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2}}"));

    // Version 1 keys are byte colours.
    const Gradient old = Read("{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255},\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2}", Gradient());
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), old.GetKey(0));
    const Gradient current = Read("{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.25,\"g\":0,\"b\":0,\"a\":1}}", Gradient());
    EXPECT_EQ(0.25f, current.GetKey(0).r);

    // A colour key count of 0 is expected to come back as 2 keys at times 0 and 65535, with the
    // ctime0 value of 100 not kept. The second key is expected to carry key0's colour.
    const Gradient none = Read("{\"serializedVersion\":2,\"key0\":{\"r\":0.5,\"g\":0.5,\"b\":0,\"a\":1},\"ctime0\":100,\"m_NumColorKeys\":0}", Gradient());
    EXPECT_EQ(2, none.GetColorKeyCount());
    EXPECT_EQ(0, none.GetColorTime(0));
    EXPECT_EQ(65535, none.GetColorTime(1));
    EXPECT_EQ(0.5f, none.GetKey(1).r);
    EXPECT_EQ(0.5f, none.GetKey(1).g);
    // Counts are bytes: 200 is limited to the eight keys there are, 257 is
    // cut to 1 and completed to 2.
    const Gradient many = Read("{\"m_NumColorKeys\":200,\"m_NumAlphaKeys\":257}", Gradient());
    EXPECT_EQ(8, many.GetColorKeyCount());
    EXPECT_EQ(2, many.GetAlphaKeyCount());
}

TEST(JSONValueTypes, CurvesKeepTheirKeysAndWrapModes)
{
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    curve.AddKey(AnimationCurve::Keyframe(1.0f, 2.0f, 0.5f, 0.25f));
    const std::string text = Write(curve);
    // Each key carries its own serializedVersion. The wrap modes print as 2 and the rotation order
    // as 4, which are the defaults of a new curve.
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Curve\":["
              "{\"serializedVersion\":\"2\",\"time\":0.0,\"value\":1.0,\"inSlope\":0.0,\"outSlope\":0.0},"
              "{\"serializedVersion\":\"2\",\"time\":1.0,\"value\":2.0,\"inSlope\":0.5,\"outSlope\":0.25}],"
              "\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}}",
        text);
    JSONRead reader(text.c_str(), 0);
    AnimationCurve copy;
    reader.Transfer(copy, "v");
    ASSERT_EQ(2, copy.GetKeyCount());
    EXPECT_EQ(1.0f, copy.GetKeys()[0].value);
    EXPECT_EQ(0.25f, copy.GetKeys()[1].outSlope);

    // Only m_PreInfinity is given, so the key list stays empty and the other fields keep their
    // defaults.
    const AnimationCurve partial = Read("{\"m_PreInfinity\":1}", AnimationCurve());
    EXPECT_EQ(0, partial.GetKeyCount());
    EXPECT_EQ(WrapModeFromInternal(1), partial.GetPreInfinity());
    EXPECT_EQ(WrapModeFromInternal(2), partial.GetPostInfinity());
    EXPECT_EQ(4, partial.GetRotationOrder());

    // A key array of another kind reads nothing and says so.
    LogCapture log;
    // The read starts from the two-key curve, and a number where the key array belongs leaves
    // those keys in place while an error is logged.
    const AnimationCurve refused = Read("{\"m_Curve\":5}", curve);
    EXPECT_EQ(2, refused.GetKeyCount());
    EXPECT_TRUE(log.HasMessageContaining("Unexpected node type."));
}

TEST(JSONValueTypes, ArraysHoldOneObjectPerElement)
{
    const std::vector<Vector2f> points = { Vector2f(1.0f, 2.0f), Vector2f(3.0f, 4.0f) };
    // Each vector element is a nested object, not a flat list of numbers.
    EXPECT_EQ("{\"v\":[{\"x\":1.0,\"y\":2.0},{\"x\":3.0,\"y\":4.0}]}", Write(points));
    dynamic_array<JSONInt3> cells(kMemTempAlloc);
    // The array takes the length of the JSON array. Elements missing a member, and the null
    // element, are expected to read as zeros.
    cells = Read("[{\"x\":1},{\"z\":3},null]", cells);
    ASSERT_EQ(3u, cells.size());
    EXPECT_EQ(1, cells[0].x);
    EXPECT_EQ(0, cells[0].z);
    EXPECT_EQ(3, cells[1].z);
    EXPECT_EQ(0, cells[2].y);
}

TEST(JSONValueTypes, ObjectReferencesAreInstanceIdsOrFileReferences)
{
    PPtr<Object> none;
    // A null reference writes instance id 0 with path id 0.
    EXPECT_EQ("{\"v\":{\"m_FileID\":0,\"m_PathID\":0}}", Write(none));
    PPtr<Object> some;
    some.SetInstanceID(1203);
    EXPECT_EQ("{\"v\":{\"m_FileID\":1203,\"m_PathID\":0}}", Write(some));
    // Without the option, the path id 5 is ignored and the instance id is m_FileID itself.
    EXPECT_EQ(77, Read("{\"m_FileID\":77,\"m_PathID\":5}", PPtr<Object>()).GetInstanceID());

    FileReferences files;
    // With the option, 1203 is written as file 12 and path id 3 << 40. Reading that pair back
    // yields 1203.
    EXPECT_EQ("{\"v\":{\"m_FileID\":12,\"m_PathID\":3298534883328}}", Write(some, kJSONFileReferences));
    EXPECT_EQ(1203, Read("{\"m_FileID\":12,\"m_PathID\":3298534883328}", PPtr<Object>(), kJSONFileReferences).GetInstanceID());
}
