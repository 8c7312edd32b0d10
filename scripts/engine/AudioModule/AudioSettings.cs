using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The audio settings of the project.
    public sealed class AudioSettings
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetSpatializerPluginName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetAmbisonicDecoderPluginName();
    }

    // The listener the audio extensions work with.
    internal sealed class AudioExtensionManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetAudioListener();
    }
}
