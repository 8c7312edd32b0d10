using System;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Four floats, laid out as the engine's four-float vector. All
    // arithmetic is single precision; dot products add in component order.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        // The normalisation cut-off and its square, the equality tolerance.
        internal const float kEpsilon = 9.99999975e-06f;
        internal const float kEpsilonNormalSqrt = 9.99999944e-11f;

        public float x;
        public float y;
        public float z;
        public float w;

        static readonly Vector4 zeroVector = new Vector4(0f, 0f, 0f, 0f);
        static readonly Vector4 oneVector = new Vector4(1f, 1f, 1f, 1f);
        static readonly Vector4 positiveInfinityVector = new Vector4(float.PositiveInfinity, float.PositiveInfinity, float.PositiveInfinity, float.PositiveInfinity);
        static readonly Vector4 negativeInfinityVector = new Vector4(float.NegativeInfinity, float.NegativeInfinity, float.NegativeInfinity, float.NegativeInfinity);

        public Vector4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public Vector4(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            w = 0f;
        }

        public Vector4(float x, float y)
        {
            this.x = x;
            this.y = y;
            z = 0f;
            w = 0f;
        }

        public static Vector4 zero { get { return zeroVector; } }
        public static Vector4 one { get { return oneVector; } }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Vector4 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    case 3: w = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector4 index!");
                }
            }
        }

        public float sqrMagnitude { get { return Dot(this, this); } }

        public static float Dot(Vector4 a, Vector4 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        public static float Magnitude(Vector4 a)
        {
            return (float)Math.Sqrt(Dot(a, a));
        }

        public static float SqrMagnitude(Vector4 a)
        {
            return Dot(a, a);
        }

        // A vector not longer than the cut-off normalises to zero.
        public static Vector4 Normalize(Vector4 a)
        {
            float length = Magnitude(a);
            if (length > kEpsilon)
                return a / length;
            return zero;
        }

        public static Vector4 operator +(Vector4 a, Vector4 b) { return new Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
        public static Vector4 operator -(Vector4 a, Vector4 b) { return new Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
        public static Vector4 operator -(Vector4 a) { return new Vector4(-a.x, -a.y, -a.z, -a.w); }
        public static Vector4 operator *(Vector4 a, float d) { return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
        public static Vector4 operator *(float d, Vector4 a) { return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
        public static Vector4 operator /(Vector4 a, float d) { return new Vector4(a.x / d, a.y / d, a.z / d, a.w / d); }

        // Strict: a NaN component makes it false.
        public static bool operator ==(Vector4 lhs, Vector4 rhs)
        {
            return SqrMagnitude(lhs - rhs) < kEpsilonNormalSqrt;
        }

        public static bool operator !=(Vector4 lhs, Vector4 rhs)
        {
            return !(lhs == rhs);
        }

        public static implicit operator Vector4(Vector3 v)
        {
            return new Vector4(v.x, v.y, v.z, 0f);
        }

        public static implicit operator Vector3(Vector4 v)
        {
            return new Vector3(v.x, v.y, v.z);
        }

        public static implicit operator Vector4(Vector2 v)
        {
            return new Vector4(v.x, v.y, 0f, 0f);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z) && w.Equals(v.w);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kVector4Format, x, y, z, w);
        }
    }
}
