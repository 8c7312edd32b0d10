using System;
using MiruxEngine;
using Object = MiruxEngine.Object;

namespace MiruxTests
{
    public static class MathChecks
    {
        static void Quat(Quaternion expected, Quaternion actual, string what)
        {
            if (Math.Abs(expected.x - actual.x) > 1e-5f || Math.Abs(expected.y - actual.y) > 1e-5f || Math.Abs(expected.z - actual.z) > 1e-5f
                || Math.Abs(expected.w - actual.w) > 1e-5f)
                throw new CheckFailure(what + ": expected (" + expected.x + ", " + expected.y + ", " + expected.z + ", " + expected.w + "), got ("
                    + actual.x + ", " + actual.y + ", " + actual.z + ", " + actual.w + ")");
        }

        static Vector3 Rotate(Quaternion q, Vector3 v)
        {
            Matrix4x4 m = Matrix4x4.TRS(new Vector3(), q, new Vector3(1f, 1f, 1f));
            return new Vector3(m.m00 * v.x + m.m01 * v.y + m.m02 * v.z, m.m10 * v.x + m.m11 * v.y + m.m12 * v.z, m.m20 * v.x + m.m21 * v.y + m.m22 * v.z);
        }

        public static void QuaternionTables()
        {
            Quat(new Quaternion(0f, 0f, 0.7071068f, 0.7071068f), Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 2f)), "AngleAxis about (0, 0, 2)");
            Quat(Quaternion.identity, Quaternion.AngleAxis(90f, new Vector3()), "AngleAxis about nothing");
            Quat(Quaternion.identity, Quaternion.FromToRotation(new Vector3(), new Vector3(1f, 0f, 0f)), "FromTo from nothing");
            Near.Vector(new Vector3(0f, 1f, 0f), Rotate(Quaternion.FromToRotation(new Vector3(2f, 0f, 0f), new Vector3(0f, 3f, 0f)), new Vector3(1f, 0f, 0f)),
                "FromTo turns x onto y");

            Quat(Quaternion.identity, Quaternion.LookRotation(new Vector3()), "look along nothing");
            Near.Vector(new Vector3(0f, 1f, 0f), Rotate(Quaternion.LookRotation(new Vector3(0f, 5f, 0f), new Vector3(0f, 1f, 0f)), new Vector3(0f, 0f, 1f)),
                "look straight up");
            Near.Vector(new Vector3(1f, 0f, 0f), Rotate(Quaternion.LookRotation(new Vector3(3f, 0f, 0f)), new Vector3(0f, 0f, 1f)), "look along x");

            Quaternion a = Quaternion.identity;
            Quaternion b = Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f));
            Quat(b, Quaternion.Lerp(a, b, 2f), "Lerp clamps t");
            Quat(a, Quaternion.Lerp(a, b, -1f), "Lerp clamps t below 0");
            Quat(b, Quaternion.Slerp(a, b, 2f), "Slerp clamps t");
            Quat(Quaternion.AngleAxis(180f, new Vector3(0f, 1f, 0f)), Quaternion.SlerpUnclamped(a, b, 2f), "SlerpUnclamped extrapolates");
            Quat(Quaternion.AngleAxis(45f, new Vector3(0f, 1f, 0f)), Quaternion.Lerp(a, b, 0.5f), "Lerp halfway, normalised");
            Quaternion negated = new Quaternion(-b.x, -b.y, -b.z, -b.w);
            Near.Rotation(Quaternion.AngleAxis(45f, new Vector3(0f, 1f, 0f)), Quaternion.Lerp(a, negated, 0.5f), "Lerp takes the short way");

            Quat(new Quaternion(-2f, 0f, 0f, 0f), Quaternion.Inverse(new Quaternion(2f, 0f, 0f, 0f)), "the inverse is the conjugate");

            Vector3 euler = Quaternion.Euler(30f, 60f, 10f).eulerAngles;
            Near.Vector(new Vector3(30f, 60f, 10f), euler, "Euler angles round trip");
            Near.Vector(new Vector3(), new Quaternion(0f, 0f, 0f, 0f).eulerAngles, "a zero quaternion reads as the identity");
            Quaternion composed = Quaternion.Euler(0f, 90f, 0f);
            Near.Vector(new Vector3(0f, 0f, -1f), Rotate(composed, new Vector3(1f, 0f, 0f)), "a quarter turn about y");
        }

        public static void VectorAndMatrixTables()
        {
            Vector3 half = Vector3.Slerp(new Vector3(1f, 0f, 0f), new Vector3(0f, 2f, 0f), 0.5f);
            Expect.True(Math.Abs(half.magnitude - 1.5f) < 1e-5f, "the lengths blend: " + half.magnitude);
            Near.Vector(new Vector3(0.7071068f * 1.5f, 0.7071068f * 1.5f, 0f), half, "halfway between the directions");
            Near.Vector(new Vector3(0f, 2f, 0f), Vector3.Slerp(new Vector3(1f, 0f, 0f), new Vector3(0f, 2f, 0f), 3f), "t is clamped");
            Near.Vector(new Vector3(0.5f, 0f, 0f), Vector3.Slerp(new Vector3(), new Vector3(1f, 0f, 0f), 0.5f), "a zero vector blends linearly");

            Matrix4x4 zero = new Matrix4x4();
            Matrix4x4 inverse = Matrix4x4.Inverse(zero);
            Expect.True(inverse.m00 == 0f && inverse.m11 == 0f && inverse.m33 == 0f && inverse.m03 == 0f, "a singular matrix inverts to zeros");

            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f)), new Vector3(2f, 2f, 2f));
            Matrix4x4 back = trs.inverse;
            Expect.True(Math.Abs(trs.m03 - 1f) < 1e-5f && Math.Abs(trs.m13 - 2f) < 1e-5f && Math.Abs(trs.m23 - 3f) < 1e-5f, "translation column");
            // inverse * trs applied to a point gives the point back
            float x = 4f, y = -1f, z = 0.5f;
            float tx = trs.m00 * x + trs.m01 * y + trs.m02 * z + trs.m03;
            float ty = trs.m10 * x + trs.m11 * y + trs.m12 * z + trs.m13;
            float tz = trs.m20 * x + trs.m21 * y + trs.m22 * z + trs.m23;
            Near.Vector(new Vector3(x, y, z), new Vector3(back.m00 * tx + back.m01 * ty + back.m02 * tz + back.m03,
                back.m10 * tx + back.m11 * ty + back.m12 * tz + back.m13, back.m20 * tx + back.m21 * ty + back.m22 * tz + back.m23), "the inverse undoes it");
        }

        public static void CurveKeysAreSortedAndChecked()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(2f, 20f), new Keyframe(0f, 0f), new Keyframe(1f, 10f));
            Expect.Equal(3, curve.length, "three keys");
            Keyframe[] keys = curve.keys;
            Expect.Equal(3, keys.Length, "a copy of every key");
            for (int i = 0; i < 3; i++)
            {
                Expect.Equal((float)i, keys[i].time, "key " + i + " in time order");
                Expect.Equal((float)i, curve[i].time, "indexed key " + i);
            }
            Expect.Equal(20f, curve.Evaluate(5f), "after the last key the value holds");
            Expect.Equal(0f, curve.Evaluate(-3f), "before the first key too");
            Raise.Message<IndexOutOfRangeException>("GetKey", () => { Keyframe k = curve[3]; }, "index = count");
            Raise.Message<IndexOutOfRangeException>("GetKey", () => { Keyframe k = curve[-1]; }, "index -1");

            Expect.Equal(0, new AnimationCurve().length, "no keys");
            Expect.Equal(0, new AnimationCurve().keys.Length, "an empty array");
            Expect.Equal(0f, new AnimationCurve().Evaluate(1f), "no keys evaluate to 0");
            Expect.Equal(7f, new AnimationCurve(new Keyframe(3f, 7f)).Evaluate(-100f), "one key everywhere");
        }

        static void CallCleanup(object target)
        {
            target.GetType().GetMethod("Cleanup", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).Invoke(target, null);
        }

        // A curve or offset record freed by its clean-up is not used again,
        // and a second clean-up does nothing.
        public static void CleanedUpRecordsRaiseGetRef()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 1f));
            CallCleanup(curve);
            CallCleanup(curve);
            Raise.Message<NullReferenceException>("GetRef", () => curve.Evaluate(0f), "evaluate");
            Raise.Message<NullReferenceException>("GetRef", () => { int n = curve.length; }, "length");
            Raise.Message<NullReferenceException>("GetRef", () => { Keyframe k = curve[0]; }, "key");
            Raise.Message<NullReferenceException>("GetRef", () => { Keyframe[] k = curve.keys; }, "keys");
            Raise.Message<IndexOutOfRangeException>("GetKey", () => { Keyframe k = curve[-1]; }, "a negative index is checked first");

            RectOffset offset = new RectOffset(1, 2, 3, 4);
            CallCleanup(offset);
            CallCleanup(offset);
            Raise.Message<NullReferenceException>("GetRef", () => { int l = offset.left; }, "left");
            Raise.Message<NullReferenceException>("GetRef", () => offset.bottom = 2, "set bottom");
            Raise.Message<NullReferenceException>("GetRef", () => offset.Add(new Rect()), "add");
            GC.KeepAlive(curve);
            GC.KeepAlive(offset);
        }

        // Finalizers free what clean-up frees; the native side counts nothing,
        // so this only has to end without a crash under the sanitizers.
        public static void FinalizedCurvesAndOffsetsAreFreed()
        {
            for (int i = 0; i < 200; i++)
            {
                new AnimationCurve(new Keyframe(0f, i));
                new RectOffset(i, i, i, i);
            }
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
