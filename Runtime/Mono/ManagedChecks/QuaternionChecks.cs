using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using MiruxEngine;

namespace MiruxTests
{
    public static class QuaternionChecks
    {
        static string Text(Quaternion q)
        {
            return "(" + q.x.ToString("R") + ", " + q.y.ToString("R") + ", " + q.z.ToString("R") + ", " + q.w.ToString("R") + ")";
        }

        static void Components(Quaternion expected, Quaternion actual, float tolerance, string what)
        {
            if (!(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance && Math.Abs(expected.z - actual.z) <= tolerance
                && Math.Abs(expected.w - actual.w) <= tolerance))
                throw new CheckFailure(what + ": expected " + Text(expected) + ", got " + Text(actual));
        }

        static void Point(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            if (!(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance && Math.Abs(expected.z - actual.z) <= tolerance))
                throw new CheckFailure(what + ": expected (" + expected.x + ", " + expected.y + ", " + expected.z + "), got (" + actual.x + ", " + actual.y + ", "
                    + actual.z + ")");
        }

        // Expected values computed apart from the engine, in double precision.
        public static void EulerAnglesConvertBothWays()
        {
            object[][] table =
            {
                // euler degrees, quaternion, (0, 0, 1) turned
                new object[] { new Vector3(0f, 90f, 0f), new Quaternion(0f, 0.7071068f, 0f, 0.7071068f), new Vector3(1f, 0f, 0f) },
                new object[] { new Vector3(90f, 0f, 0f), new Quaternion(0.7071068f, 0f, 0f, 0.7071068f), new Vector3(0f, -1f, 0f) },
                new object[] { new Vector3(0f, 0f, 90f), new Quaternion(0f, 0f, 0.7071068f, 0.7071068f), new Vector3(0f, 0f, 1f) },
                new object[] { new Vector3(30f, 45f, 60f), new Quaternion(0.3919038f, 0.2005621f, 0.3604234f, 0.8223631f),
                    new Vector3(0.6123724f, -0.5f, 0.6123724f) },
            };
            foreach (object[] row in table)
            {
                Vector3 euler = (Vector3)row[0];
                string what = "Euler(" + euler.x + ", " + euler.y + ", " + euler.z + ")";
                Quaternion q = Quaternion.Euler(euler.x, euler.y, euler.z);
                Components((Quaternion)row[1], q, 1e-6f, what);
                Components(q, Quaternion.Euler(euler), 0f, what + " from a vector");
                Point((Vector3)row[2], q * new Vector3(0f, 0f, 1f), 1e-6f, what + " turns (0, 0, 1)");
            }

            // z acts first, then x, then y.
            Quaternion composed = Quaternion.Euler(0f, 45f, 0f) * Quaternion.Euler(30f, 0f, 0f) * Quaternion.Euler(0f, 0f, 60f);
            Components(composed, Quaternion.Euler(30f, 45f, 60f), 1e-6f, "the order is y, x, z");

            Point(new Vector3(30f, 45f, 60f), Quaternion.Euler(30f, 45f, 60f).eulerAngles, 1e-4f, "(30, 45, 60) read back");
            Point(new Vector3(330f, 0f, 0f), Quaternion.Euler(-30f, 0f, 0f).eulerAngles, 1e-4f, "a negative angle reads back positive");
            Point(new Vector3(0f, 270f, 0f), Quaternion.Euler(0f, -90f, 0f).eulerAngles, 1e-4f, "-90 about y");
            Point(new Vector3(0f, 90f, 0f), new Quaternion(0f, 0.7071068f * 3f, 0f, 0.7071068f * 3f).eulerAngles, 1e-4f, "a long quaternion is normalised first");
            Point(new Vector3(0f, 0f, 0f), new Quaternion(0f, 0f, 0f, 9e-6f).eulerAngles, 0f, "a nearly zero quaternion reads as the identity");

            Quaternion set = new Quaternion();
            set.eulerAngles = new Vector3(30f, 45f, 60f);
            Components(Quaternion.Euler(30f, 45f, 60f), set, 0f, "eulerAngles set");
        }

        public static void MakePositiveKeepsAnglesNearZeroAndAFullTurn()
        {
            MethodInfo makePositive = typeof(Quaternion).GetMethod("Internal_MakePositive", BindingFlags.NonPublic | BindingFlags.Static);
            Expect.True(makePositive != null, "Internal_MakePositive exists");
            float[,] table =
            {
                { -90f, 270f }, { 359.999f, 359.999f - 360f }, { -0.005f, -0.005f }, { 359.99f, 359.99f }, { 400f, 40f },
                { -0.00572957797f, -0.00572957797f }, { 359.994263f, 359.994263f }, { -0.0058f, -0.0058f + 360f },
            };
            for (int i = 0; i < table.GetLength(0); i++)
            {
                Vector3 result = (Vector3)makePositive.Invoke(null, new object[] { new Vector3(table[i, 0], table[i, 0], table[i, 0]) });
                Expect.True(result.x == table[i, 1] && result.y == table[i, 1] && result.z == table[i, 1],
                    "MakePositive(" + table[i, 0].ToString("R") + "): expected " + table[i, 1].ToString("R") + ", got " + result.x.ToString("R"));
            }
            Vector3 nan = (Vector3)makePositive.Invoke(null, new object[] { new Vector3(float.NaN, 0f, 0f) });
            Expect.True(float.IsNaN(nan.x), "NaN stays NaN");
        }

        public static void ProductsFollowTheirSumsAndDoNotNormalise()
        {
            Quaternion quarter = Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f));
            Components(Quaternion.AngleAxis(180f, new Vector3(0f, 1f, 0f)), quarter * quarter, 1e-6f, "two quarter turns");
            Components(quarter, Quaternion.identity * quarter, 0f, "the identity on the left");
            Components(quarter, quarter * Quaternion.identity, 0f, "the identity on the right");
            Components(new Quaternion(0f, 0f, 0f, -1f), new Quaternion(1f, 0f, 0f, 0f) * new Quaternion(1f, 0f, 0f, 0f), 0f, "i·i = -1");
            Components(new Quaternion(0f, 0f, 1f, 0f), new Quaternion(1f, 0f, 0f, 0f) * new Quaternion(0f, 1f, 0f, 0f), 0f, "i·j = k");
            Components(new Quaternion(0f, 0f, -1f, 0f), new Quaternion(0f, 1f, 0f, 0f) * new Quaternion(1f, 0f, 0f, 0f), 0f, "j·i = -k");

            Point(new Vector3(0f, -7f, 0f), new Quaternion(2f, 0f, 0f, 0f) * new Vector3(0f, 1f, 0f), 0f, "a long quaternion scales the point");
            Point(new Vector3(1f, 0f, 0f), new Quaternion(0f, 0f, 0f, 0f) * new Vector3(1f, 0f, 0f), 0f, "the zero quaternion leaves the point");
        }

        public static void EqualityAnglesAndTurnsTowards()
        {
            Quaternion minusIdentity = new Quaternion(0f, 0f, 0f, -1f);
            Expect.True(!(Quaternion.identity == minusIdentity), "identity == its negation is false");
            Expect.True(Quaternion.identity != minusIdentity, "and != is its negation");
            Expect.Equal(0f, Quaternion.Angle(Quaternion.identity, minusIdentity), "no angle between a quaternion and its negation");

            Quaternion q = Quaternion.Euler(10f, 20f, 30f);
            Quaternion copy = q;
            Expect.True(q == copy, "q == q");
            Expect.True(q == q * Quaternion.AngleAxis(0.1f, new Vector3(0f, 1f, 0f)), "a tenth of a degree is equal");
            Expect.True(q != q * Quaternion.AngleAxis(0.2f, new Vector3(0f, 1f, 0f)), "a fifth of a degree is not");

            Quaternion nan = new Quaternion(float.NaN, 0f, 0f, 1f);
            Quaternion nanCopy = nan;
            Expect.True(!(nan == nanCopy), "== is false with NaN");
            Expect.True(nan.Equals((object)nan), "Equals treats NaN as NaN");
            Expect.True(!q.Equals((object)new Vector4(q.x, q.y, q.z, q.w)), "Equals with another type is false");
            Expect.True(!q.Equals((object)new Quaternion(q.x, q.y, q.z, -q.w)), "Equals compares exactly");
            Quaternion plusZero = new Quaternion(0f, 0f, 0f, 1f);
            Quaternion minusZero = new Quaternion(-0f, 0f, -0f, 1f);
            Expect.True(plusZero.Equals((object)minusZero), "Equals takes -0 for 0");
            Expect.Equal(plusZero.GetHashCode(), minusZero.GetHashCode(), "and so does the hash");
            Expect.Equal(nan.GetHashCode(), new Quaternion(-float.NaN, 0f, 0f, 1f).GetHashCode(), "NaNs hash alike");
            Expect.True(new Quaternion(1f, 2f, 3f, 4f).GetHashCode() != new Quaternion(4f, 3f, 2f, 1f).GetHashCode(), "the components are mixed by place");

            float angle = Quaternion.Angle(Quaternion.identity, Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f)));
            Expect.True(Math.Abs(angle - 90f) < 1e-3f, "a quarter turn is 90 degrees: " + angle);
            Expect.Equal(0f, Quaternion.Angle(new Quaternion(0f, 0f, 0f, 2f), Quaternion.identity), "a dot above 1 is cut to 1");

            Quaternion from = Quaternion.identity;
            Quaternion to = Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f));
            // A zero angle returns `to` itself; a unit quaternion's rounded
            // self-dot may stay below 1, leaving a tiny angle to step over.
            Quaternion halfTurn = new Quaternion(0f, 1f, 0f, 0f);
            Quaternion same = Quaternion.RotateTowards(halfTurn, halfTurn, 5f);
            Expect.True(same.x == 0f && same.y == 1f && same.z == 0f && same.w == 0f, "from == to returns to itself");
            Components(to, Quaternion.RotateTowards(to, to, 5f), 1e-6f, "from == to stays there");
            Components(to, Quaternion.RotateTowards(from, to, 500f), 1e-6f, "a step past the angle ends at to");
            Quaternion step = Quaternion.RotateTowards(from, to, 30f);
            Expect.True(Math.Abs(Quaternion.Angle(from, step) - 30f) < 1e-3f && Math.Abs(Quaternion.Angle(step, to) - 60f) < 1e-3f, "a step of 30 degrees");
            Quaternion away = Quaternion.RotateTowards(from, to, -10f);
            Expect.True(Math.Abs(Quaternion.Angle(away, to) - 100f) < 1e-3f, "a negative step turns away: " + Quaternion.Angle(away, to));
        }

        public static void ConstructorsOfTheNativeSide()
        {
            Components(Quaternion.identity, Quaternion.AngleAxis(90f, new Vector3(1e-6f, 0f, 0f)), 0f, "an axis of 1e-6 gives the identity");
            Components(new Quaternion(0.7071068f, 0f, 0f, 0.7071068f), Quaternion.AngleAxis(90f, new Vector3(2e-6f, 0f, 0f)), 1e-6f,
                "an axis of 2e-6 is normalised");
            Components(Quaternion.identity, Quaternion.FromToRotation(new Vector3(0f, 9e-6f, 0f), new Vector3(1f, 0f, 0f)), 0f, "from a vector under 1e-5");
            Quaternion turn = new Quaternion();
            turn.SetFromToRotation(new Vector3(1f, 0f, 0f), new Vector3(0f, 0f, -4f));
            Point(new Vector3(0f, 0f, -1f), turn * new Vector3(1f, 0f, 0f), 1e-6f, "SetFromToRotation");

            Quaternion look = Quaternion.LookRotation(new Vector3(2f, 0f, 0f));
            Point(new Vector3(1f, 0f, 0f), look * new Vector3(0f, 0f, 1f), 1e-6f, "forward along x");
            Point(new Vector3(0f, 1f, 0f), look * new Vector3(0f, 1f, 0f), 1e-6f, "up stays up by default");
            Quaternion tilted = Quaternion.LookRotation(new Vector3(0f, 0f, 1f), new Vector3(1f, 1f, 0f));
            Point(new Vector3(0.7071068f, 0.7071068f, 0f), tilted * new Vector3(0f, 1f, 0f), 1e-6f, "up in the plane of forward and upwards");

            Quaternion half = Quaternion.Slerp(Quaternion.identity, Quaternion.AngleAxis(120f, new Vector3(0f, 1f, 0f)), 0.5f);
            Components(Quaternion.AngleAxis(60f, new Vector3(0f, 1f, 0f)), half, 1e-6f, "Slerp halfway on a wide arc");
            Quaternion far = Quaternion.AngleAxis(-120f, new Vector3(0f, 1f, 0f));
            Quaternion shortWay = Quaternion.Slerp(Quaternion.identity, new Quaternion(-far.x, -far.y, -far.z, -far.w), 0.5f);
            Components(Quaternion.AngleAxis(-60f, new Vector3(0f, 1f, 0f)), shortWay, 1e-6f, "Slerp takes the shorter arc");
            Components(new Quaternion(-1f, -2f, -3f, 4f), Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f)), 0f, "the inverse is the conjugate");
        }

        public static void TextUsesOneDecimalInEveryCulture()
        {
            Quaternion q = new Quaternion(1f, 2.5f, -3.14f, 0.70710677f);
            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            try
            {
                Expect.Equal("(1.0, 2.5, -3.1, 0.7)", q.ToString(), "the text form");
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                Expect.Equal("(1.0, 2.5, -3.1, 0.7)", q.ToString(), "the text form under de-DE");
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
            }
        }

        public static void LayoutsAreTheNativeOnes()
        {
            Expect.Equal(16, Marshal.SizeOf(typeof(Quaternion)), "Quaternion bytes");
            Expect.Equal(64, Marshal.SizeOf(typeof(Matrix4x4)), "Matrix4x4 bytes");
            Expect.Equal(16, Marshal.SizeOf(typeof(Keyframe)), "Keyframe bytes");
            Expect.Equal(12, (int)Marshal.OffsetOf(typeof(Quaternion), "w"), "w last");
            Expect.Equal(4, (int)Marshal.OffsetOf(typeof(Matrix4x4), "m10"), "column-major");
            Expect.Equal(48, (int)Marshal.OffsetOf(typeof(Matrix4x4), "m03"), "translation in column 3");
        }
    }
}
