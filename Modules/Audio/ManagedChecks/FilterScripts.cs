using System.Threading;
using MiruxEngine;

namespace MiruxTests.Audio
{
    // Halves the block and remembers what it was handed and on which thread.
    public class HalvingFilter : MonoBehaviour
    {
        public static int Calls;
        public static int LastLength;
        public static int LastChannels;
        public static int LastThread;

        void OnAudioFilterRead(float[] data, int channels)
        {
            Interlocked.Increment(ref Calls);
            LastLength = data.Length;
            LastChannels = channels;
            LastThread = Thread.CurrentThread.ManagedThreadId;
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
        }

        public static int CurrentThread()
        {
            return Thread.CurrentThread.ManagedThreadId;
        }

        public static int GetCalls() { return Calls; }
        public static int GetLastLength() { return LastLength; }
        public static int GetLastChannels() { return LastChannels; }
        public static int GetLastThread() { return LastThread; }

        public static void Clear()
        {
            Calls = 0;
            LastLength = 0;
            LastChannels = 0;
            LastThread = 0;
        }
    }

    // A script component without the message.
    public class PlainScript : MonoBehaviour
    {
    }

    // Scribbles over the block, then throws: the kit's block must survive.
    public class ThrowingFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 7.0f;
            throw new System.InvalidOperationException("filter failed");
        }
    }
}
