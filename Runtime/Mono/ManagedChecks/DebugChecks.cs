using System;
using System.Reflection;
using MiruxEngine;
using Object = MiruxEngine.Object;

namespace MiruxTests
{
    // The native side reads the log entries each check makes.
    public static class DebugChecks
    {
        static MethodInfo HandlerMethod(string name)
        {
            Type handler = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.DebugLogHandler");
            return handler.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
        }

        public static GameObject context;

        // Types 0-4, then 7 and -1, each with the live context.
        public static void LogEveryType()
        {
            context = new GameObject("Context");
            MethodInfo log = HandlerMethod("Internal_Log");
            foreach (int type in new[] { 0, 1, 2, 3, 4, 7, -1 })
                log.Invoke(null, new object[] { (LogType)type, "type " + type, context });
            log.Invoke(null, new object[] { LogType.Log, null, null });
        }

        // Called on a worker thread by the native side.
        public static void LogOnThisThread()
        {
            Debug.Log("from a worker", context);
            NativeUnhandled("WorkerException", "ignored", "no trace");
        }

        public static void LogWithADestroyedContext()
        {
            GameObject gone = new GameObject("Gone");
            Object.DestroyImmediate(gone);
            Debug.LogWarning("destroyed context", gone);
            Object.DestroyImmediate(context);
        }

        public static void LogAnException()
        {
            GameObject owner = new GameObject("Owner");
            try
            {
                throw new InvalidOperationException("logged, not thrown");
            }
            catch (Exception e)
            {
                Debug.LogException(e, owner);
            }
            Raise.Expect<ArgumentNullException>(() => Debug.LogException(null), "a null exception");
            Object.DestroyImmediate(owner);
        }

        public static void DrawingAidsLeaveNoTrace()
        {
            Debug.DrawLine(new Vector3(), new Vector3(1f, 1f, 1f), new Color(1f, 0f, 0f));
            Debug.Break();
            Gizmos.color = new Color(0f, 1f, 0f);
            Gizmos.DrawLine(new Vector3(), new Vector3(0f, 1f, 0f));
            Gizmos.DrawWireSphere(new Vector3(), 2f);
            Gizmos.DrawIcon(new Vector3(), null, true);
        }

        public static void WriteToTheConsole()
        {
            Type writer = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.MiruxLogWriter");
            MethodInfo write = writer.GetMethod("WriteStringToMiruxLog", BindingFlags.NonPublic | BindingFlags.Static);
            write.Invoke(null, new object[] { "100% %s %d kept\n" });
            write.Invoke(null, new object[] { null });
        }

        public static void NativeUnhandled(string type, string message, string trace)
        {
            Type handler = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.UnhandledExceptionHandler");
            MethodInfo method = handler.GetMethod("NativeUnhandledExceptionHandler", BindingFlags.NonPublic | BindingFlags.Static);
            method.Invoke(null, new object[] { type, message, trace });
        }

        public static void UnhandledOnTheMainThread()
        {
            NativeUnhandled("BoomException", "the game broke", "at Game.Update ()");
        }
    }
}
