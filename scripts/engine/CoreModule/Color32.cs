using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Red, green, blue and alpha as bytes; read as one little-endian word,
    // red is the lowest byte.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // Truncates: 0.999 gives 254, 0.5 gives 127; NaN and negatives give 0.
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        public static implicit operator Color(Color32 c)
        {
            return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f);
        }

        // The runtime turns a NaN into an undefined integer: it is sent to 0 here.
        static byte ToByte(float channel)
        {
            float scaled = (float)(Mathf.Clamp01(channel) * 255f);
            return scaled > 0f ? (byte)(int)scaled : (byte)0;
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kColor32Format, new object[] { r, g, b, a });
        }
    }
}
