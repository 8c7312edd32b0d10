using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The audio settings of the project.
    public sealed class AudioSettings
    {
        public delegate void ConfigurationChangeHandler(bool deviceWasChanged);

        public static event ConfigurationChangeHandler OnAudioConfigurationChanged;

        // Entry points the engine calls through its audio class table.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }

        // The extension manager's update; no plug-in defines an extension here.
        internal static void InvokeOnAudioManagerUpdate()
        {
        }

        // Readies the source's extensions; no plug-in defines one here.
        internal static void InvokeOnAudioSourcePlay(AudioSource source)
        {
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetSpatializerPluginName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetAmbisonicDecoderPluginName();
    }

    // Attaches plug-in extensions to sources and the listener. No plug-in
    // registers a definition in this build, so a source only ever has the
    // extensions set on it already.
    internal sealed class AudioExtensionManager
    {
        static readonly List<AudioSourceExtension> s_SourceExtensionsToUpdate = new List<AudioSourceExtension>();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetAudioListener();

        internal static AudioSourceExtension AddAmbisonicDecoderExtension(AudioSource source)
        {
            return source.ambisonicExtension;
        }

        // Plays the extension and files it for the updates, once.
        internal static void GetReadyToPlay(AudioSourceExtension extension)
        {
            if (extension == null)
                return;
            extension.Play();
            if (extension.m_ExtensionManagerUpdateIndex == -1)
            {
                s_SourceExtensionsToUpdate.Add(extension);
                extension.m_ExtensionManagerUpdateIndex = s_SourceExtensionsToUpdate.Count - 1;
            }
        }
    }

    // A spatializer or ambisonic decoder plug-in's script side on one source.
    public class AudioSourceExtension : ScriptableObject
    {
        internal AudioSource m_audioSource;
        internal int m_ExtensionManagerUpdateIndex = -1;

        public AudioSource audioSource
        {
            get { return m_audioSource; }
        }

        public virtual void WriteExtensionProperty(PropertyName propertyName, float propertyValue) {}
        public virtual void Play() {}
        public virtual void Stop() {}
        public virtual void ExtensionUpdate() {}
    }

    // A spatializer plug-in's script side on the listener.
    public class AudioListenerExtension : ScriptableObject
    {
        internal AudioListener m_audioListener;

        public AudioListener audioListener
        {
            get { return m_audioListener; }
        }

        public virtual void WriteExtensionProperty(PropertyName propertyName, float propertyValue) {}
        public virtual void ExtensionUpdate() {}
    }
}
