using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace MiruxEngine
{
    // Script stack traces for the engine's log. Two forms meet here: the
    // engine's own, one "Namespace.Class:Method(ParameterTypes)" line per
    // frame built from a StackTrace, and the runtime's exception traces,
    // "  at N.C.M (System.Int32 a) [0x00006] in /path/File.cs:3" (or
    // "in <module id>:0" where the module has no symbols). Post-processing
    // turns both into the same "(at /path/File.cs:3)" location form.
    public static class StackTraceUtility
    {
        const string kNamespaceSeparator = ".";
        const string kMemberSeparator = ":";
        const string kParametersOpen = "(";
        const string kParameterSeparator = ", ";
        const string kParametersClose = ")";
        const string kLocationOpen = " (at ";
        const string kLocationClose = ")";
        const string kLineEnd = "\n";
        const string kMessageSeparator = ": ";
        const string kRethrowPrefix = "Rethrow as ";

        const string kSeparatorSearch = "\\";
        const string kSeparatorReplacement = "/";

        // The runtime's own markers in an exception trace.
        const string kFramePrefix = "at ";
        const string kNoMethodMarker = "at <0x";
        const string kOffsetMarker = " [0x";
        const string kBracketOpen = "[";
        const string kBracketClose = "]";
        // The runtime writes " in " before a frame's file; four characters,
        // where the location form the engine writes is " (at ".
        const string kLocationMarker = " in ";
        const string kMissingFilePrefix = " in <";
        const string kMissingFileSuffix = ">:0";
        static readonly string[] kInternalFrameMarkers =
        {
            "(wrapper managed-to-native)",
            "(wrapper runtime-invoke)",
            "--- End of stack trace from previous location",
        };

        // Frames below the engine's coroutine stepper are the engine's own.
        const string kStopMarker = "MiruxEngine.SetupCoroutine:InvokeMoveNext";

        // Lines of the base library and the engine, in both forms.
        static readonly string[] kSystemPrefixes =
        {
            "MiruxEngine.",
            "System.",
            "Mono.",
            "at MiruxEngine.",
            "at System.",
            "at Mono.",
        };

        static string projectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder.Replace(kSeparatorSearch, kSeparatorReplacement);
        }

        public static string ExtractStackTrace()
        {
            StackTrace trace = new StackTrace(1, true);
            return ExtractFormattedStackTrace(trace);
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

            StringBuilder builder = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string trace = "";
            while (exception != null)
            {
                // An exception that was never thrown has no trace at all.
                if (trace.Length == 0)
                    trace = exception.StackTrace ?? "";
                else
                    trace = exception.StackTrace + kLineEnd + trace;

                string text = exception.GetType().Name;
                string exceptionMessage = exception.Message ?? "";
                if (exceptionMessage.Trim().Length != 0)
                    text = text + kMessageSeparator + exceptionMessage;
                message = text;
                if (exception.InnerException != null)
                    trace = kRethrowPrefix + text + kLineEnd + trace;
                exception = exception.InnerException;
            }
            builder.Append(trace);
            builder.Append(kLineEnd);
            builder.Append(ExtractFormattedStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n' || line.StartsWith(kNoMethodMarker, StringComparison.Ordinal))
                    continue;

                if (stripEngineInternalInformation)
                {
                    if (line.StartsWith(kStopMarker, StringComparison.Ordinal))
                        break;
                    // Of a run of engine and library frames only the one the
                    // script called stays, and without its location.
                    if (i < lines.Length - 1 && IsSystemStacktraceType(line))
                    {
                        if (IsSystemStacktraceType(lines[i + 1]))
                            continue;
                        int location = line.IndexOf(kLocationMarker, StringComparison.Ordinal);
                        if (location != -1)
                            line = line.Substring(0, location);
                    }
                }

                if (ContainsInternalFrameMarker(line))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith(kBracketOpen, StringComparison.Ordinal)
                    && line.EndsWith(kBracketClose, StringComparison.Ordinal))
                    continue;

                if (line.StartsWith(kFramePrefix, StringComparison.Ordinal))
                    line = line.Remove(0, kFramePrefix.Length);

                int offset = line.IndexOf(kOffsetMarker, StringComparison.Ordinal);
                if (offset != -1)
                {
                    int close = line.IndexOf(kBracketClose, offset, StringComparison.Ordinal);
                    if (close > offset)
                        line = line.Remove(offset, close - offset + 1);
                }

                line = RemoveMissingFileSuffixes(line);
                line = line.Replace(kSeparatorSearch, kSeparatorReplacement);
                // Replace refuses an empty search text.
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace('\\', '/');

                int marker = line.LastIndexOf(kLocationMarker, StringComparison.Ordinal);
                if (marker != -1)
                {
                    line = line.Remove(marker, kLocationMarker.Length);
                    line = line.Insert(marker, kLocationOpen);
                    line = line + kLocationClose;
                }

                builder.Append(line);
                builder.Append(kLineEnd);
            }
            return builder.ToString();
        }

        static bool ContainsInternalFrameMarker(string line)
        {
            foreach (string marker in kInternalFrameMarkers)
            {
                if (line.IndexOf(marker, StringComparison.Ordinal) != -1)
                    return true;
            }
            return false;
        }

        // The runtime names a module without symbols by its identifier in
        // angle brackets, different for every build, so the suffix is found
        // by its two ends.
        static string RemoveMissingFileSuffixes(string line)
        {
            int start = line.IndexOf(kMissingFilePrefix, StringComparison.Ordinal);
            while (start != -1)
            {
                int end = line.IndexOf(kMissingFileSuffix, start + kMissingFilePrefix.Length, StringComparison.Ordinal);
                if (end == -1)
                    break;
                int close = line.IndexOf('>', start + kMissingFilePrefix.Length);
                if (close != end)
                {
                    start = line.IndexOf(kMissingFilePrefix, start + 1, StringComparison.Ordinal);
                    continue;
                }
                line = line.Remove(start, end + kMissingFileSuffix.Length - start);
                start = line.IndexOf(kMissingFilePrefix, start, StringComparison.Ordinal);
            }
            return line;
        }

        static bool IsSystemStacktraceType(object name)
        {
            string text = (string)name;
            foreach (string prefix in kSystemPrefixes)
            {
                if (text.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            }
            return false;
        }

        static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type declaringType = method.DeclaringType;
                if (declaringType == null)
                    continue;

                string typeNamespace = declaringType.Namespace;
                if (!string.IsNullOrEmpty(typeNamespace))
                {
                    builder.Append(typeNamespace);
                    builder.Append(kNamespaceSeparator);
                }
                builder.Append(declaringType.Name);
                builder.Append(kMemberSeparator);
                builder.Append(method.Name);
                builder.Append(kParametersOpen);
                ParameterInfo[] parameters = method.GetParameters();
                for (int j = 0; j < parameters.Length; j++)
                {
                    if (j != 0)
                        builder.Append(kParameterSeparator);
                    builder.Append(parameters[j].ParameterType.Name);
                }
                builder.Append(kParametersClose);

                string fileName = frame.GetFileName();
                if (fileName != null && !IsLocationHidden(declaringType, method))
                {
                    if (fileName.Replace(kSeparatorSearch, kSeparatorReplacement).StartsWith(projectFolder, StringComparison.Ordinal))
                        fileName = fileName.Substring(projectFolder.Length);
                    builder.Append(kLocationOpen);
                    builder.Append(fileName);
                    builder.Append(kMemberSeparator);
                    builder.Append(frame.GetFileLineNumber().ToString(System.Globalization.CultureInfo.InvariantCulture));
                    builder.Append(kLocationClose);
                }
                builder.Append(kLineEnd);
            }
            return builder.ToString();
        }

        // The logging entry points themselves: where they sit in the engine
        // tells a reader nothing.
        static bool IsLocationHidden(Type declaringType, MethodBase method)
        {
            string name = declaringType.Name;
            string typeNamespace = declaringType.Namespace;
            return (name == "Debug" && typeNamespace == "MiruxEngine")
                || (name == "Logger" && typeNamespace == "MiruxEngine")
                || (name == "DebugLogHandler" && typeNamespace == "MiruxEngine")
                || (name == "Assert" && typeNamespace == "MiruxEngine.Assertions")
                || (method.Name == "print" && name == "MonoBehaviour" && typeNamespace == "MiruxEngine");
        }
    }
}
