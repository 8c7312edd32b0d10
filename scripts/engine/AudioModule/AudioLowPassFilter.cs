using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // A resonant low-pass on the sound of the source or listener beside it.
    public sealed class AudioLowPassFilter : Behaviour
    {
        // 10 to 22000 Hz.
        public extern float cutoffFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
