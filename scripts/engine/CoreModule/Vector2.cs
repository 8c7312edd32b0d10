using System;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Two floats, laid out as the engine's two-float vector. All arithmetic
    // is single precision; dot products add in component order.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        // The normalisation cut-off and its square, the equality tolerance.
        internal const float kEpsilon = 9.99999975e-06f;
        internal const float kEpsilonNormalSqrt = 9.99999944e-11f;

        public float x;
        public float y;

        static readonly Vector2 zeroVector = new Vector2(0f, 0f);
        static readonly Vector2 oneVector = new Vector2(1f, 1f);
        static readonly Vector2 upVector = new Vector2(0f, 1f);
        static readonly Vector2 downVector = new Vector2(0f, -1f);
        static readonly Vector2 leftVector = new Vector2(-1f, 0f);
        static readonly Vector2 rightVector = new Vector2(1f, 0f);
        static readonly Vector2 positiveInfinityVector = new Vector2(float.PositiveInfinity, float.PositiveInfinity);
        static readonly Vector2 negativeInfinityVector = new Vector2(float.NegativeInfinity, float.NegativeInfinity);

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public static Vector2 zero { get { return zeroVector; } }
        public static Vector2 one { get { return oneVector; } }
        public static Vector2 up { get { return upVector; } }
        public static Vector2 right { get { return rightVector; } }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
                }
            }
        }

        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y); } }
        public float sqrMagnitude { get { return x * x + y * y; } }

        public Vector2 normalized
        {
            get
            {
                Vector2 copy = new Vector2(x, y);
                copy.Normalize();
                return copy;
            }
        }

        // A vector not longer than the cut-off becomes zero.
        public void Normalize()
        {
            float length = magnitude;
            if (length > kEpsilon)
                this = this / length;
            else
                this = zero;
        }

        public static Vector2 Lerp(Vector2 a, Vector2 b, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }

        public static Vector2 Scale(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x * b.x, a.y * b.y);
        }

        public static float Dot(Vector2 lhs, Vector2 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y;
        }

        // Degrees; a zero argument gives 90.
        public static float Angle(Vector2 from, Vector2 to)
        {
            return Mathf.Acos(Mathf.Clamp(Dot(from.normalized, to.normalized), -1f, 1f)) * Mathf.Rad2Deg;
        }

        public static float Distance(Vector2 a, Vector2 b)
        {
            return (a - b).magnitude;
        }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 operator -(Vector2 a) { return new Vector2(-a.x, -a.y); }
        public static Vector2 operator *(Vector2 a, float d) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator *(float d, Vector2 a) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator /(Vector2 a, float d) { return new Vector2(a.x / d, a.y / d); }

        // Strict: a NaN component makes it false.
        public static bool operator ==(Vector2 lhs, Vector2 rhs)
        {
            return (lhs - rhs).sqrMagnitude < kEpsilonNormalSqrt;
        }

        public static bool operator !=(Vector2 lhs, Vector2 rhs)
        {
            return !(lhs == rhs);
        }

        public static implicit operator Vector2(Vector3 v)
        {
            return new Vector2(v.x, v.y);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2);
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kVector2Format, x, y);
        }
    }
}
