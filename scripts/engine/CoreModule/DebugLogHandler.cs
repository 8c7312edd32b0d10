using System;
using System.Globalization;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The handler of the default logger: formats the text and gives it to
    // the engine's log, which adds the script stack trace.
    internal sealed class DebugLogHandler : ILogHandler
    {
        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            Internal_Log(logType, string.Format(CultureInfo.InvariantCulture, format, args), context);
        }

        public void LogException(Exception exception, Object context)
        {
            Internal_LogException(exception, context);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }
}
