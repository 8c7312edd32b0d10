using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // An integer rectangle: its corner and its size.
    [StructLayout(LayoutKind.Sequential)]
    public struct RectInt
    {
        public int x;
        public int y;
        public int width;
        public int height;

        public RectInt(int x, int y, int width, int height)
        {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }
    }
}
