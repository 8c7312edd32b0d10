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

    // Writes a sine of Cycles per 1000 frames at amplitude 0.25 over the
    // block, whatever it was handed: a source without a clip plays it.
    public class SineFilter : MonoBehaviour
    {
        public const double CyclesPerThousandFrames = 10.0;
        double m_Phase;

        void OnAudioFilterRead(float[] data, int channels)
        {
            double step = 2.0 * System.Math.PI * CyclesPerThousandFrames / 1000.0;
            for (int i = 0; i + channels <= data.Length; i += channels)
            {
                float value = (float)(0.25 * System.Math.Sin(m_Phase));
                for (int c = 0; c < channels; ++c)
                    data[i + c] = value;
                m_Phase += step;
            }
        }
    }
}
