using System.Runtime.InteropServices;
using MiruxEngine.Playables;

namespace MiruxEngine.Audio
{
    // The audio playables by their handles; the rest of their face comes
    // with the playable graph's audio side.
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioClipPlayable
    {
        PlayableHandle m_Handle;

        public PlayableHandle GetHandle() { return m_Handle; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioMixerPlayable
    {
        PlayableHandle m_Handle;

        public PlayableHandle GetHandle() { return m_Handle; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        public PlayableOutputHandle GetHandle() { return m_Handle; }
    }
}
