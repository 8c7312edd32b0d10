using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A colour gradient held in native memory; a new one is white and opaque
    // everywhere. Gradients with keys come from serialized data.
    [StructLayout(LayoutKind.Sequential)]
    public class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient()
        {
            Init();
        }

        // The destructor form keeps the base finaliser in a finally block, so
        // it runs even when the clean-up raises.
        ~Gradient()
        {
            Cleanup();
        }

        // The colour at a time clamped to 0..1.
        public Color Evaluate(float time)
        {
            Color value = new Color();
            INTERNAL_CALL_Evaluate(this, time, ref value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Evaluate(Gradient self, float time, ref Color value);
    }
}
