using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Sixteen floats, column-major as the engine stores them: mRC is row R,
    // column C.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00;
        public float m10;
        public float m20;
        public float m30;
        public float m01;
        public float m11;
        public float m21;
        public float m31;
        public float m02;
        public float m12;
        public float m22;
        public float m32;
        public float m03;
        public float m13;
        public float m23;
        public float m33;

        // The general inverse; a singular matrix gives the all-zero matrix.
        public Matrix4x4 inverse
        {
            get { return Inverse(this); }
        }

        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 value;
            INTERNAL_CALL_Inverse(ref m, out value);
            return value;
        }

        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            Matrix4x4 value;
            INTERNAL_CALL_TRS(ref pos, ref q, ref s, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 value);
    }
}
