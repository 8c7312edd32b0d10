using System;
using System.Diagnostics;
using System.Globalization;
using System.Reflection;
using System.Text;

namespace MiruxEngine
{
    // Stack traces in the engine's log format: one "Class:Method(Arguments)"
    // line per frame, the frames of this class and of the logging entry
    // points left out.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder ?? "";
        }

        public static string ExtractStackTrace()
        {
            StackTrace trace = new StackTrace(1, true);
            return ExtractFormattedStackTrace(trace);
        }

        public static string ExtractStringFromException(object exception)
        {
            string message;
            string stackTrace;
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + "\n" + stackTrace;
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

            StringBuilder trace = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string traceString = "";
            while (exception != null)
            {
                if (traceString.Length == 0)
                    traceString = exception.StackTrace ?? "";
                else
                    traceString = (exception.StackTrace ?? "") + "\n" + traceString;

                string errorMessage = exception.GetType().Name;
                string exceptionMessage = exception.Message ?? "";
                if (exceptionMessage.Trim().Length != 0)
                    errorMessage = errorMessage + ": " + exceptionMessage;
                message = errorMessage;
                if (exception.InnerException != null)
                    traceString = "Rethrow as " + errorMessage + "\n" + traceString;
                exception = exception.InnerException;
            }
            trace.Append(traceString + "\n");
            stackTrace = trace.ToString();
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder result = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i].Trim();
                if (line.Length == 0)
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("MiruxEngine.StackTraceUtility:", StringComparison.Ordinal))
                    continue;
                if (line.StartsWith("at ", StringComparison.Ordinal))
                    line = line.Substring(3);
                int folder = projectFolder.Length > 0 ? line.IndexOf(projectFolder, StringComparison.Ordinal) : -1;
                if (folder >= 0)
                    line = line.Remove(folder, projectFolder.Length);
                result.Append(line);
                result.Append('\n');
            }
            return result.ToString();
        }

        internal static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder result = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type declaringType = method.DeclaringType;
                if (declaringType == null)
                    continue;
                if (declaringType == typeof(StackTraceUtility))
                    continue;

                if (declaringType.Namespace != null && declaringType.Namespace.Length != 0)
                {
                    result.Append(declaringType.Namespace);
                    result.Append('.');
                }
                result.Append(declaringType.Name);
                result.Append(':');
                result.Append(method.Name);
                result.Append('(');
                ParameterInfo[] parameters = method.GetParameters();
                for (int j = 0; j < parameters.Length; j++)
                {
                    if (j != 0)
                        result.Append(", ");
                    result.Append(parameters[j].ParameterType.Name);
                }
                result.Append(')');
                result.Append('\n');
            }
            return result.ToString();
        }
    }
}
