namespace MiruxEngine
{
    // A filtering logger over a log handler.
    public interface ILogger : ILogHandler
    {
        void Log(LogType logType, object message);

        void Log(LogType logType, object message, Object context);

        void LogFormat(LogType logType, string format, params object[] args);

        ILogHandler logHandler { get; set; }

        bool logEnabled { get; set; }

        LogType filterLogType { get; set; }

        bool IsLogTypeAllowed(LogType logType);
    }
}
