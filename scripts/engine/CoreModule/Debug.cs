using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace MiruxEngine
{
    // Script log output: each call becomes one engine log entry, tied to the
    // context object when it is alive and the call runs on the main thread.
    // Any thread may log.
    public static class Debug
    {
        public static void Log(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Log, TextOf(message), null);
        }

        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, TextOf(message), context);
        }

        public static void LogFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(System.Globalization.CultureInfo.InvariantCulture, format, args), null);
        }

        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, TextOf(message), null);
        }

        public static void LogWarning(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, TextOf(message), context);
        }

        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, TextOf(message), null);
        }

        public static void LogError(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Error, TextOf(message), context);
        }

        public static void LogAssertion(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Assert, TextOf(message), null);
        }

        public static void LogException(Exception exception)
        {
            DebugLogHandler.Internal_LogException(exception, null);
        }

        public static void LogException(Exception exception, Object context)
        {
            DebugLogHandler.Internal_LogException(exception, context);
        }

        // Drawing aids of the editor: nothing is drawn in the player.
        public static void DrawLine(Vector3 start, Vector3 end)
        {
            DrawLine(start, end, new Color(1f, 1f, 1f, 1f), 0f, true);
        }

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();

        static string TextOf(object message)
        {
            if (message == null)
                return "Null";
            IFormattable formattable = message as IFormattable;
            return formattable != null ? formattable.ToString(null, System.Globalization.CultureInfo.InvariantCulture) : message.ToString();
        }
    }

    // The native side of script logging.
    internal static class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    // Scene-view drawing aids of the editor; the player draws none of them.
    public static class Gizmos
    {
        public static void DrawLine(Vector3 from, Vector3 to)
        {
            INTERNAL_CALL_DrawLine(ref from, ref to);
        }

        public static void DrawWireSphere(Vector3 center, float radius)
        {
            INTERNAL_CALL_DrawWireSphere(ref center, radius);
        }

        public static void DrawIcon(Vector3 center, string name, bool allowScaling)
        {
            INTERNAL_CALL_DrawIcon(ref center, name, allowScaling);
        }

        public static Color color
        {
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 from, ref Vector3 to);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawWireSphere(ref Vector3 center, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawIcon(ref Vector3 center, string name, bool allowScaling);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_color(ref Color value);
    }

    // A text writer onto the engine's console: Console output of scripts
    // goes through it once installed with Init.
    internal sealed class MiruxLogWriter : TextWriter
    {
        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        internal static void Init()
        {
            Console.SetOut(new MiruxLogWriter());
        }

        public override void Write(char value)
        {
            WriteStringToMiruxLog(value.ToString());
        }

        public override void Write(string s)
        {
            WriteStringToMiruxLog(s);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void WriteStringToMiruxLog(string s);
    }
}
