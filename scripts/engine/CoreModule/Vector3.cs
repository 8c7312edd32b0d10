using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Three floats, laid out as the engine's three-float vector. All
    // arithmetic is single precision on the script side, dot products and
    // squared lengths added in component order; only Slerp is native.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        // The normalisation cut-off and its square, the equality tolerance.
        internal const float kEpsilon = 9.99999975e-06f;
        internal const float kEpsilonNormalSqrt = 9.99999944e-11f;

        public float x;
        public float y;
        public float z;

        static readonly Vector3 zeroVector = new Vector3(0f, 0f, 0f);
        static readonly Vector3 oneVector = new Vector3(1f, 1f, 1f);
        static readonly Vector3 upVector = new Vector3(0f, 1f, 0f);
        static readonly Vector3 downVector = new Vector3(0f, -1f, 0f);
        static readonly Vector3 leftVector = new Vector3(-1f, 0f, 0f);
        static readonly Vector3 rightVector = new Vector3(1f, 0f, 0f);
        static readonly Vector3 forwardVector = new Vector3(0f, 0f, 1f);
        static readonly Vector3 backVector = new Vector3(0f, 0f, -1f);
        static readonly Vector3 positiveInfinityVector = new Vector3(float.PositiveInfinity, float.PositiveInfinity, float.PositiveInfinity);
        static readonly Vector3 negativeInfinityVector = new Vector3(float.NegativeInfinity, float.NegativeInfinity, float.NegativeInfinity);

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public Vector3(float x, float y)
        {
            this.x = x;
            this.y = y;
            z = 0f;
        }

        public static Vector3 zero { get { return zeroVector; } }
        public static Vector3 one { get { return oneVector; } }
        public static Vector3 forward { get { return forwardVector; } }
        public static Vector3 back { get { return backVector; } }
        public static Vector3 up { get { return upVector; } }
        public static Vector3 down { get { return downVector; } }
        public static Vector3 left { get { return leftVector; } }
        public static Vector3 right { get { return rightVector; } }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
        }

        public void Set(float newX, float newY, float newZ)
        {
            x = newX;
            y = newY;
            z = newZ;
        }

        public float magnitude { get { return Magnitude(this); } }
        public float sqrMagnitude { get { return SqrMagnitude(this); } }
        public Vector3 normalized { get { return Normalize(this); } }

        public static float Magnitude(Vector3 vector)
        {
            return (float)Math.Sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
        }

        public static float SqrMagnitude(Vector3 vector)
        {
            return vector.x * vector.x + vector.y * vector.y + vector.z * vector.z;
        }

        // A vector not longer than the cut-off normalises to zero.
        public static Vector3 Normalize(Vector3 value)
        {
            float length = Magnitude(value);
            if (length > kEpsilon)
                return value / length;
            return zero;
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public static Vector3 Scale(Vector3 a, Vector3 b)
        {
            return new Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
        }

        public static Vector3 Cross(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x);
        }

        public static float Dot(Vector3 lhs, Vector3 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z;
        }

        public static float Distance(Vector3 a, Vector3 b)
        {
            float dx = a.x - b.x;
            float dy = a.y - b.y;
            float dz = a.z - b.z;
            return (float)Math.Sqrt(dx * dx + dy * dy + dz * dz);
        }

        public static Vector3 Min(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(Mathf.Min(lhs.x, rhs.x), Mathf.Min(lhs.y, rhs.y), Mathf.Min(lhs.z, rhs.z));
        }

        public static Vector3 Max(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(Mathf.Max(lhs.x, rhs.x), Mathf.Max(lhs.y, rhs.y), Mathf.Max(lhs.z, rhs.z));
        }

        public static Vector3 Lerp(Vector3 a, Vector3 b, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }

        // Turns a's direction towards b's and blends the lengths; t is clamped to 0..1.
        public static Vector3 Slerp(Vector3 a, Vector3 b, float t)
        {
            Vector3 value;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out value);
            return value;
        }

        // A negative step moves away from the target.
        public static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
        {
            Vector3 toVector = target - current;
            float distance = toVector.magnitude;
            if (distance <= maxDistanceDelta || distance < float.Epsilon)
                return target;
            return new Vector3(toVector.x / distance * maxDistanceDelta + current.x, toVector.y / distance * maxDistanceDelta + current.y,
                toVector.z / distance * maxDistanceDelta + current.z);
        }

        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Mathf.Infinity, Time.deltaTime);
        }

        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime, float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // Mathf.SmoothDamp's spring, the change clamped by length; a step
        // that would pass the target lands on it with no velocity left.
        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            smoothTime = Mathf.Max(0.0001f, smoothTime);
            float omega = 2f / smoothTime;
            float x = omega * deltaTime;
            float exp = 1f / (1f + x + 0.48f * x * x + 0.235f * x * x * x);
            Vector3 change = current - target;
            Vector3 initialTarget = target;
            float maxChange = maxSpeed * smoothTime;
            change = ClampMagnitude(change, maxChange);
            target = current - change;
            Vector3 temp = new Vector3((currentVelocity.x + omega * change.x) * deltaTime, (currentVelocity.y + omega * change.y) * deltaTime,
                (currentVelocity.z + omega * change.z) * deltaTime);
            currentVelocity = new Vector3((currentVelocity.x - omega * temp.x) * exp, (currentVelocity.y - omega * temp.y) * exp,
                (currentVelocity.z - omega * temp.z) * exp);
            Vector3 output = new Vector3(target.x + (change.x + temp.x) * exp, target.y + (change.y + temp.y) * exp, target.z + (change.z + temp.z) * exp);
            if (Dot(initialTarget - current, output - initialTarget) > 0f)
            {
                output = initialTarget;
                currentVelocity = (output - initialTarget) / deltaTime;
            }
            return output;
        }

        // NaN lengths leave the vector as it is.
        public static Vector3 ClampMagnitude(Vector3 vector, float maxLength)
        {
            if (vector.sqrMagnitude > maxLength * maxLength)
                return vector.normalized * maxLength;
            return vector;
        }

        // inNormal is used as given, not normalised.
        public static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal)
        {
            return -2f * Dot(inNormal, inDirection) * inNormal + inDirection;
        }

        public static Vector3 Project(Vector3 vector, Vector3 onNormal)
        {
            float sqrLength = Dot(onNormal, onNormal);
            if (sqrLength < Mathf.Epsilon)
                return zero;
            float dot = Dot(vector, onNormal);
            return new Vector3(onNormal.x * dot / sqrLength, onNormal.y * dot / sqrLength, onNormal.z * dot / sqrLength);
        }

        public static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal)
        {
            return vector - Project(vector, planeNormal);
        }

        // Degrees; a zero argument gives 90.
        public static float Angle(Vector3 from, Vector3 to)
        {
            return Mathf.Acos(Mathf.Clamp(Dot(from.normalized, to.normalized), -1f, 1f)) * Mathf.Rad2Deg;
        }

        public static Vector3 operator +(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
        public static Vector3 operator -(Vector3 a, Vector3 b) { return new Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
        public static Vector3 operator -(Vector3 a) { return new Vector3(-a.x, -a.y, -a.z); }
        public static Vector3 operator *(Vector3 a, float d) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 operator *(float d, Vector3 a) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 operator /(Vector3 a, float d) { return new Vector3(a.x / d, a.y / d, a.z / d); }

        // Strict: a NaN component makes it false.
        public static bool operator ==(Vector3 lhs, Vector3 rhs)
        {
            return SqrMagnitude(lhs - rhs) < kEpsilonNormalSqrt;
        }

        public static bool operator !=(Vector3 lhs, Vector3 rhs)
        {
            return !(lhs == rhs);
        }

        public static implicit operator Vector3(Vector2 v)
        {
            return new Vector3(v.x, v.y, 0f);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2);
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kVector3Format, x, y, z);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
    }
}
