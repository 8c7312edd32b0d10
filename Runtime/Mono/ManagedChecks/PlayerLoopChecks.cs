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
        // False when the main thread has no context to post to.
        public static bool PostFromWorker(int count)
        {
            SynchronizationContext main = SynchronizationContext.Current;
            if (main == null)
                return false;
            Thread worker = new Thread(() =>
            {
                for (int i = 0; i < count; i++)
                {
                    int n = i;
                    main.Post(state => LifeLog.Add("posted " + n + (Thread.CurrentThread.ManagedThreadId == (int)state ? " on main" : " elsewhere")),
                        mainThreadId);
                }
            });
            mainThreadId = Thread.CurrentThread.ManagedThreadId;
            worker.Start();
            worker.Join();
            return true;
        }

        static int mainThreadId;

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
