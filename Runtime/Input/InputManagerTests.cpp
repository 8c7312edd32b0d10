/*
 * Exercises the input manager on a fresh, reset instance per test: the default axis list, key axis
 * rise, fall and snap, per-frame key edges, joystick dead zone, inversion and row merging, mouse
 * axes, and the button queries. Frames are driven by ProcessInput with a fixed delta of 0.1
 * followed by EndInputFrame, so key axes with sensitivity or gravity 3 move by 0.3 per frame. The
 * last two tests write the settings to memory and read them back, including a checked read of
 * version 1 data that must gain the Submit and Cancel axes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
::testing::Environment* const s_InputManagerTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, InputManager>);

// Every test starts from a new manager holding the 18 default axes, so indices into the list
// follow the default table order.
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Input = NewObject<InputManager>();
        m_Input->Reset();
    }
    void TearDown() override { DestroySingleObject(m_Input); }

    void Press(const char* key, bool down) { m_Input->SetKeyState(KeyNameToCode(key), down); }

    // One frame at dt = 0.1: input, then the end of the frame.
    float Frame(const char* axis)
    {
        // The axis is read between ProcessInput and EndInputFrame, where the frame's press bits
        // are still set.
        m_Input->ProcessInput(0.1f);
        const float value = m_Input->GetAxis(axis);
        m_Input->EndInputFrame();
        return value;
    }

    InputAxis& AxisAt(size_t index) { return m_Input->GetAxes()[index]; }

    InputManager* m_Input = nullptr;
};
}

// Index 10 is the joystick "Vertical", the only default axis with inversion, and index 17 is
// "Cancel".
TEST_F(InputManagerTest, DefaultAxesInOrder)
{
    const char* const names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                                 "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                                 "Submit", "Submit", "Cancel"};
    ASSERT_EQ(18u, m_Input->GetAxes().size());
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(core::string(names[i]), AxisAt(i).GetName()) << i;
    EXPECT_EQ(KeyNameToCode("right"), AxisAt(0).m_PositiveButton);
    EXPECT_EQ(KeyNameToCode("a"), AxisAt(0).m_AltNegativeButton);
    EXPECT_EQ(0.19f, AxisAt(10).m_DeadZone);
    EXPECT_TRUE(AxisAt(10).m_Invert);
    EXPECT_EQ(KeyNameToCode("joystick button 1"), AxisAt(17).m_AltPositiveButton);
}

TEST_F(InputManagerTest, KeyAxisRisesWithSensitivityReturnsWithGravityAndSnaps)
{
    Press("right", true);
    const float rising[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : rising)
        EXPECT_NEAR(expected, Frame("Horizontal"), 1e-5);
    Press("right", false);
    const float falling[] = {0.7f, 0.4f, 0.1f, 0.0f, 0.0f};
    for (float expected : falling)
        EXPECT_NEAR(expected, Frame("Horizontal"), 1e-5);

    Press("right", true);
    Frame("Horizontal");
    // Two frames of "right" give 0.6; pressing "left" then snaps to 0 before falling by 0.3 per
    // frame.
    EXPECT_NEAR(0.6f, Frame("Horizontal"), 1e-5);
    Press("right", false);
    Press("left", true);
    // Snap: the opposite direction jumps to 0 in that frame, then decreases.
    EXPECT_EQ(0.0f, Frame("Horizontal"));
    EXPECT_NEAR(-0.3f, Frame("Horizontal"), 1e-5);
    EXPECT_EQ(-1.0f, m_Input->GetAxisRaw("Horizontal"));
}

// After one frame at 0.3, holding both directions keeps 0.3 while the raw value drops to 0.
TEST_F(InputManagerTest, BothDirectionsKeepTheValueAndRawIsZero)
{
    Press("right", true);
    Frame("Horizontal");
    Press("left", true);
    EXPECT_NEAR(0.3f, Frame("Horizontal"), 1e-5);
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal"));
}

// Press and release before any frame: held is clear, but the press bit keeps GetKey, GetButton and
// GetAnyKey true until EndInputFrame.
TEST_F(InputManagerTest, KeyPressedAndReleasedBetweenFramesCountsInTheNextFrame)
{
    const KeyCode space = KeyNameToCode("space");
    m_Input->SetKeyState(space, true);
    m_Input->SetKeyState(space, false);
    EXPECT_TRUE(m_Input->GetKey(space));
    EXPECT_TRUE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKeyUp(space));
    EXPECT_TRUE(m_Input->GetButton("Jump"));
    EXPECT_TRUE(m_Input->GetAnyKey());
    m_Input->EndInputFrame();
    EXPECT_FALSE(m_Input->GetKey(space));
    EXPECT_FALSE(m_Input->GetAnyKey());

    // Repeated reports of a state add nothing.
    m_Input->SetKeyState(space, true);
    m_Input->EndInputFrame();
    m_Input->SetKeyState(space, true);
    EXPECT_FALSE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKey(space));
    // Outside the table: ignored.
    m_Input->SetKeyState(-1, true);
    // 670 is one past the last key code, so the report is dropped.
    m_Input->SetKeyState(670, true);
    EXPECT_FALSE(m_Input->GetKey(670));
}

// Axis 9 is the joystick "Horizontal" with joystick number 0, so values written to row 1 reach it
// through the merge into row 0. A stick of -1 stays -1 because it is not below the clamp and
// rescales to exactly -1.
TEST_F(InputManagerTest, JoystickAxesDeadZoneInversionAndTheStrongestAxis)
{
    struct Case
    {
        float stick;
        float expected;
    };
    const Case cases[] = {{0.1f, 0.0f}, {0.19f, 0.0f}, {0.6f, (0.6f - 0.19f) / (1.0f - 0.19f)}, {-1.0f, -1.0f}, {-0.6f, -(0.6f - 0.19f) / (1.0f - 0.19f)}};
    for (const Case& c : cases)
    {
        m_Input->SetJoystickAxis(1, 0, c.stick);
        m_Input->ProcessInput(0.1f);
        EXPECT_NEAR(c.expected, AxisAt(9).m_Value, 1e-6) << c.stick;
    }
    // The default joystick "Vertical" reports the negated stick.
    m_Input->SetJoystickAxis(1, 1, 0.6f);
    m_Input->ProcessInput(0.1f);
    EXPECT_NEAR(-(0.6f - 0.19f) / (1.0f - 0.19f), m_Input->GetAxis("Vertical"), 1e-6);

    // Keyboard at 0.3, joystick at -0.5: the joystick is stronger.
    m_Input->SetJoystickAxis(1, 0, -0.5f);
    Press("right", true);
    m_Input->ProcessInput(0.1f);
    EXPECT_NEAR(0.3f, AxisAt(0).m_Value, 1e-6);
    EXPECT_EQ(AxisAt(9).m_Value, m_Input->GetAxis("Horizontal"));
}

// -0.7 beats 0.4 by magnitude; at 0.5 against -0.5 the earlier row 1 wins.
TEST_F(InputManagerTest, JoystickRowsMergeByMagnitudeWithTheLowerRowWinningTies)
{
    m_Input->SetJoystickAxis(1, 3, 0.4f);
    m_Input->SetJoystickAxis(2, 3, -0.7f);
    m_Input->ProcessInput(0.1f);
    EXPECT_EQ(-0.7f, m_Input->GetJoystickAxis(0, 3));
    m_Input->SetJoystickAxis(1, 3, 0.5f);
    m_Input->SetJoystickAxis(2, 3, -0.5f);
    m_Input->ProcessInput(0.1f);
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(0, 3));
    // Row 17 and axis 28 are one past the ends; writes are dropped and reads give 0.
    m_Input->SetJoystickAxis(17, 0, 1.0f);
    m_Input->SetJoystickAxis(0, 28, 1.0f);
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(17, 0));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(0, 28));
}

TEST_F(InputManagerTest, RawQueriesMouseAxesButtonsAndInertTypes)
{
    m_Input->SetMouseDelta(20.0f, -10.0f);
    m_Input->SetScroll(1.0f, 3.0f);
    Press("left ctrl", true);
    m_Input->ProcessInput(0.1f);
    EXPECT_FLOAT_EQ(2.0f, m_Input->GetAxisRaw("Mouse X"));
    EXPECT_FLOAT_EQ(-1.0f, m_Input->GetAxisRaw("Mouse Y"));
    EXPECT_FLOAT_EQ(0.3f, m_Input->GetAxis("Mouse ScrollWheel"));
    EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Fire1"));

    // Negative buttons count for ButtonDown; mouse and joystick axes never do.
    Press("left", true);
    EXPECT_TRUE(m_Input->GetButtonDown("Horizontal"));
    EXPECT_FALSE(m_Input->GetButtonDown("Mouse X"));
    EXPECT_FALSE(m_Input->GetButton("Nothing"));
    EXPECT_EQ(0.0f, m_Input->GetAxis("Nothing"));

    // Type 5 is no known type, so ProcessInput leaves its 0.25 untouched; GetButton still sees its
    // held button while GetButtonDown, which checks the type, does not.
    InputAxis inert("Inert");
    inert.m_Type = 5;
    inert.m_Value = 0.25f;
    inert.m_PositiveButton = KeyNameToCode("left");
    m_Input->GetAxes().push_back(inert);
    m_Input->ProcessInput(0.1f);
    EXPECT_EQ(0.25f, m_Input->GetAxis("Inert"));
    EXPECT_TRUE(m_Input->GetButton("Inert"));
    EXPECT_FALSE(m_Input->GetButtonDown("Inert"));

    // Clears the inert axis's value and the held "left" key alike.
    m_Input->ResetInputAxes();
    EXPECT_EQ(0.0f, m_Input->GetAxis("Inert"));
    EXPECT_FALSE(m_Input->GetKey(KeyNameToCode("left")));
}

// Button 37 is written as a name, and reading that name back gives code 0.
TEST_F(InputManagerTest, AxesAreStoredWithButtonNamesAndReadBack)
{
    AxisAt(0).m_PositiveButton = 37;  // a number without a name: stored as ""
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToMemory(*m_Input, bytes, kReadWriteFromSerializedFile);

    // The count, then "Horizontal" and its empty descriptive names, then "left".
    uint32_t count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(18u, count);
    const char* const horizontal = reinterpret_cast<const char*>(bytes.data()) + 8;
    EXPECT_EQ(0, std::memcmp(horizontal, "Horizontal", 10));
    uint32_t negativeLength;
    std::memcpy(&negativeLength, bytes.data() + 4 + 4 + 12 + 4 + 4, 4);
    EXPECT_EQ(4u, negativeLength);

    InputManager* copy = NewObject<InputManager>();
    ReadObjectFromMemory(*copy, bytes, kReadWriteFromSerializedFile);
    ASSERT_EQ(18u, copy->GetAxes().size());
    EXPECT_EQ(0, copy->GetAxes()[0].m_PositiveButton);
    EXPECT_EQ(KeyNameToCode("left"), copy->GetAxes()[0].m_NegativeButton);
    // The hash is rebuilt during the read, so name queries work on the copy.
    EXPECT_EQ(InputAxisNameHash("Horizontal"), copy->GetAxes()[0].GetNameHash());
    EXPECT_EQ(0.19f, copy->GetAxes()[10].m_DeadZone);
    EXPECT_TRUE(copy->GetAxes()[10].m_Invert);
    EXPECT_EQ(2, copy->GetAxes()[10].m_Type);
    DestroySingleObject(copy);
}

namespace
{
// Stored input settings of version 1: one axis, named "Submit" already.
struct InputManagerTestVersion1
{
    MIRUX_DECLARE_SERIALIZE(InputManager)
    std::vector<InputAxis> axes;
};

// Stores only the axis list under the manager's field name and reports version 1, so the manager's
// checked read treats it as old data.
template<class TransferFunction>
void InputManagerTestVersion1::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(axes, "m_Axes");
}
}

// A type tree is generated for the version 1 layout, the data is written with it, and the manager
// reads it through the checked reader. The one stored axis keeps its "x" button and is followed by
// the two Submit rows and the Cancel row.
TEST_F(InputManagerTest, CheckedReadOfVersionOneAppendsSubmitAndCancel)
{
    InputManagerTestVersion1 stored;
    stored.axes.push_back(InputAxis("Submit"));
    stored.axes[0].m_PositiveButton = KeyNameToCode("x");

    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    generator.SetObjectRange(&stored, sizeof(stored));
    generator.Transfer(stored, "Base");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        writer.Transfer(stored, "Base");
        writer.GetCachedWriter().Finish();
    }
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kReadWriteFromSerializedFile, m_Input->GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    m_Input->VirtualTransfer(reader);
    reader.EndReadObject();

    ASSERT_EQ(4u, m_Input->GetAxes().size());
    EXPECT_EQ(KeyNameToCode("x"), AxisAt(0).m_PositiveButton);
    EXPECT_EQ(core::string("Submit"), AxisAt(1).GetName());
    EXPECT_EQ(KeyNameToCode("return"), AxisAt(1).m_PositiveButton);
    EXPECT_EQ(core::string("Submit"), AxisAt(2).GetName());
    EXPECT_EQ(core::string("Cancel"), AxisAt(3).GetName());
}
