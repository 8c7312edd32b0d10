using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Three integer coordinates.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3Int
    {
        public int x;
        public int y;
        public int z;

        public Vector3Int(int x, int y, int z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
    }
}
