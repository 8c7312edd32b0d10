using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Three floats, laid out as the engine's three-float vector.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y + z * z); } }

        // Turns a's direction towards b's and blends the lengths; t is clamped to 0..1.
        public static Vector3 Slerp(Vector3 a, Vector3 b, float t)
        {
            Vector3 result;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
    }
}
