using System;
using System.Globalization;
using System.Threading;
using MiruxEngine;

namespace MiruxTests
{
    // Mathf, the vectors and Random on the script side, against values
    // worked out independently in single precision.
    public static class ScriptMathChecks
    {
        // Fields, so the compiler cannot fold the arguments into constants.
        static float s_Five = 5f;
        static float s_Seven = 7f;
        static float s_MinusFive = -5f;

        static void Exact(float expected, float actual, string what)
        {
            if (!expected.Equals(actual))
                throw new CheckFailure(what + ": expected " + expected.ToString("R", CultureInfo.InvariantCulture) + ", got "
                    + actual.ToString("R", CultureInfo.InvariantCulture));
        }

        static void Exact(Vector3 expected, Vector3 actual, string what)
        {
            if (!expected.Equals(actual))
                throw new CheckFailure(what + ": expected " + Text(expected) + ", got " + Text(actual));
        }

        static string Text(Vector3 v)
        {
            return "(" + v.x.ToString("R", CultureInfo.InvariantCulture) + ", " + v.y.ToString("R", CultureInfo.InvariantCulture) + ", "
                + v.z.ToString("R", CultureInfo.InvariantCulture) + ")";
        }

        public static void NormalisationAndEquality()
        {
            Exact(Vector3.zero, Vector3.Normalize(new Vector3(5e-6f, 0f, 0f)), "below the cut-off");
            Exact(Vector3.zero, new Vector3(9.99999975e-06f, 0f, 0f).normalized, "exactly at the cut-off");
            Exact(Vector3.zero, Vector3.zero.normalized, "zero");
            Exact(new Vector3(1f, 0f, 0f), Vector3.Normalize(new Vector3(2e-5f, 0f, 0f)), "just above the cut-off");
            Vector3 inPlace = new Vector3(0f, 3f, 4f);
            inPlace.Normalize();
            Exact(new Vector3(0f, 0.6f, 0.8f), inPlace, "in place");

            Vector2 small2 = new Vector2(5e-6f, 0f);
            small2.Normalize();
            Expect.True(small2.x == 0f && small2.y == 0f, "Vector2 below the cut-off");
            Vector2 unit2 = new Vector2(3f, 4f);
            Vector2 copy = unit2.normalized;
            Expect.True(copy.x == 0.6f && copy.y == 0.8f && unit2.x == 3f, "Vector2.normalized leaves the vector alone");
            Vector4 small4 = Vector4.Normalize(new Vector4(0f, 0f, 0f, 5e-6f));
            Expect.True(small4.w == 0f, "Vector4 below the cut-off");
            Expect.Equal(1f, Vector4.Normalize(new Vector4(0f, 0f, 0f, 2e-5f)).w, "Vector4 above the cut-off");

            Expect.True(new Vector3(0f, 0f, 0f) == new Vector3(3e-6f, 3e-6f, 3e-6f), "squared distance 2.7e-11 is equal");
            Expect.True(!(new Vector3(0f, 0f, 0f) == new Vector3(1e-5f, 0f, 0f)), "squared distance at the tolerance is not");
            Expect.True(new Vector3(0f, 0f, 0f) != new Vector3(1e-5f, 0f, 0f), "!= negates ==");
            Expect.True(new Vector2(0f, 0f) == new Vector2(3e-6f, 3e-6f) && new Vector4() == new Vector4(3e-6f, 3e-6f, 0f, 0f), "Vector2 and Vector4 tolerance");

            Vector2 nan = new Vector2(float.NaN, 0f);
            Vector2 sameNaN = nan;
            Expect.True(!(nan == sameNaN) && nan != sameNaN, "NaN is not == itself");
            Expect.True(nan.Equals((object)new Vector2(float.NaN, 0f)), "Equals treats NaN as NaN");
            Expect.True(!new Vector2(1f, 2f).Equals((object)new Vector3(1f, 2f, 0f)), "Equals with another vector type");
            Expect.True(!new Vector3(1f, 2f, 3f).Equals((object)new Vector3(1f, 2f, 3.0000002f)), "Equals is exact");
        }

        public static void HashCodesFollowEquals()
        {
            int x = BitConverter.ToInt32(BitConverter.GetBytes(1f), 0);
            int y = BitConverter.ToInt32(BitConverter.GetBytes(2f), 0);
            int z = BitConverter.ToInt32(BitConverter.GetBytes(-3f), 0);
            int w = BitConverter.ToInt32(BitConverter.GetBytes(4f), 0);
            Expect.Equal(x ^ (y << 2), new Vector2(1f, 2f).GetHashCode(), "Vector2 hash");
            Expect.Equal(x ^ (y << 2) ^ (z >> 2), new Vector3(1f, 2f, -3f).GetHashCode(), "Vector3 hash");
            Expect.Equal(x ^ (y << 2) ^ (z >> 2) ^ (w >> 1), new Vector4(1f, 2f, -3f, 4f).GetHashCode(), "Vector4 hash");
            // Equal values must hash alike, or a set holds both.
            Vector3 positive = new Vector3(0f, 1f, 0f);
            Vector3 negative = new Vector3(-0f, 1f, 0f);
            Expect.True(positive.Equals((object)negative), "+0 equals -0");
            Expect.Equal(positive.GetHashCode(), negative.GetHashCode(), "+0 and -0 hash alike");
            Vector4 nanA = new Vector4(float.NaN, 0f, 0f, 0f);
            Vector4 nanB = new Vector4(-float.NaN, 0f, 0f, 0f);
            Expect.True(nanA.Equals((object)nanB) && nanA.GetHashCode() == nanB.GetHashCode(), "NaNs hash alike");
        }

        public static void Indexers()
        {
            Vector4 v = new Vector4(1f, 2f, 3f, 4f);
            for (int i = 0; i < 4; i++)
                Expect.Equal(i + 1f, v[i], "Vector4 index " + i);
            v[3] = 9f;
            Expect.Equal(9f, v.w, "Vector4 set w");
            Vector2 two = new Vector2(1f, 2f);
            Vector3 three = new Vector3(1f, 2f, 3f);
            Raise.Expect<IndexOutOfRangeException>(() => { float f = two[2]; }, "Vector2 index 2");
            Raise.Expect<IndexOutOfRangeException>(() => { float f = three[-1]; }, "Vector3 index -1");
            Raise.Expect<IndexOutOfRangeException>(() => { float f = v[4]; }, "Vector4 index 4");
            Raise.Expect<IndexOutOfRangeException>(() => { three[3] = 5f; }, "Vector3 set index 3");
            Expect.True(three.x == 1f && three.y == 2f && three.z == 3f, "a failed set writes nothing");
        }

        public static void TextUsesTheInvariantCulture()
        {
            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            try
            {
                foreach (string culture in new[] { "en-US", "de-DE" })
                {
                    Thread.CurrentThread.CurrentCulture = new CultureInfo(culture);
                    Expect.Equal("(1.0, 2.5, -3.1)", new Vector3(1f, 2.5f, -3.14f).ToString(), "Vector3 under " + culture);
                    Expect.Equal("(0.5, -2.0)", new Vector2(0.5f, -2f).ToString(), "Vector2 under " + culture);
                    Expect.Equal("(1.0, 2.0, 3.0, 4.5)", new Vector4(1f, 2f, 3f, 4.5f).ToString(), "Vector4 under " + culture);
                    Expect.Equal("7.25|x", FormatHelper.Format("{0}|{1}", 7.25f, "x"), "Format under " + culture);
                }
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
            }
        }

        public static void VectorAlgorithms()
        {
            Vector3 x = new Vector3(1f, 0f, 0f);
            Exact(90f, Vector3.Angle(Vector3.zero, x), "angle to zero");
            Exact(0f, Vector3.Angle(new Vector3(0f, 3f, 4f), new Vector3(0f, 3f, 4f)), "angle to itself");
            Exact(180f, Vector3.Angle(x, -x), "opposite");
            Exact(90f, Vector2.Angle(new Vector2(0f, 3f), new Vector2(2f, 0f)), "Vector2 right angle");

            Vector3 target = new Vector3(3f, 4f, 0f);
            Exact(target, Vector3.MoveTowards(Vector3.zero, target, 5f), "a step of the distance lands on the target");
            Exact(target, Vector3.MoveTowards(target, target, -1f), "at the target whatever the step");
            Exact(new Vector3(0.6f, 0.8f, 0f), Vector3.MoveTowards(Vector3.zero, target, 1f), "one unit along");
            Exact(new Vector3(-0.6f, -0.8f, 0f), Vector3.MoveTowards(Vector3.zero, target, -1f), "a negative step moves away");

            Exact(target, Vector3.ClampMagnitude(target, 5f), "within the length");
            Exact(new Vector3(1.5f, 2f, 0f), Vector3.ClampMagnitude(target, 2.5f), "clamped");
            Exact(Vector3.zero, Vector3.Project(target, Vector3.zero), "onto zero");
            Exact(new Vector3(3f, 0f, 0f), Vector3.Project(target, new Vector3(2f, 0f, 0f)), "onto an axis");
            Exact(new Vector3(0f, 4f, 0f), Vector3.ProjectOnPlane(target, new Vector3(2f, 0f, 0f)), "on a plane");
            Exact(new Vector3(1f, 1f, 0f), Vector3.Reflect(new Vector3(1f, -1f, 0f), new Vector3(0f, 1f, 0f)), "reflect");
            Exact(new Vector3(0f, 0f, 1f), Vector3.Cross(x, new Vector3(0f, 1f, 0f)), "cross");
            Exact(new Vector3(0.5f, 1f, 1.5f), Vector3.Lerp(Vector3.zero, new Vector3(1f, 2f, 3f), 0.5f), "lerp");
            Exact(new Vector3(1f, 2f, 3f), Vector3.Lerp(Vector3.zero, new Vector3(1f, 2f, 3f), 7f), "lerp clamps t");
            Exact(5f, Vector3.Distance(target, Vector3.zero), "distance");
            Exact(new Vector3(1f, -2f, 0f), Vector3.Min(new Vector3(1f, 2f, float.NaN), new Vector3(3f, -2f, 0f)), "min; NaN gives the second");

            // Products summed in component order, each partial sum a float:
            // 16777216 + 1 is 16777216 again.
            Exact(16777216f, Vector3.Dot(new Vector3(16777216f, 1f, 1f), Vector3.one), "dot in single precision");
            Exact(16777216f, Vector4.Dot(new Vector4(16777216f, 1f, 1f, 1f), Vector4.one), "Vector4 dot in single precision");

            Vector3 fromTwo = new Vector2(1f, 2f);
            Vector2 fromThree = new Vector3(1f, 2f, 3f);
            Vector4 fromTwoToFour = new Vector2(1f, 2f);
            Vector3 fromFour = new Vector4(1f, 2f, 3f, 4f);
            Expect.True(fromTwo.z == 0f && fromThree.y == 2f && fromTwoToFour.z == 0f && fromTwoToFour.w == 0f && fromFour.z == 3f, "conversions");
        }

        public static void RoundingAndConversions()
        {
            float computedHalf = s_Five / 2f;
            float computedThreeHalves = s_Seven / 2f;
            float computedMinusHalf = s_MinusFive / 2f;
            int[][] table =
            {
                new[] { Mathf.RoundToInt(2.5f), 2 }, new[] { Mathf.RoundToInt(3.5f), 4 }, new[] { Mathf.RoundToInt(-2.5f), -2 },
                new[] { Mathf.RoundToInt(computedHalf), 2 }, new[] { Mathf.RoundToInt(computedThreeHalves), 4 }, new[] { Mathf.RoundToInt(computedMinusHalf), -2 },
                new[] { Mathf.RoundToInt(0.5f), 0 }, new[] { Mathf.RoundToInt(-1.5f), -2 }, new[] { Mathf.RoundToInt(0.49999997f), 0 },
                new[] { Mathf.RoundToInt(2.6f), 3 }, new[] { Mathf.RoundToInt(-2.6f), -3 },
                new[] { Mathf.CeilToInt(float.NaN), 0 }, new[] { Mathf.CeilToInt(1e10f), int.MaxValue }, new[] { Mathf.FloorToInt(-1e10f), int.MinValue },
                new[] { Mathf.RoundToInt(float.PositiveInfinity), int.MaxValue }, new[] { Mathf.FloorToInt(float.NaN), 0 },
                new[] { Mathf.CeilToInt(-1.5f), -1 }, new[] { Mathf.FloorToInt(-1.5f), -2 },
                new[] { Mathf.Abs(int.MinValue), int.MinValue }, new[] { Mathf.Abs(-3), 3 },
            };
            for (int i = 0; i < table.Length; i++)
                Expect.Equal(table[i][1], table[i][0], "conversion row " + i);

            Exact(2f, Mathf.Round(computedHalf), "Round half to even");
            Exact(2f, Mathf.Round(1.5f), "Round 1.5");
            Exact(-2f, Mathf.Round(-1.5f), "Round -1.5");
            Expect.Equal(0f, Mathf.Round(-0.5f), "Round -0.5");
            Exact(1f, Mathf.Sign(-0f), "Sign of -0");
            Exact(1f, Mathf.Sign(0f), "Sign of 0");
            Exact(-1f, Mathf.Sign(float.NaN), "Sign of NaN");
            Exact(3f, Mathf.Abs(-3f), "Abs");
            Expect.True(1f / Mathf.Abs(-0f) > 0f, "Abs clears the sign of -0");
        }

        public static void ClampingAndAngles()
        {
            float[][] table =
            {
                new[] { Mathf.Clamp01(-0.5f), 0f }, new[] { Mathf.Clamp01(1.5f), 1f }, new[] { Mathf.Clamp(5f, 10f, 0f), 10f },
                new[] { Mathf.Clamp(-5, 10, 0), 10f }, new[] { Mathf.Clamp(20f, 10f, 0f), 0f },
                new[] { Mathf.Repeat(-1f, 360f), 359f }, new[] { Mathf.Repeat(720f, 360f), 0f },
                new[] { Mathf.DeltaAngle(10f, 350f), -20f }, new[] { Mathf.DeltaAngle(0f, 180f), 180f },
                new[] { Mathf.LerpAngle(350f, 10f, 0.5f), 360f }, new[] { Mathf.Lerp(2f, 4f, 2f), 4f },
                new[] { Mathf.InverseLerp(3f, 3f, 7f), 0f }, new[] { Mathf.InverseLerp(0f, 10f, 15f), 1f },
                new[] { Mathf.MoveTowards(0f, 10f, 3f), 3f }, new[] { Mathf.MoveTowards(0f, 10f, 30f), 10f },
                new[] { Mathf.MoveTowards(0f, 10f, -3f), -3f },
                new[] { Mathf.Max(), 0f }, new[] { Mathf.Max(1f, float.NaN, 3f, 2f), 3f }, new[] { Mathf.Min(float.NaN, 2f), 2f },
                new[] { Mathf.Log(1f, 10f), 0f }, new[] { Mathf.Log(100f, 10f), 2f },
            };
            for (int i = 0; i < table.Length; i++)
                Exact(table[i][1], table[i][0], "row " + i);
            Expect.True(float.IsNaN(Mathf.Clamp01(float.NaN)), "Clamp01 keeps NaN");
            Expect.True(float.IsNaN(Mathf.Repeat(float.NaN, 360f)), "Repeat keeps NaN");
            Expect.True(1f / Mathf.Log(1f, 0.5f) > 0f, "a zero logarithm is +0");
            Raise.Expect<NullReferenceException>(() => Mathf.Max((float[])null), "Max of a null array");

            Expect.True(Mathf.Approximately(1f, 1.0000009f), "1 and 1.0000009");
            Expect.True(!Mathf.Approximately(1f, 1.000002f), "1 and 1.000002");
            Expect.True(Mathf.Approximately(0f, 1e-40f), "0 and 1e-40");
            Expect.True(!Mathf.Approximately(0f, 1e-37f), "0 and 1e-37");
            Expect.Equal(BitConverter.ToInt32(BitConverter.GetBytes(1.17549435e-38f), 0), BitConverter.ToInt32(BitConverter.GetBytes(Mathf.Epsilon), 0),
                "Epsilon is the smallest normal float");
            Exact(0.5f, Mathf.Sin(0.5235987756f), "Sin through double");
            Exact(8f, Mathf.Pow(2f, 3f), "Pow");
        }

        public static void SmoothDampSteps()
        {
            float velocity = 0f;
            Exact(0.0795717239f, Mathf.SmoothDamp(0f, 10f, ref velocity, 0.3f, float.PositiveInfinity, 0.02f), "output");
            Exact(7.78072786f, velocity, "velocity");

            float atZero = 0f;
            float atFloor = 0f;
            Exact(Mathf.SmoothDamp(0f, 1f, ref atFloor, 0.0001f, 100f, 0.01f), Mathf.SmoothDamp(0f, 1f, ref atZero, 0f, 100f, 0.01f), "smoothTime 0 as 0.0001");
            Exact(atFloor, atZero, "and the same velocity");

            // At the target and moving down: both sides of the overshoot test
            // are false, so the step snaps back onto the target.
            float reached = -5f;
            Exact(3f, Mathf.SmoothDamp(3f, 3f, ref reached, 0.3f, float.PositiveInfinity, 0.02f), "target already reached");
            Exact(0f, reached, "no velocity left");
            float rising = 5f;
            Expect.True(Mathf.SmoothDamp(3f, 3f, ref rising, 0.3f, float.PositiveInfinity, 0.02f) > 3f, "moving up it leaves the target");

            float overshoot = 1000f;
            Exact(1f, Mathf.SmoothDamp(0f, 1f, ref overshoot, 0.3f, float.PositiveInfinity, 0.1f), "a step past the target lands on it");
            Exact(0f, overshoot, "with no velocity");

            float angular = 0f;
            float angle = Mathf.SmoothDampAngle(350f, 10f, ref angular, 0.3f, float.PositiveInfinity, 0.02f);
            Expect.True(angle > 350f && angle < 351f && angular > 0f, "the short way past 360: " + angle);

            Vector3 vectorVelocity = Vector3.zero;
            Vector3 output = Vector3.SmoothDamp(Vector3.zero, new Vector3(10f, 0f, 0f), ref vectorVelocity, 0.3f, float.PositiveInfinity, 0.02f);
            Exact(new Vector3(0.0795717239f, 0f, 0f), output, "Vector3 output");
            Exact(new Vector3(7.78072786f, 0f, 0f), vectorVelocity, "Vector3 velocity");
            Vector3 fast = new Vector3(1000f, 0f, 0f);
            Exact(new Vector3(1f, 0f, 0f), Vector3.SmoothDamp(Vector3.zero, new Vector3(1f, 0f, 0f), ref fast, 0.3f, float.PositiveInfinity, 0.1f), "Vector3 lands");
            Exact(Vector3.zero, fast, "Vector3 velocity reset");
            Vector3 limited = Vector3.zero;
            Vector3 slow = Vector3.SmoothDamp(Vector3.zero, new Vector3(10f, 0f, 0f), ref limited, 1f, 1f, 0.02f);
            Expect.True(slow.x > 0f && slow.x < 0.02f, "the change is clamped to maxSpeed·smoothTime: " + slow.x);
        }

        // The C++ side seeds the generator from 42 first.
        public static void RandomFromSeed42()
        {
            Exact(0.000857710955f, MiruxEngine.Random.value, "value");
            Exact(6.65796423f, MiruxEngine.Random.Range(2f, 10f), "float range");
            Expect.Equal(5, MiruxEngine.Random.Range(0, 6), "int range");
            Expect.Equal(5, MiruxEngine.Random.Range(5, 5), "an empty range");
            Exact(2f, MiruxEngine.Random.Range(2f, 2f), "a float range of one value");
        }

        public static int RangeOfFive()
        {
            return MiruxEngine.Random.Range(5, 5);
        }

        public static void SpherePointsAreUnitLength()
        {
            for (int i = 0; i < 16; i++)
            {
                Vector3 point = MiruxEngine.Random.onUnitSphere;
                Expect.True(Math.Abs(point.magnitude - 1f) < 1e-6f, "point " + i + " at " + Text(point));
            }
        }
    }
}
