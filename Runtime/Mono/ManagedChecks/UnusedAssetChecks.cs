using System;
using System.Threading;

namespace MiruxTests
{
    // A script thread that allocates and drops references without pause,
    // in a ring of statics the unused-asset walk reaches.
    public static class UnusedAssetChurn
    {
        class Node
        {
            public Node next;
            public byte[] payload;
        }

        static Node[] s_Ring = new Node[512];
        static volatile bool s_Stop;
        static Thread s_Thread;
        static volatile int s_Lists;
        static ManualResetEventSlim s_Allocating;

        // Returns once the thread has made its first lists, so that it is
        // running when the walks begin however the machine schedules it; false
        // (the thread stopped) when it made none within the time.
        public static bool Start()
        {
            s_Stop = false;
            s_Lists = 0;
            s_Allocating = new ManualResetEventSlim(false);
            s_Thread = new Thread(() =>
            {
                int slot = 0;
                while (!s_Stop)
                {
                    Node head = null;
                    for (int i = 0; i < 16; i++)
                        head = new Node { next = head, payload = new byte[48 + i] };
                    s_Ring[slot] = head;
                    slot = (slot + 1) % s_Ring.Length;
                    s_Lists++;
                    if (s_Lists == 4)
                        s_Allocating.Set();
                }
            });
            s_Thread.Start();
            if (s_Allocating.Wait(30000))
                return true;
            Stop();
            return false;
        }

        // Answers how many lists the thread made and dropped.
        public static int Stop()
        {
            s_Stop = true;
            s_Thread.Join();
            s_Thread = null;
            s_Allocating.Dispose();
            s_Allocating = null;
            Array.Clear(s_Ring, 0, s_Ring.Length);
            return s_Lists;
        }
    }
}
