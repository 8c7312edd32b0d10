using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MiruxEngine;

namespace MiruxTests
{
    public static class ColorChecks
    {
        static void Channels(float r, float g, float b, float a, Color actual, string what)
        {
            if (!(actual.r.Equals(r) && actual.g.Equals(g) && actual.b.Equals(b) && actual.a.Equals(a)))
                throw new CheckFailure(what + ": expected (" + r + ", " + g + ", " + b + ", " + a + "), got (" + actual.r + ", " + actual.g + ", "
                    + actual.b + ", " + actual.a + ")");
        }

        static void NearChannels(float r, float g, float b, float a, Color actual, string what)
        {
            if (Math.Abs(actual.r - r) > 1e-5f || Math.Abs(actual.g - g) > 1e-5f || Math.Abs(actual.b - b) > 1e-5f || Math.Abs(actual.a - a) > 1e-5f)
                Channels(r, g, b, a, actual, what);
        }

        static void Invoke(object target, string method, object[] arguments)
        {
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;
            try
            {
                (target as Type ?? target.GetType()).GetMethod(method, flags).Invoke(target is Type ? null : target, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static Gradient NewGradient()
        {
            return new Gradient();
        }

        public static void NewGradientIsWhiteEverywhere()
        {
            Gradient gradient = new Gradient();
            foreach (float time in new float[] { -1f, 0f, 0.3f, 1f, 5f, float.NaN, float.NegativeInfinity })
                Channels(1f, 1f, 1f, 1f, gradient.Evaluate(time), "at " + time);
        }

        // The native side gave this gradient red at 0 and blue at 1 with
        // alpha 0.25 to 0.75, blended.
        public static void BlendedGradientClampsTime(Gradient gradient)
        {
            NearChannels(1f, 0f, 0f, 0.25f, gradient.Evaluate(-1f), "below 0 reads the first key");
            NearChannels(0.5f, 0f, 0.5f, 0.5f, gradient.Evaluate(0.5f), "halfway");
            NearChannels(0f, 0f, 1f, 0.75f, gradient.Evaluate(2f), "above 1 reads the last key");
            NearChannels(0f, 0f, 1f, 0.75f, gradient.Evaluate(float.PositiveInfinity), "infinity reads the last key");
        }

        // The same keys in fixed mode: each key holds until its time.
        public static void FixedGradientHoldsKeys(Gradient gradient)
        {
            NearChannels(1f, 0f, 0f, 0.25f, gradient.Evaluate(-1f), "below 0");
            NearChannels(0f, 0f, 1f, 0.75f, gradient.Evaluate(0.5f), "halfway holds the next key");
            NearChannels(0f, 0f, 1f, 0.75f, gradient.Evaluate(2f), "above 1");
        }

        public static void CleanedUpGradientRaisesGetRef()
        {
            Gradient gradient = new Gradient();
            Invoke(gradient, "Cleanup", null);
            Invoke(gradient, "Cleanup", null);
            Raise.Message<NullReferenceException>("GetRef", () => gradient.Evaluate(0f), "evaluate after clean-up");
            Raise.Message<NullReferenceException>("GetRef",
                () => Invoke(typeof(Gradient), "INTERNAL_CALL_Evaluate", new object[] { null, 0f, new Color() }), "a null gradient object");
            GC.KeepAlive(gradient);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void DropGradientsAndOffsets(int count)
        {
            for (int i = 0; i < count; i++)
            {
                new Gradient();
                new RectOffset(i, i, i, i);
            }
        }

        public static void DroppedGradientsAndOffsetsAreFinalized()
        {
            DropGradientsAndOffsets(100);
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        // The C# destructor form: the clean-up inside a try block whose
        // finally runs the base finaliser.
        public static void FinalizersRunTheBaseFinalizerInAFinallyBlock()
        {
            foreach (Type type in new Type[] { typeof(Gradient), typeof(RectOffset) })
            {
                MethodInfo finalizer = type.GetMethod("Finalize", BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.DeclaredOnly);
                Expect.True(finalizer != null, type.Name + " declares a finaliser");
                bool hasFinally = false;
                foreach (ExceptionHandlingClause clause in finalizer.GetMethodBody().ExceptionHandlingClauses)
                    hasFinally |= clause.Flags == ExceptionHandlingClauseOptions.Finally;
                Expect.True(hasFinally, type.Name + "'s finaliser protects the base call with finally");
            }
        }

        static void Bytes(byte r, byte g, byte b, byte a, Color32 actual, string what)
        {
            if (actual.r != r || actual.g != g || actual.b != b || actual.a != a)
                throw new CheckFailure(what + ": expected (" + r + ", " + g + ", " + b + ", " + a + "), got (" + actual.r + ", " + actual.g + ", "
                    + actual.b + ", " + actual.a + ")");
        }

        // Nothing computed here is folded at compile time: the channels go
        // through an array so the conversions run in the JIT's arithmetic.
        public static void Color32ConversionsTruncateAndClamp()
        {
            float[] channels = { 1f, 0.5f, 0.999f, -1f, 2f, float.NaN, 0f, 1f, float.PositiveInfinity, float.NegativeInfinity, 0.003f, 0.999999f };
            Bytes(255, 127, 254, 0, new Color(channels[0], channels[1], channels[2], channels[3]), "(1, 0.5, 0.999, -1)");
            Bytes(255, 0, 0, 255, new Color(channels[4], channels[5], channels[6], channels[7]), "(2, NaN, 0, 1)");
            Bytes(255, 0, 0, 254, new Color(channels[8], channels[9], channels[10], channels[11]), "(inf, -inf, 0.003, 0.999999)");

            Channels(1f, 0.501960814f, 0f, 0.00392156886f, new Color32(255, 128, 0, 1), "bytes to floats");
            for (int value = 0; value < 256; value++)
            {
                byte v = (byte)value;
                Color32 there = new Color32(v, v, v, v);
                Color back = there;
                Bytes(v, v, v, v, back, "byte " + value + " there and back");
            }
            Expect.Equal(4, Marshal.SizeOf(typeof(Color32)), "a byte colour is four bytes");
            Expect.Equal(16, Marshal.SizeOf(typeof(Color)), "a colour is four floats");
        }

        public static void ColorArithmeticAndComparison()
        {
            Channels(1f, 0.921568632f, 0.0156862754f, 1f, Color.yellow, "yellow");
            Expect.True(Color.yellow.g == 235f / 255f && Color.yellow.b == 4f / 255f, "yellow is (255, 235, 4) as bytes");
            Bytes(255, 235, 4, 255, Color.yellow, "yellow's bytes");
            Expect.True(Color.gray == Color.grey && Color.gray.Equals(Color.grey), "two spellings of grey");
            Channels(0f, 0f, 0f, 0f, Color.clear, "clear");
            Channels(0.5f, 0.5f, 0.5f, 1f, new Color(0.5f, 0.5f, 0.5f), "alpha defaults to 1");

            Color a = new Color(0.5f, 1f, 0f, 1f), b = new Color(0.25f, 0.5f, 1f, 0.5f);
            Channels(0.75f, 1.5f, 1f, 1.5f, a + b, "sum, alpha included");
            Channels(0.25f, 0.5f, -1f, 0.5f, a - b, "difference");
            Channels(0.125f, 0.5f, 0f, 0.5f, a * b, "product");
            Channels(1f, 2f, 0f, 2f, a * 2f, "scaled");
            Channels(1f, 2f, 0f, 2f, 2f * a, "scaled from the left");
            Channels(0.25f, 0.5f, 0f, 0.5f, a / 2f, "divided");
            Color byZero = a / 0f;
            Expect.True(float.IsPositiveInfinity(byZero.r) && float.IsNaN(byZero.b), "division by zero is not trapped");

            Channels(b.r, b.g, b.b, b.a, Color.Lerp(a, b, 2f), "t above 1 gives b");
            Channels(a.r, a.g, a.b, a.a, Color.Lerp(a, b, -1f), "t below 0 gives a");
            Channels(0.375f, 0.75f, 0.5f, 0.75f, Color.Lerp(a, b, 0.5f), "halfway");

            Expect.True(new Color(1f, 0f, 0f, 1f) == new Color(1f, 0f, 0f, 0.999999f), "within the tolerance");
            Expect.True(new Color(1f, 0f, 0f, 1f) != new Color(1f, 0f, 0f, 0.99f), "outside the tolerance");
            Color nan = new Color(float.NaN, 0f, 0f, 0f), sameNan = nan;
            Expect.True(nan != sameNan && nan.Equals(sameNan), "NaN: the operator differs, Equals matches");
            Expect.True(!new Color(1f, 0f, 0f, 1f).Equals(new Color(1f, 0f, 0f, 0.999999f)), "Equals is exact");
            Expect.True(!new Color(1f, 0f, 0f, 1f).Equals(new Vector4(1f, 0f, 0f, 1f)), "Equals takes only a colour");
            Expect.Equal(new Vector4(0.5f, 1f, 0f, 1f).GetHashCode(), a.GetHashCode(), "the hash is the vector's");
            Vector4 asVector = a;
            Expect.True(asVector.x == 0.5f && asVector.y == 1f && asVector.z == 0f && asVector.w == 1f, "to a vector");
        }

        public static void ColorTextIsInvariant()
        {
            System.Globalization.CultureInfo previous = System.Threading.Thread.CurrentThread.CurrentCulture;
            try
            {
                System.Threading.Thread.CurrentThread.CurrentCulture = new System.Globalization.CultureInfo("de-DE");
                Expect.Equal("RGBA(1.000, 0.500, 0.250, 1.000)", new Color(1f, 0.5f, 0.25f).ToString(), "a colour");
                Expect.Equal("RGBA(255, 128, 0, 7)", new Color32(255, 128, 0, 7).ToString(), "a byte colour");
            }
            finally
            {
                System.Threading.Thread.CurrentThread.CurrentCulture = previous;
            }
        }
    }
}
