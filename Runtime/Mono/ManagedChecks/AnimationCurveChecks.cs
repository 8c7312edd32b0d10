using System;
using System.Runtime.CompilerServices;
using System.Threading;
using MiruxEngine;

namespace MiruxTests
{
    public static class CurveProbe
    {
        // Bytes held by the allocator that native curves come from.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long CurveAllocatorBytes();
    }

    // Records the thread its finaliser ran on, then lets the curve's own
    // finaliser free the native curve.
    public class WatchedCurve : AnimationCurve
    {
        public static int finalizerThread;
        public static int finalized;

        public WatchedCurve(params Keyframe[] keys) : base(keys)
        {
        }

        ~WatchedCurve()
        {
            finalizerThread = Thread.CurrentThread.ManagedThreadId;
            Interlocked.Increment(ref finalized);
        }
    }

    public static class AnimationCurveChecks
    {
        static void Key(float time, float value, float inTangent, float outTangent, Keyframe key, string what)
        {
            if (key.time != time || key.value != value || key.inTangent != inTangent || key.outTangent != outTangent)
                throw new CheckFailure(what + ": expected (" + time + ", " + value + ", " + inTangent + ", " + outTangent + "), got (" + key.time + ", "
                    + key.value + ", " + key.inTangent + ", " + key.outTangent + ")");
        }

        static void Near(float expected, float actual, float tolerance, string what)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                throw new CheckFailure(what + ": expected " + expected + ", got " + actual);
        }

        public static void FactoriesBuildTheirKeysAndClampOutsideThem()
        {
            AnimationCurve linear = AnimationCurve.Linear(0f, 0f, 2f, 4f);
            Expect.Equal(2, linear.length, "two keys");
            Key(0f, 0f, 0f, 2f, linear[0], "linear key 0");
            Key(2f, 4f, 2f, 0f, linear[1], "linear key 1");
            float[,] linearTable = { { 1f, 2f }, { 0.5f, 1f }, { -1f, 0f }, { 3f, 4f }, { 0f, 0f }, { 2f, 4f } };
            for (int i = 0; i < linearTable.GetLength(0); i++)
                Near(linearTable[i, 1], linear.Evaluate(linearTable[i, 0]), 1e-6f, "linear at " + linearTable[i, 0]);

            AnimationCurve ease = AnimationCurve.EaseInOut(0f, 0f, 1f, 1f);
            Key(0f, 0f, 0f, 0f, ease[0], "ease key 0");
            Key(1f, 1f, 0f, 0f, ease[1], "ease key 1");
            Near(0f, ease.Evaluate(0f), 0f, "ease at 0");
            Near(0.5f, ease.Evaluate(0.5f), 1e-6f, "ease at 0.5");
            Near(1f, ease.Evaluate(1f), 0f, "ease at 1");
            // Flat ends: a step of 1e-3 away moves the value by about 3e-6, a linear curve would move it 1e-3.
            Near(0f, ease.Evaluate(1e-3f), 1e-5f, "ease leaves 0 flat");
            Near(1f, ease.Evaluate(1f - 1e-3f), 1e-5f, "ease reaches 1 flat");

            // Equal times are not refused: the slopes are what the division gives.
            AnimationCurve vertical = AnimationCurve.Linear(1f, 0f, 1f, 3f);
            Expect.True(float.IsPositiveInfinity(vertical[0].outTangent), "equal times give an infinite slope");
            AnimationCurve flat = AnimationCurve.Linear(1f, 3f, 1f, 3f);
            Expect.True(float.IsNaN(flat[0].outTangent), "equal times and values give a NaN slope");
        }

        public static void EmptyAndSingleKeyCurves()
        {
            AnimationCurve empty = new AnimationCurve();
            Expect.Equal(0, empty.length, "no keys");
            Expect.Equal(0, empty.keys.Length, "an empty array, not null");
            foreach (float t in new[] { -5f, 0f, 7f })
                Expect.Equal(0f, empty.Evaluate(t), "an empty curve at " + t);
            Raise.Message<IndexOutOfRangeException>("GetKey", () => { Keyframe k = empty[0]; }, "key 0 of an empty curve");

            AnimationCurve single = new AnimationCurve(new Keyframe(3f, 7f, 5f, -5f));
            foreach (float t in new[] { -100f, 3f, 3.5f, 1e6f })
                Expect.Equal(7f, single.Evaluate(t), "one key at " + t);

            Expect.Equal(0, new AnimationCurve((Keyframe[])null).length, "a null key array makes an empty curve");
        }

        public static void KeysAreCopiedInAndOutAndSorted()
        {
            Keyframe[] given = { new Keyframe(2f, 20f, 1f, 2f), new Keyframe(float.NaN, 5f), new Keyframe(0f, 0f, 3f, 4f), new Keyframe(1f, 10f) };
            AnimationCurve curve = new AnimationCurve(given);
            given[0].value = -1f;
            Keyframe[] keys = curve.keys;
            Expect.Equal(3, keys.Length, "a key at a NaN time is dropped");
            Key(0f, 0f, 3f, 4f, keys[0], "first by time");
            Key(1f, 10f, 0f, 0f, keys[1], "second by time");
            Key(2f, 20f, 1f, 2f, keys[2], "last by time, the script's later change not seen");

            keys[1].value = 99f;
            Expect.Equal(10f, curve[1].value, "changing the returned array leaves the curve alone");
            Expect.True(!ReferenceEquals(curve.keys, curve.keys), "every read is a fresh array");
            Raise.Message<IndexOutOfRangeException>("GetKey", () => { Keyframe k = curve[3]; }, "index = count");
            Raise.Message<IndexOutOfRangeException>("GetKey", () => { Keyframe k = curve[int.MinValue]; }, "the smallest index");
        }

        // Held here until they are measured, so that a collection while they
        // are made frees none of them before then.
        static WatchedCurve[] s_HeldCurves;

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void MakeHeldCurves(int count)
        {
            Keyframe[] keys = new Keyframe[8];
            for (int k = 0; k < keys.Length; k++)
                keys[k] = new Keyframe(k, k * k);
            s_HeldCurves = new WatchedCurve[count];
            for (int i = 0; i < count; i++)
                s_HeldCurves[i] = new WatchedCurve(keys);
        }

        public static void FinalizersFreeNativeCurvesOnTheFinalizerThread()
        {
            const int count = 2000;
            // Curves that earlier checks dropped are freed first: their
            // finalisers would otherwise give memory back during the count.
            GC.Collect();
            GC.WaitForPendingFinalizers();
            WatchedCurve.finalized = 0;
            long before = CurveProbe.CurveAllocatorBytes();
            MakeHeldCurves(count);
            long made = CurveProbe.CurveAllocatorBytes();
            s_HeldCurves = null;
            Expect.True(made - before >= count * 32, "the curves hold native memory: " + (made - before) + " bytes");
            for (int pass = 0; pass < 3 && WatchedCurve.finalized < count * 9 / 10; pass++)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
            long after = CurveProbe.CurveAllocatorBytes();
            Expect.True(WatchedCurve.finalized >= count * 9 / 10, "finalised " + WatchedCurve.finalized + " of " + count);
            Expect.True(WatchedCurve.finalizerThread != Thread.CurrentThread.ManagedThreadId, "finalisers run off the calling thread");
            // Boehm scans conservatively and may keep a few alive.
            Expect.True(made - after >= (made - before) * 9 / 10, "native curves freed: " + (made - after) + " of " + (made - before) + " bytes");
        }
    }
}
