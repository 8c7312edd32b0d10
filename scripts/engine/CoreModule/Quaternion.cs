using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A rotation: x, y, z, w (w the scalar part), laid out as the engine's
    // quaternion. Products, comparisons and angles run here in single
    // precision with each sum in the order written; the conversions that
    // need trigonometry or a solver are native. Nothing here normalises.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        static readonly Quaternion identityQuaternion = new Quaternion(0f, 0f, 0f, 1f);

        // The float 1 - 1e-6: a quaternion and its negation, the same
        // rotation, are therefore unequal.
        const float kEqualityDot = 0.999998987f;
        // Angles a hair below 0 or 360 stay where they are rather than
        // jumping by a whole turn.
        const float kNegativeFlip = -0.00572957797f;
        const float kPositiveFlip = 359.994263f;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return identityQuaternion; } }

        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(
                lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // A non-unit quaternion scales and shears the point.
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float a = rotation.x * 2f;
            float b = rotation.y * 2f;
            float c = rotation.z * 2f;
            float xx = rotation.x * a;
            float yy = rotation.y * b;
            float zz = rotation.z * c;
            float xy = rotation.x * b;
            float xz = rotation.x * c;
            float yz = rotation.y * c;
            float wx = rotation.w * a;
            float wy = rotation.w * b;
            float wz = rotation.w * c;
            return new Vector3(
                (1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z,
                (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z);
        }

        public static float Dot(Quaternion a, Quaternion b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        public static bool operator ==(Quaternion lhs, Quaternion rhs)
        {
            return Dot(lhs, rhs) > kEqualityDot;
        }

        public static bool operator !=(Quaternion lhs, Quaternion rhs)
        {
            return !(lhs == rhs);
        }

        // Degrees; a quaternion and its negation are 0 apart.
        public static float Angle(Quaternion a, Quaternion b)
        {
            float dot = Dot(a, b);
            return Mathf.Acos(Mathf.Min(Mathf.Abs(dot), 1f)) * 2f * Mathf.Rad2Deg;
        }

        // A negative step turns away from `to`; the step is not clamped below 0.
        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            if (angle == 0f)
                return to;
            return SlerpUnclamped(from, to, Mathf.Min(1f, maxDegreesDelta / angle));
        }

        // Degrees about z first, then x, then y.
        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * Mathf.Deg2Rad);
        }

        public static Quaternion Euler(Vector3 euler)
        {
            return Internal_FromEulerRad(euler * Mathf.Deg2Rad);
        }

        // Degrees, each brought into [0, 360) but for the flip bounds.
        public Vector3 eulerAngles
        {
            get { return Internal_MakePositive(Internal_ToEulerRad(this) * Mathf.Rad2Deg); }
            set { this = Internal_FromEulerRad(value * Mathf.Deg2Rad); }
        }

        static Vector3 Internal_MakePositive(Vector3 euler)
        {
            return new Vector3(MakePositive(euler.x), MakePositive(euler.y), MakePositive(euler.z));
        }

        static float MakePositive(float degrees)
        {
            if (degrees < kNegativeFlip)
                return degrees + 360f;
            if (degrees > kPositiveFlip)
                return degrees - 360f;
            return degrees;
        }

        // Degrees about the axis; an axis of length 1e-6 or less gives the identity.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_AngleAxis(angle, ref axis, ref value);
            return value;
        }

        // The identity when either vector is shorter than 1e-5.
        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, ref value);
            return value;
        }

        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            this = FromToRotation(fromDirection, toDirection);
        }

        public static Quaternion LookRotation(Vector3 forward)
        {
            return LookRotation(forward, Vector3.up);
        }

        // A zero forward logs "Look rotation viewing vector is zero" and gives the identity.
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, ref value);
            return value;
        }

        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_Slerp(ref a, ref b, t, ref value);
            return value;
        }

        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, ref value);
            return value;
        }

        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_Lerp(ref a, ref b, t, ref value);
            return value;
        }

        // The conjugate: exact for rotations, whose length is 1.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_Inverse(ref rotation, ref value);
            return value;
        }

        static Vector3 Internal_ToEulerRad(Quaternion rotation)
        {
            Vector3 value = new Vector3();
            INTERNAL_CALL_Internal_ToEulerRad(ref rotation, ref value);
            return value;
        }

        static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion value = new Quaternion();
            INTERNAL_CALL_Internal_FromEulerRad(ref euler, ref value);
            return value;
        }

        // The base library's float hash, so that quaternions Equals calls
        // equal (+0 and -0, NaNs) hash alike.
        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        // NaN components equal NaN here, unlike under ==.
        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kQuaternionFormat, x, y, z, w);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(ref Vector3 fromDirection, ref Vector3 toDirection, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, ref Quaternion value);
    }
}
