using System;
using System.Runtime.CompilerServices;
using MiruxEngine.Audio;

namespace MiruxEngine
{
    // Plays audio clips in the scene.
    public sealed class AudioSource : Behaviour
    {
        // The plug-in extensions the extension manager attaches; none until then.
        internal AudioSourceExtension spatializerExtension;
        internal AudioSourceExtension ambisonicExtension;

        public extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Infinite and NaN values are refused with a warning.
        public extern float pitch
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int timeSamples
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern AudioClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern AudioMixerGroup outputAudioMixerGroup
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool playOnAwake
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float panStereo
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        internal extern bool spatializeInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Whether the source plays through a spatializer plug-in.
        public bool spatialize
        {
            get { return spatializeInternal; }
        }

        public void Play()
        {
            Play(0);
        }

        // The delay counts samples at 44100 per second (deprecated).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(ulong delay);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        public void UnPause()
        {
            INTERNAL_CALL_UnPause(this);
        }

        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShotHelper(clip, 1.0f);
        }

        public void PlayOneShot(AudioClip clip, float volumeScale)
        {
            // An ambisonic clip needs the decoder's extension ready first.
            if (clip != null && clip.ambisonic)
            {
                AudioSourceExtension extension = AudioExtensionManager.AddAmbisonicDecoderExtension(this);
                if (extension != null)
                    AudioExtensionManager.GetReadyToPlay(extension);
            }
            PlayOneShotHelper(clip, volumeScale);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PlayOneShotHelper(AudioClip clip, float volumeScale);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Pause(AudioSource self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_UnPause(AudioSource self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetNumExtensionProperties();

        internal PropertyName ReadExtensionName(int index)
        {
            PropertyName name;
            INTERNAL_CALL_ReadExtensionName(this, index, out name);
            return name;
        }

        internal PropertyName ReadExtensionPropertyName(int index)
        {
            PropertyName name;
            INTERNAL_CALL_ReadExtensionPropertyName(this, index, out name);
            return name;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float ReadExtensionPropertyValue(int index);

        internal void ClearExtensionProperties(PropertyName extensionName)
        {
            INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadExtensionName(AudioSource self, int index, out PropertyName value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadExtensionPropertyName(AudioSource self, int index, out PropertyName value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearExtensionProperties(AudioSource self, ref PropertyName extensionName);
    }
}
