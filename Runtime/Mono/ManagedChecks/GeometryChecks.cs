using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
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

        static void Vec(float x, float y, float z, Vector3 actual, string what)
        {
            if (!(actual.x.Equals(x) && actual.y.Equals(y) && actual.z.Equals(z)))
                throw new CheckFailure(what + ": expected (" + x + ", " + y + ", " + z + "), got (" + actual.x + ", " + actual.y + ", " + actual.z + ")");
        }

        public static void RectanglesContainOverlapAndMoveEdges()
        {
            Rect square = new Rect(0f, 0f, 10f, 10f);
            Expect.True(square.Contains(new Vector2(0f, 0f)), "the minimum corner is inside");
            Expect.True(square.Contains(new Vector2(9.99f, 5f)), "just inside");
            Expect.True(!square.Contains(new Vector2(10f, 5f)) && !square.Contains(new Vector2(5f, 10f)), "the maximum edges are outside");
            Expect.True(square.Contains(new Vector3(5f, 5f, -100f)), "z is ignored");
            Expect.True(!square.Contains(new Vector2(float.NaN, 5f)), "NaN is never inside");
            Expect.True(!new Rect(10f, 10f, -10f, -10f).Contains(new Vector2(5f, 5f)), "an inverted rectangle contains nothing");

            Expect.True(!square.Overlaps(new Rect(10f, 0f, 5f, 5f)), "touching edges do not overlap");
            Expect.True(square.Overlaps(new Rect(9f, 9f, 5f, 5f)), "a corner overlaps");
            Rect inverted = new Rect(10f, 10f, -10f, -10f);
            Expect.True(!inverted.Overlaps(new Rect(2f, 2f, 1f, 1f)), "inverted without the flag");
            Expect.True(!inverted.Overlaps(new Rect(2f, 2f, 1f, 1f), false), "inverted with the flag false");
            Expect.True(inverted.Overlaps(new Rect(2f, 2f, 1f, 1f), true), "inverted with the flag");
            Expect.True(new Rect(2f, 2f, 1f, 1f).Overlaps(inverted, true), "the other rectangle is turned too");

            Rect edges = square;
            edges.xMin = 2f;
            Rectangle(2f, 0f, 8f, 10f, edges, "xMin keeps xMax");
            edges.xMax = 4f;
            Rectangle(2f, 0f, 2f, 10f, edges, "xMax keeps x");
            edges.yMin = 4f;
            edges.yMax = 5f;
            Rectangle(2f, 4f, 2f, 1f, edges, "yMin then yMax");
            edges.x = 7f;
            Rectangle(7f, 4f, 2f, 1f, edges, "x moves and keeps the size");
            Rectangle(1f, 2f, 3f, 4f, Rect.MinMaxRect(1f, 2f, 4f, 6f), "from its corners");
            Rectangle(1f, 2f, 3f, 4f, new Rect(Rect.MinMaxRect(1f, 2f, 4f, 6f)), "copied");
            Rect r = new Rect(1f, 2f, 3f, 4f);
            Expect.True(r.center.x == 2.5f && r.center.y == 4f && r.max.x == 4f && r.max.y == 6f && r.size.x == 3f && r.position.y == 2f, "derived points");

            Expect.True(new Rect(0f, 0f, 1f, 1f) != new Rect(0f, 0f, 1f, 1.0000001f), "the operator is exact");
            Rect nan = new Rect(float.NaN, 0f, 0f, 0f), sameNan = nan;
            Expect.True(nan != sameNan && nan.Equals(sameNan) && !nan.Equals(new Vector4()), "NaN and Equals");
            // Field order x, width, y, height: swapping width and y changes the hash.
            Expect.True(new Rect(1f, 2f, 3f, 4f).GetHashCode() != new Rect(1f, 3f, 2f, 4f).GetHashCode(), "the hash follows the fields");
            Expect.Equal(16, Marshal.SizeOf(typeof(Rect)), "Rect size");
        }

        public static void BoundsRaysAndPlanes()
        {
            Bounds box = new Bounds(new Vector3(0f, 0f, 0f), new Vector3(2f, 2f, 2f));
            Vec(1f, 1f, 1f, box.extents, "extents are half the size");
            Vec(-1f, -1f, -1f, box.min, "min");
            Vec(2f, 2f, 2f, box.size, "size");
            Bounds corner = new Bounds();
            corner.SetMinMax(new Vector3(1f, 1f, 1f), new Vector3(3f, 3f, 3f));
            Vec(2f, 2f, 2f, corner.center, "SetMinMax centre");
            Expect.True(box.Intersects(corner) && corner.Intersects(box), "touching corners intersect");
            corner.center = new Vector3(2.001f, 2f, 2f);
            Expect.True(!box.Intersects(corner), "apart on x");
            Bounds nanBox = new Bounds(new Vector3(float.NaN, 0f, 0f), new Vector3(1f, 1f, 1f));
            Expect.True(!box.Intersects(nanBox), "NaN never intersects");

            Bounds grown = box;
            grown.Encapsulate(new Vector3(0.5f, 0.5f, 0.5f));
            Expect.True(grown == box, "a point inside changes nothing");
            grown.Encapsulate(new Vector3(3f, -1f, 0f));
            Vec(-1f, -1f, -1f, grown.min, "encapsulated min");
            Vec(3f, 1f, 1f, grown.max, "encapsulated max");
            Expect.True(box == new Bounds(new Vector3(1e-6f, 0f, 0f), new Vector3(2f, 2f, 2f)), "approximate equality");
            Expect.True(!box.Equals(new Bounds(new Vector3(1e-6f, 0f, 0f), new Vector3(2f, 2f, 2f))), "Equals is exact");
            Expect.Equal(24, Marshal.SizeOf(typeof(Bounds)), "Bounds size");

            Ray ray = new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 0f, 5f));
            Vec(0f, 0f, 1f, ray.direction, "the direction is normalised");
            Vec(1f, 2f, 3f, ray.origin, "the origin is kept");
            Vec(1f, 2f, 5f, ray.GetPoint(2f), "a point along the ray");
            Vec(0f, 0f, 0f, new Ray(new Vector3(), new Vector3()).direction, "no direction stays zero");
            Expect.Equal(24, Marshal.SizeOf(typeof(Ray)), "Ray size");

            Plane ground = new Plane(new Vector3(0f, 2f, 0f), new Vector3(0f, 1f, 0f));
            Vec(0f, 1f, 0f, ground.normal, "the normal is normalised");
            Expect.Equal(2f, ground.GetDistanceToPoint(new Vector3(5f, 3f, 0f)), "above the plane");
            Expect.Equal(-1f, new Plane(new Vector3(0f, 0f, 3f), 4f).GetDistanceToPoint(new Vector3(0f, 0f, -5f)), "with a distance");
            float enter;
            Expect.True(ground.Raycast(new Ray(new Vector3(0f, 5f, 0f), new Vector3(0f, -1f, 0f)), out enter) && enter == 4f, "a hit at 4: " + enter);
            Expect.True(!ground.Raycast(new Ray(new Vector3(0f, 5f, 0f), new Vector3(1f, 0f, 0f)), out enter) && enter == 0f, "parallel: " + enter);
            Expect.True(!ground.Raycast(new Ray(new Vector3(0f, 5f, 0f), new Vector3(0f, 1f, 0f)), out enter) && enter == -4f, "away: " + enter);
        }

        public static void RangesAndPoses()
        {
            Expect.Equal(7, new RangeInt(3, 4).end, "end");
            Expect.Equal(int.MinValue, new RangeInt(int.MaxValue, 1).end, "end wraps");

            RigidPose identity = RigidPose.identity;
            Vec(0f, 0f, 0f, identity.position, "identity position");
            Expect.True(identity.rotation.x == 0f && identity.rotation.y == 0f && identity.rotation.z == 0f && identity.rotation.w == 1f, "identity rotation");
            Quaternion unnormalised = new Quaternion(1f, 2f, 3f, 4f);
            RigidPose pose = new RigidPose(new Vector3(1f, 2f, 3f), unnormalised);
            Expect.True(pose.rotation.x == 1f && pose.rotation.w == 4f, "the rotation is kept as given");
            Expect.Equal(28, Marshal.SizeOf(typeof(RigidPose)), "RigidPose size");
            Expect.True(pose.ToString().Contains(pose.position.ToString()) && pose.ToString().Contains(pose.rotation.ToString()), "text " + pose);
        }

        public static void GeometryTextIsInvariant()
        {
            System.Globalization.CultureInfo previous = System.Threading.Thread.CurrentThread.CurrentCulture;
            try
            {
                System.Threading.Thread.CurrentThread.CurrentCulture = new System.Globalization.CultureInfo("de-DE");
                Expect.Equal("(x:1.00, y:2.50, width:3.00, height:4.00)", new Rect(1f, 2.5f, 3f, 4f).ToString(), "a rectangle");
                Expect.Equal("(normal:(0.0, 1.0, 0.0), distance:-1.5)", new Plane(new Vector3(0f, 1f, 0f), -1.5f).ToString(), "a plane");
                Expect.Equal("RectOffset (l:1 r:2 t:3 b:4)", new RectOffset(1, 2, 3, 4).ToString(), "an offset");
            }
            finally
            {
                System.Threading.Thread.CurrentThread.CurrentCulture = previous;
            }
        }
    }
}
