using System;
using System.Reflection;
using System.Runtime.CompilerServices;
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
    }
}
