/*
 * Tests the event's field reset and its ownership of the command name across copying, assignment,
 * self-assignment and renaming with its own text. It also tests the queue's first-in first-out
 * order, its bounds checks on positional access and erasing, and its search from the back. Every
 * queue test except one uses a local queue; that one only checks that the process queue exists
 * after start-up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Input/InputEvent.h"

namespace
{
// Init runs before the type is set, so every other field is zero and the name is null.
InputEvent MakeQueuedEvent(int type, int display)
{
    InputEvent event;
    event.Init(display);
    event.type = type;
    return event;
}
}

TEST(InputEventTest, InitClearsEveryFieldAndKeepsTheDisplay)
{
    InputEvent event;
    event.type = InputEvent::kMouseDrag;
    event.mousePositionX = 3.0f;
    event.button = 2;
    event.pressure = 1.0f;
    event.clickCount = 4;
    event.character = 'a';
    event.guiValue = 99;
    event.SetCommandName("Copy");

    // Init(5) resets every field set above, including guiValue and the name, and keeps only
    // display 5.
    event.Init(5);
    EXPECT_EQ(InputEvent::kIgnore, event.type);
    EXPECT_EQ(5, event.displayIndex);
    EXPECT_EQ(0.0f, event.mousePositionX);
    EXPECT_EQ(0, event.button);
    EXPECT_EQ(0.0f, event.pressure);
    EXPECT_EQ(0, event.clickCount);
    EXPECT_EQ(0, event.character);
    EXPECT_EQ(0u, event.guiValue);
    EXPECT_EQ(nullptr, event.GetCommandName());
}

TEST(InputEventTest, CopiesOwnTheirCommandName)
{
    InputEvent original;
    original.SetCommandName("Paste");
    original.guiValue = 0x123456789ull;

    InputEvent copy(original);
    ASSERT_NE(nullptr, copy.GetCommandName());
    // The different pointers show that the copy allocated its own text.
    EXPECT_NE(original.GetCommandName(), copy.GetCommandName());
    EXPECT_STREQ("Paste", copy.GetCommandName());
    EXPECT_EQ(0x123456789ull, copy.guiValue);

    InputEvent assigned;
    assigned.SetCommandName("SelectAll");
    assigned = original;
    EXPECT_STREQ("Paste", assigned.GetCommandName());
    EXPECT_NE(original.GetCommandName(), assigned.GetCommandName());

    // Clearing the original's name must leave the copy's text untouched.
    original.SetCommandName(nullptr);
    EXPECT_STREQ("Paste", copy.GetCommandName());

    // Assigning from itself, and renaming with its own text, keep the text intact.
    assigned = *&assigned;
    EXPECT_STREQ("Paste", assigned.GetCommandName());
    // Renaming with its own pointer works because SetCommandName copies the text before freeing
    // the old one.
    assigned.SetCommandName(assigned.GetCommandName());
    EXPECT_STREQ("Paste", assigned.GetCommandName());
}

TEST(InputEventQueueTest, ProcessQueueExistsAfterStartUp)
{
    ASSERT_NE(nullptr, GetInputEventQueue());
}

TEST(InputEventQueueTest, PushAndPopInOrder)
{
    InputEventQueue queue;
    InputEvent out = MakeQueuedEvent(InputEvent::kMouseMove, 7);
    out.SetCommandName("kept");
    // Popping from an empty queue returns false and leaves out fully intact, including its name.
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(InputEvent::kMouseMove, out.type);
    EXPECT_EQ(7, out.displayIndex);
    EXPECT_STREQ("kept", out.GetCommandName());

    InputEvent named = MakeQueuedEvent(InputEvent::kMouseDown, 0);
    named.SetCommandName("Cut");
    queue.Push(named);
    queue.Push(MakeQueuedEvent(InputEvent::kMouseUp, 1));
    // The local event is cleared after the push, which shows the queue holds its own copy of
    // "Cut".
    named.SetCommandName(nullptr);
    EXPECT_EQ(2, queue.Count());

    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(InputEvent::kMouseDown, out.type);
    EXPECT_STREQ("Cut", out.GetCommandName());
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(InputEvent::kMouseUp, out.type);
    // The second pop assigns a nameless event, which frees the "Cut" copy that out was holding.
    EXPECT_EQ(nullptr, out.GetCommandName());
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(0, queue.Count());
}

TEST(InputEventQueueTest, PositionalAccessAndErase)
{
    InputEventQueue queue;
    // The types are 0 to 3, so each event's type also records its starting position.
    for (int type = 0; type < 4; ++type)
        queue.Push(MakeQueuedEvent(type, 0));

    ASSERT_NE(nullptr, queue.At(2));
    EXPECT_EQ(2, queue.At(2)->type);
    EXPECT_EQ(nullptr, queue.At(4));
    EXPECT_EQ(nullptr, queue.At(-1));

    // Erasing position 1 shifts types 2 and 3 down; the two out-of-range erases do nothing,
    // leaving 3 events.
    queue.EraseAt(1);
    queue.EraseAt(10);
    queue.EraseAt(-1);
    ASSERT_EQ(3, queue.Count());
    EXPECT_EQ(0, queue.At(0)->type);
    EXPECT_EQ(2, queue.At(1)->type);
    EXPECT_EQ(3, queue.At(2)->type);

    queue.Clear();
    EXPECT_EQ(0, queue.Count());
    EXPECT_EQ(nullptr, queue.At(0));
}

TEST(InputEventQueueTest, FindLastForDisplay)
{
    InputEventQueue queue;
    queue.Push(MakeQueuedEvent(InputEvent::kMouseDown, 0));
    queue.Push(MakeQueuedEvent(InputEvent::kMouseMove, 1));
    queue.Push(MakeQueuedEvent(InputEvent::kMouseUp, 0));

    // Display 0 appears at positions 0 and 2, and the search from the back returns position 2.
    EXPECT_EQ(queue.At(2), queue.FindLastForDisplay(0));
    EXPECT_EQ(queue.At(1), queue.FindLastForDisplay(1));
    EXPECT_EQ(nullptr, queue.FindLastForDisplay(2));
}
