using System;
using System.Reflection;
using System.Threading;
using MiruxEngine;

namespace MiruxTests
{
    // The script ends of the player loop's steps and hooks, for the tests of
    // their engine side.
    public static class PlayerLoopProbe
    {
        // Posts `count` callbacks; the first posts one more from inside the
        // drain. False when the main thread has no context to post to.
        // (Posting from a script thread would be the usual case; the test
        // process attaches and detaches threads of its own, and a script
        // thread between them upsets the collector's thread records.)
        public static bool Post(int count)
        {
            SynchronizationContext main = SynchronizationContext.Current;
            if (main == null)
                return false;
            for (int i = 0; i < count; i++)
            {
                int n = i;
                main.Post(state =>
                {
                    LifeLog.Add("posted " + n);
                    if (n == 0)
                        main.Post(inner => LifeLog.Add("posted from the drain"), null);
                }, null);
            }
            return true;
        }

        // Three callbacks posted by a script thread, which has ended when
        // this returns.
        public static bool PostFromAWorker(int count)
        {
            SynchronizationContext main = SynchronizationContext.Current;
            if (main == null)
                return false;
            Thread worker = new Thread(() =>
            {
                for (int i = 0; i < count; i++)
                {
                    int n = i;
                    main.Post(state => LifeLog.Add("worker " + n + (Thread.CurrentThread.ManagedThreadId == s_MainThreadID ? " on main" : "")), null);
                }
            });
            s_MainThreadID = Thread.CurrentThread.ManagedThreadId;
            worker.Start();
            worker.Join();
            return true;
        }

        static int s_MainThreadID;

        // A callback that waits (at most five seconds) for a script thread
        // that posts to the same context before it signals.
        public static void PostAWaitForAPostingWorker()
        {
            SynchronizationContext main = SynchronizationContext.Current;
            main.Post(state =>
            {
                using (ManualResetEvent posted = new ManualResetEvent(false))
                {
                    Thread worker = new Thread(() =>
                    {
                        main.Post(inner => LifeLog.Add("posted by the worker"), null);
                        posted.Set();
                    });
                    worker.Start();
                    LifeLog.Add(posted.WaitOne(5000) ? "the worker posted" : "timed out");
                    worker.Join();
                }
            }, null);
        }

        // Three callbacks, the second of which throws.
        public static void PostWithAThrowingOne()
        {
            SynchronizationContext main = SynchronizationContext.Current;
            main.Post(state => LifeLog.Add("first"), null);
            main.Post(state => { throw new InvalidOperationException("posted work fails"); }, null);
            main.Post(state => LifeLog.Add("third"), null);
        }

        public static void Listen()
        {
            Application.onBeforeRender += OnBeforeRender;
            RectTransform.reapplyDrivenProperties += OnReapply;
        }

        public static void StopListening()
        {
            Application.onBeforeRender -= OnBeforeRender;
            RectTransform.reapplyDrivenProperties -= OnReapply;
        }

        static void OnBeforeRender()
        {
            LifeLog.Add("before render");
        }

        static void OnReapply(RectTransform driven)
        {
            LifeLog.Add("reapply " + (driven != null ? "rect transform" : "null"));
        }

        // The mouse dispatch's flag, internal to the engine assembly.
        public static bool MouseUsed()
        {
            Type events = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.SendMouseEvents");
            return (bool)events.GetProperty("mouseUsed", BindingFlags.NonPublic | BindingFlags.Static).GetValue(null, null);
        }

        public static void SetMouseMoved()
        {
            Type events = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.SendMouseEvents");
            events.GetMethod("SetMouseMoved", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        }
    }
}
