using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Two integer coordinates.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2Int
    {
        public int x;
        public int y;

        public Vector2Int(int x, int y)
        {
            this.x = x;
            this.y = y;
        }
    }
}
