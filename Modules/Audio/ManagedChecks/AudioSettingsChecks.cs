using System;
using System.Reflection;
using MiruxEngine;

namespace MiruxTests.Audio
{
    // Records what the audio settings' entry points hand script handlers.
    public static class ConfigurationHandlers
    {
        public static int Calls;
        public static bool LastFlag;

        static void Record(bool deviceWasChanged)
        {
            ++Calls;
            LastFlag = deviceWasChanged;
        }

        static void Throw(bool deviceWasChanged)
        {
            throw new InvalidOperationException("the handler refuses");
        }

        public static void Listen()
        {
            Calls = 0;
            AudioSettings.OnAudioConfigurationChanged += Record;
        }

        public static void ListenAndThrow()
        {
            AudioSettings.OnAudioConfigurationChanged += Throw;
        }

        public static int GetCalls() { return Calls; }
        public static bool GetLastFlag() { return LastFlag; }

        public static void StopListening()
        {
            AudioSettings.OnAudioConfigurationChanged -= Record;
            AudioSettings.OnAudioConfigurationChanged -= Throw;
        }
    }

    public static class ClipCallbackChecks
    {
        static object Invoke(AudioClip clip, string name, object argument)
        {
            MethodInfo method = typeof(AudioClip).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance);
            return method.Invoke(clip, new object[] { argument });
        }

        // The entry points do nothing without callbacks and call them when set.
        public static string EntryPointsCallOnlyTheCallbacksThatAreSet(AudioClip clip)
        {
            float[] samples = new float[4];
            Invoke(clip, "InvokePCMReaderCallback_Internal", samples);
            Invoke(clip, "InvokePCMSetPositionCallback_Internal", 7);
            float[] seen = null;
            int position = -1;
            typeof(AudioClip).GetField("m_PCMReaderCallback", BindingFlags.NonPublic | BindingFlags.Instance)
                .SetValue(clip, new AudioClip.PCMReaderCallback(data => { seen = data; }));
            typeof(AudioClip).GetField("m_PCMSetPositionCallback", BindingFlags.NonPublic | BindingFlags.Instance)
                .SetValue(clip, new AudioClip.PCMSetPositionCallback(p => { position = p; }));
            Invoke(clip, "InvokePCMReaderCallback_Internal", samples);
            Invoke(clip, "InvokePCMSetPositionCallback_Internal", 7);
            if (!ReferenceEquals(seen, samples) || position != 7)
                return "the callbacks were not called with the engine's values";
            return "";
        }
    }
}
