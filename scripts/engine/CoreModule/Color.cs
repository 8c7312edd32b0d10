using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Red, green, blue and alpha as floats, laid out as the engine's colour.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public Color(float r, float g, float b) : this(r, g, b, 1f)
        {
        }
    }
}
