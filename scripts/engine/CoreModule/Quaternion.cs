using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // x, y, z, w, laid out as the engine's quaternion.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        // Degrees about the axis; an axis of length 0 gives the identity.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion value;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out value);
            return value;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion value;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out value);
            return value;
        }

        public static Quaternion LookRotation(Vector3 forward)
        {
            return LookRotation(forward, new Vector3(0f, 1f, 0f));
        }

        // A zero forward logs "Look rotation viewing vector is zero" and gives the identity.
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion value;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out value);
            return value;
        }

        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Lerp(ref a, ref b, t, out value);
            return value;
        }

        // The conjugate: exact for rotations, whose length is 1.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion value;
            INTERNAL_CALL_Inverse(ref rotation, out value);
            return value;
        }

        const float kRad2Deg = 57.29578f;
        const float kDeg2Rad = 0.01745329f;

        // Degrees, each in 0..360.
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 radians;
                INTERNAL_CALL_Internal_ToEulerRad(ref this, out radians);
                return new Vector3(MakePositive(radians.x * kRad2Deg), MakePositive(radians.y * kRad2Deg), MakePositive(radians.z * kRad2Deg));
            }
            set { this = Euler(value); }
        }

        public static Quaternion Euler(Vector3 euler)
        {
            Vector3 radians = new Vector3(euler.x * kDeg2Rad, euler.y * kDeg2Rad, euler.z * kDeg2Rad);
            Quaternion value;
            INTERNAL_CALL_Internal_FromEulerRad(ref radians, out value);
            return value;
        }

        public static Quaternion Euler(float x, float y, float z)
        {
            return Euler(new Vector3(x, y, z));
        }

        static float MakePositive(float degrees)
        {
            const float negativeFlip = -0.0001f * kRad2Deg;
            const float positiveFlip = 360f + 0.0001f * kRad2Deg;
            if (degrees < negativeFlip)
                return degrees + 360f;
            if (degrees > positiveFlip)
                return degrees - 360f;
            return degrees;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(ref Vector3 fromDirection, ref Vector3 toDirection, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
    }
}
