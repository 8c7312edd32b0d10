using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Where a clip's sample data is: unloaded, loading, loaded or failed.
    public enum AudioDataLoadState
    {
        Unloaded = 0,
        Loading = 1,
        Loaded = 2,
        Failed = 3,
    }

    // Sound data an audio source plays.
    public sealed class AudioClip : Object
    {
        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int samples
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool ambisonic
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern AudioDataLoadState loadState
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadAudioData();
    }
}
