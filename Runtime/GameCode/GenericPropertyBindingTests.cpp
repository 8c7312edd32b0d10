/*
 * A fresh binding with two accessor pairs is made for each test. The tests check name-to-hash
 * binding, index lookup, value access through the bound curve, the 16-property limit and the error
 * on overflow. A plain struct stands in for the target object and is cast to and from Object*.
 */
#include "Runtime/GameCode/GenericPropertyBinding.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Stands for a light: the binding only passes the target through.
struct PropertyBindingTestLight
{
    float intensity = 1.0f;
    bool halo = false;
};

PropertyBindingTestLight& PropertyBindingTestLightOf(Object* target)
{
    // Only the accessors cast back; the binding passes the pointer along unchanged, so the struct
    // never has to be a real Object.
    return *reinterpret_cast<PropertyBindingTestLight*>(target);
}

float GetPropertyBindingTestIntensity(Object* target, const BoundCurve&)
{
    return PropertyBindingTestLightOf(target).intensity;
}

void SetPropertyBindingTestIntensity(Object* target, const BoundCurve&, float value)
{
    PropertyBindingTestLightOf(target).intensity = value;
}

float GetPropertyBindingTestHalo(Object* target, const BoundCurve&)
{
    return PropertyBindingTestLightOf(target).halo ? 1.0f : 0.0f;
}

void SetPropertyBindingTestHalo(Object* target, const BoundCurve&, float value)
{
    // Any value farther than 0.001 from zero turns the halo on: 1.0 gives true, while 0.0005 gives
    // false.
    PropertyBindingTestLightOf(target).halo = value > 0.001f || value < -0.001f;
}

class GenericPropertyBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration order fixes the slots: m_DrawHalo is index 0 and m_Intensity is index 1,
        // which the tests below rely on.
        m_Binding.Register("m_DrawHalo", GetNonObjectType(100001), &GetPropertyBindingTestHalo, &SetPropertyBindingTestHalo);
        m_Binding.Register("m_Intensity", GetNonObjectType(100002), &GetPropertyBindingTestIntensity, &SetPropertyBindingTestIntensity);
    }

    GenericPropertyBinding m_Binding;
};

TEST_F(GenericPropertyBindingTest, ACurveBindsByExactNameAndDrivesThePropertyThroughItsAccessors)
{
    const struct
    {
        const char* attribute;
        bool objectReference;
        bool binds;
    } cases[] = {
        { "m_Intensity", false, true },
        { "m_Intensity ", false, false },
        { "m_intensity", false, false },
        { "m_Intensity", true, false },
        { "", false, false },
    };
    for (const auto& c : cases)
    {
        GenericBinding binding;
        // Only the exact text binds; a trailing space, a lower-case letter, an object-reference
        // curve or the empty name all fail.
        EXPECT_EQ(c.binds, m_Binding.GenerateBinding(c.attribute, c.objectReference, binding)) << "'" << c.attribute << "'";
        if (c.binds)
        {
            EXPECT_EQ(CRC32End(CRC32Update(CRC32Begin(), c.attribute, strlen(c.attribute))), binding.attribute);
        }
    }

    GenericBinding binding;
    ASSERT_TRUE(m_Binding.GenerateBinding("m_Intensity", false, binding));
    BoundCurve bound;
    EXPECT_EQ(GetNonObjectType(100002), m_Binding.BindValue(binding, bound.customBindingIndex));
    EXPECT_EQ(1, bound.customBindingIndex);

    PropertyBindingTestLight light;
    bound.targetObject = reinterpret_cast<Object*>(&light);
    bound.customBinding = &m_Binding;
    // Reads through slot 1's getter, which sees the struct's default intensity of 1.
    EXPECT_EQ(1.0f, bound.customBinding->GetFloatValue(bound));
    bound.customBinding->SetFloatValue(bound, 2.5f);
    EXPECT_EQ(2.5f, light.intensity);
    // Object references have no meaning here.
    bound.customBinding->SetPPtrValue(bound, 42);
    EXPECT_EQ(0, bound.customBinding->GetPPtrValue(bound));

    GenericBinding halo;
    ASSERT_TRUE(m_Binding.GenerateBinding("m_DrawHalo", false, halo));
    EXPECT_EQ(GetNonObjectType(100001), m_Binding.BindValue(halo, bound.customBindingIndex));
    // BindValue has just set the index to 0, so the same bound curve now reaches the halo setter.
    bound.customBinding->SetFloatValue(bound, 1.0f);
    EXPECT_TRUE(light.halo);
}

TEST_F(GenericPropertyBindingTest, BindValueRefusesObjectReferencesUnknownHashesAndASeventeenthProperty)
{
    GenericBinding binding;
    ASSERT_TRUE(m_Binding.GenerateBinding("m_Intensity", false, binding));
    int32_t index = -7;
    binding.isPPtrCurve = 1;
    EXPECT_EQ(nullptr, m_Binding.BindValue(binding, index));
    binding.isPPtrCurve = 0;
    binding.attribute ^= 1;
    EXPECT_EQ(nullptr, m_Binding.BindValue(binding, index));
    // A failed BindValue leaves the index at its sentinel.
    EXPECT_EQ(-7, index);

    // Two slots are already taken, so this adds 14 fillers; repeating one name is allowed and
    // fills a new slot each time.
    for (int i = m_Binding.GetPropertyCount(); i < GenericPropertyBinding::kMaxProperties; ++i)
        EXPECT_TRUE(m_Binding.Register("m_Filler", GetNonObjectType(100002), &GetPropertyBindingTestIntensity, &SetPropertyBindingTestIntensity));
    LogCapture log;
    EXPECT_FALSE(m_Binding.Register("m_Range", GetNonObjectType(100002), &GetPropertyBindingTestIntensity, &SetPropertyBindingTestIntensity));
    EXPECT_TRUE(log.HasMessageContaining("m_Range"));
    // The refused name never got a slot, so it does not bind.
    EXPECT_FALSE(m_Binding.GenerateBinding("m_Range", false, binding));
}

TEST(PropertyNameToID, ANullNameIsMinusOneAndANameItsShaderPropertyHandle)
{
    // PropertyNameToID is compared with PropertyNameToId on the same name, and a null name gives
    // -1.
    EXPECT_EQ(-1, PropertyNameToID(nullptr));
    EXPECT_EQ(PropertyNameToId("_GenericBindingTestColor"), PropertyNameToID("_GenericBindingTestColor"));
    EXPECT_NE(-1, PropertyNameToID("_GenericBindingTestColor"));
}
}
