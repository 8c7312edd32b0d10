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
    }
}
