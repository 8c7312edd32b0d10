using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using MiruxEngine;

namespace MiruxTests
{
    public static class GeometryChecks
    {
        static void Rectangle(float x, float y, float width, float height, Rect actual, string what)
        {
            if (!(actual.x.Equals(x) && actual.y.Equals(y) && actual.width.Equals(width) && actual.height.Equals(height)))
                throw new CheckFailure(what + ": expected (" + x + ", " + y + ", " + width + ", " + height + "), got (" + actual.x + ", " + actual.y
                    + ", " + actual.width + ", " + actual.height + ")");
        }

        static IntPtr RecordOf(RectOffset offset)
        {
            return (IntPtr)typeof(RectOffset).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(offset);
        }

        public static void OffsetsAddAndRemoveInFloat()
        {
            RectOffset offset = new RectOffset();
            offset.left = 1;
            offset.right = 2;
            offset.top = 3;
            offset.bottom = 4;
            Rectangle(9f, 7f, 103f, 57f, offset.Add(new Rect(10f, 10f, 100f, 50f)), "added");
            Rectangle(11f, 13f, 97f, 43f, offset.Remove(new Rect(10f, 10f, 100f, 50f)), "removed");

            // Offsets whose int sum overflows still grow the rectangle.
            RectOffset huge = new RectOffset(int.MaxValue, int.MaxValue, 0, 0);
            Expect.Equal(-2, huge.horizontal, "the int sum wraps");
            Expect.True(huge.Add(new Rect(0f, 0f, 1f, 1f)).width > 4e9f, "added width " + huge.Add(new Rect(0f, 0f, 1f, 1f)).width);
            Expect.True(huge.Remove(new Rect(0f, 0f, 1f, 1f)).width < -4e9f, "removed width " + huge.Remove(new Rect(0f, 0f, 1f, 1f)).width);

            // Each offset is summed on its own, in float, left first.
            RectOffset uneven = new RectOffset(16777217, -16777216, 0, 0);
            Rectangle(-16777216f, 0f, 0f, 1f, uneven.Add(new Rect(0f, 0f, 0f, 1f)), "float sums in order");
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void DropBorrowedOffset(RectOffset owner)
        {
            RectOffset borrowed = new RectOffset(owner, RecordOf(owner));
            Expect.Equal(5, borrowed.left, "a borrowed record reads its owner's values");
            borrowed.right = 6;
        }

        // A borrowed record stays with its owner when the borrower is finalised.
        public static void BorrowedOffsetsLeaveTheRecordAlone()
        {
            RectOffset owner = new RectOffset(5, 0, 0, 0);
            for (int i = 0; i < 20; i++)
                DropBorrowedOffset(owner);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Expect.Equal(5, owner.left, "the owner's left");
            Expect.Equal(6, owner.right, "the borrower wrote the owner's record");
            GC.KeepAlive(owner);
        }
    }
}
