using System;
using System.Runtime.CompilerServices;
using System.Threading;

namespace MiruxTests
{
    // Native threads that attach after script threads have come and gone.
    public static class ScriptThreadChecks
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RunPlainNativeThread();

        // One native thread per way the engine attaches (the attach scope,
        // and the attach and detach pair); each calls AllocateOnThisThread.
        // Answers how many of them finished it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AttachNativeThreadsAndAllocate();

        public static object AllocateOnThisThread()
        {
            object[] kept = new object[64];
            for (int i = 0; i < 4096; i++)
                kept[i % kept.Length] = new int[i % 31 + 1];
            return kept;
        }

        static void RunScriptThreads(int count)
        {
            for (int i = 0; i < count; i++)
            {
                Thread worker = new Thread(() => AllocateOnThisThread());
                worker.Start();
                worker.Join();
            }
        }

        // The ended threads' ids come back to new threads, so every round
        // gives the native threads a chance to get one.
        public static void NativeThreadsAttachAfterScriptThreadsEnd()
        {
            for (int round = 0; round < 6; round++)
            {
                RunPlainNativeThread();
                RunScriptThreads(round % 3 + 1);
                Expect.Equal(2, AttachNativeThreadsAndAllocate(), "native threads that attached and allocated in round " + round);
            }
        }
    }
}
