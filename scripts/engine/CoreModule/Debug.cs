using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Script log output. Every call goes to one process-wide logger, which
    // filters by log type and hands the text to its handler; scripts may
    // change the logger's filter, switch it off or give it another handler.
    // Any thread may log; the context object is tied to the entry only for
    // calls made on the main thread.
    public static class Debug
    {
        static readonly ILogger s_Logger = new Logger(new DebugLogHandler());

        public static ILogger logger
        {
            get { return s_Logger; }
        }

        public static void Log(object message)
        {
            s_Logger.Log(LogType.Log, message);
        }

        public static void Log(object message, Object context)
        {
            s_Logger.Log(LogType.Log, message, context);
        }

        public static void LogFormat(string format, params object[] args)
        {
            s_Logger.LogFormat(LogType.Log, format, args);
        }

        public static void LogWarning(object message)
        {
            s_Logger.Log(LogType.Warning, message);
        }

        public static void LogWarning(object message, Object context)
        {
            s_Logger.Log(LogType.Warning, message, context);
        }

        public static void LogWarningFormat(string format, params object[] args)
        {
            s_Logger.LogFormat(LogType.Warning, format, args);
        }

        public static void LogWarningFormat(Object context, string format, params object[] args)
        {
            ((ILogHandler)s_Logger).LogFormat(LogType.Warning, context, format, args);
        }

        public static void LogError(object message)
        {
            s_Logger.Log(LogType.Error, message);
        }

        public static void LogError(object message, Object context)
        {
            s_Logger.Log(LogType.Error, message, context);
        }

        public static void LogErrorFormat(string format, params object[] args)
        {
            s_Logger.LogFormat(LogType.Error, format, args);
        }

        public static void LogErrorFormat(Object context, string format, params object[] args)
        {
            ((ILogHandler)s_Logger).LogFormat(LogType.Error, context, format, args);
        }

        public static void LogException(Exception exception)
        {
            ((ILogHandler)s_Logger).LogException(exception, null);
        }

        public static void LogException(Exception exception, Object context)
        {
            ((ILogHandler)s_Logger).LogException(exception, context);
        }

        // Drawing aids of the editor: nothing is drawn in the player.
        public static void DrawLine(Vector3 start, Vector3 end, Color color)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, 0f, true);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();
    }
}
