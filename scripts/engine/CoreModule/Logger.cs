using System;
using System.Globalization;

namespace MiruxEngine
{
    // Filters messages by log type and turns them into text for its handler.
    // A message object is always the argument of a fixed format, never the
    // format itself, so braces in it are kept as they are.
    public class Logger : ILogger
    {
        const string kNullMessage = "Null";
        const string kMessageFormat = "{0}";

        ILogHandler m_LogHandler;
        bool m_LogEnabled;
        LogType m_FilterLogType;

        public Logger(ILogHandler logHandler)
        {
            m_LogHandler = logHandler;
            m_LogEnabled = true;
            m_FilterLogType = LogType.Log;
        }

        public ILogHandler logHandler
        {
            get { return m_LogHandler; }
            set { m_LogHandler = value; }
        }

        public bool logEnabled
        {
            get { return m_LogEnabled; }
            set { m_LogEnabled = value; }
        }

        // Types up to this one pass; exceptions always pass while enabled,
        // and the exception type lets nothing else through.
        public LogType filterLogType
        {
            get { return m_FilterLogType; }
            set { m_FilterLogType = value; }
        }

        public bool IsLogTypeAllowed(LogType logType)
        {
            if (!m_LogEnabled)
                return false;
            if (logType == LogType.Exception)
                return true;
            return m_FilterLogType != LogType.Exception && logType <= m_FilterLogType;
        }

        static string GetString(object message)
        {
            if (message == null)
                return kNullMessage;
            // Numbers read the same whatever the thread's culture.
            IFormattable formattable = message as IFormattable;
            return formattable != null ? formattable.ToString(null, CultureInfo.InvariantCulture) : message.ToString();
        }

        public void Log(LogType logType, object message)
        {
            if (IsLogTypeAllowed(logType))
                m_LogHandler.LogFormat(logType, null, kMessageFormat, new object[] { GetString(message) });
        }

        public void Log(LogType logType, object message, Object context)
        {
            if (IsLogTypeAllowed(logType))
                m_LogHandler.LogFormat(logType, context, kMessageFormat, new object[] { GetString(message) });
        }

        public void LogFormat(LogType logType, string format, params object[] args)
        {
            if (IsLogTypeAllowed(logType))
                m_LogHandler.LogFormat(logType, null, format, args);
        }

        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            if (IsLogTypeAllowed(logType))
                m_LogHandler.LogFormat(logType, context, format, args);
        }

        // The filter does not hold exceptions back; only switching off does.
        public void LogException(Exception exception, Object context)
        {
            if (m_LogEnabled)
                m_LogHandler.LogException(exception, context);
        }
    }
}
