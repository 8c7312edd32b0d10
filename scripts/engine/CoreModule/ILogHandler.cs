using System;

namespace MiruxEngine
{
    // Where a logger's messages end up: formatted text and exceptions.
    public interface ILogHandler
    {
        void LogFormat(LogType logType, Object context, string format, params object[] args);

        void LogException(Exception exception, Object context);
    }
}
