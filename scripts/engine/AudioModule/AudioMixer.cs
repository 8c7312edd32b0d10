using System.Runtime.CompilerServices;

namespace MiruxEngine.Audio
{
    // A mixer asset: groups sources play into, snapshots it moves between,
    // and parameters exposed to scripts by name.
    public class AudioMixer : Object
    {
        // The groups whose path contains the text, with their children.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerGroup[] FindMatchingGroups(string subPath);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
    }

    // One snapshot of a mixer.
    public class AudioMixerSnapshot : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionTo(float timeToReach);
    }
}
