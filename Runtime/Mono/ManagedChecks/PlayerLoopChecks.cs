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
