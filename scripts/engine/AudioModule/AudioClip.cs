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
        // Fill the array with the next sample data of a script-fed clip.
        public delegate void PCMReaderCallback(float[] data);

        // Move a script-fed clip's reading position.
        public delegate void PCMSetPositionCallback(int position);

        // Set only on clips made by script with callbacks, which no member
        // of this build makes yet.
#pragma warning disable 649
        PCMReaderCallback m_PCMReaderCallback;
        PCMSetPositionCallback m_PCMSetPositionCallback;
#pragma warning restore 649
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

        // The engine's entries for script-fed clips, found by name.
        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}
