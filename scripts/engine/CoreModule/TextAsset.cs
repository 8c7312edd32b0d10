using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A text or binary asset of the build.
    [StructLayout(LayoutKind.Sequential)]
    public class TextAsset : Object
    {
        // Up to the first zero byte.
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public override string ToString()
        {
            return text;
        }
    }
}
