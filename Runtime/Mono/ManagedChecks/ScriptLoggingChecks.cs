using System;
using System.Diagnostics;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;
using MiruxEngine;
using Debug = MiruxEngine.Debug;

namespace MiruxTests
{
    // The script logger, the trace utility and the unhandled-exception
    // handler. The native side reads the log entries the checks make.
    public static class ScriptLoggingChecks
    {
        static readonly Type s_TraceUtility = typeof(StackTraceUtility);

        static object CallInternal(Type type, string name, object[] arguments)
        {
            MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
            try
            {
                return method.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static string Postprocess(string trace, bool strip)
        {
            return (string)CallInternal(s_TraceUtility, "PostprocessStacktrace", new object[] { trace, strip });
        }

        static void ExtractFromException(object exception, out string message, out string trace)
        {
            object[] arguments = { exception, null, null };
            CallInternal(s_TraceUtility, "ExtractStringFromExceptionInternal", arguments);
            message = (string)arguments[1];
            trace = (string)arguments[2];
        }

        // The caller's own file and the line after the call.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static string Here(out int nextLine)
        {
            StackFrame caller = new StackFrame(1, true);
            nextLine = caller.GetFileLineNumber() + 1;
            return caller.GetFileName();
        }

        static int Count(string text, string part)
        {
            int count = 0;
            for (int at = text.IndexOf(part, StringComparison.Ordinal); at != -1; at = text.IndexOf(part, at + 1, StringComparison.Ordinal))
                ++count;
            return count;
        }

        // Each message names whether it must reach the log.
        public static void LogUnderFilters()
        {
            ILogger logger = Debug.logger;
            Expect.True(logger.logEnabled && logger.filterLogType == LogType.Log, "the default logger passes everything");
            try
            {
                logger.filterLogType = LogType.Warning;
                Debug.Log("dropped log at 2");
                Debug.LogFormat("dropped {0} at 2", "format");
                Debug.LogWarning("kept warning at 2");
                Debug.LogError("kept error at 2");
                Debug.LogException(new InvalidOperationException("kept exception at 2"));

                logger.filterLogType = LogType.Exception;
                Debug.LogError("dropped error at 4");
                Debug.LogWarningFormat((MiruxEngine.Object)null, "dropped {0} at 4", "warning");
                logger.Log(LogType.Exception, "kept exception-typed message at 4");
                Debug.LogException(new InvalidOperationException("kept exception at 4"));

                logger.filterLogType = LogType.Log;
                logger.logEnabled = false;
                Debug.Log("dropped log when off");
                Debug.LogError("dropped error when off");
                Debug.LogException(new InvalidOperationException("dropped exception when off"));
                logger.Log(LogType.Exception, "dropped exception-typed message when off");
            }
            finally
            {
                logger.filterLogType = LogType.Log;
                logger.logEnabled = true;
            }
        }

        // Messages are arguments, formats are parsed, both in the invariant
        // culture; the context overloads tie the entry to the context.
        public static void MessagesAndFormats()
        {
            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            GameObject context = new GameObject("Context");
            try
            {
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                Debug.Log("{0} kept {1}");
                Debug.Log(null);
                Debug.Log(1.5f);
                Debug.LogFormat("format {0}+{1}", 1.5, "{0}");
                Debug.LogWarning("warning with context", context);
                Debug.LogWarningFormat(context, "warning format {0}", 2.5);
                Debug.LogError("error with context", context);
                Debug.LogErrorFormat(context, "error format {0}", 3);
                Debug.LogErrorFormat("error format without context {0}", 4);
                Raise.Expect<FormatException>(() => Debug.LogFormat("{1}", "only one"), "too few arguments");
                Raise.Expect<ArgumentNullException>(() => Debug.LogFormat(null, 1), "a null format");
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
                MiruxEngine.Object.DestroyImmediate(context);
            }
        }

        // Returns the line of the Debug.Log call, for the native side to
        // find in the entry's trace.
        public static int LogWithTrace()
        {
            int line;
            Here(out line);
            Debug.Log("traced log");
            return line;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void ThrowInvalid(int a, string b)
        {
            throw new InvalidOperationException("innermost " + a + b);
        }

        static Exception Nested()
        {
            try
            {
                try
                {
                    try
                    {
                        ThrowInvalid(1, "x");
                    }
                    catch (Exception e)
                    {
                        throw new ArgumentException("middle", e);
                    }
                }
                catch (Exception e)
                {
                    throw new ApplicationException("outer", e);
                }
            }
            catch (Exception e)
            {
                return e;
            }
            throw new CheckFailure("nothing thrown");
        }

        public static void ExceptionTexts()
        {
            string message;
            string trace;
            ExtractFromException(Nested(), out message, out trace);
            Expect.Equal("InvalidOperationException: innermost 1x", message, "the innermost exception's text");
            Expect.Equal(2, Count(trace, "Rethrow as "), "rethrow lines in " + trace);
            int middle = trace.IndexOf("\nRethrow as ArgumentException: middle\n", StringComparison.Ordinal);
            int outer = trace.IndexOf("\nRethrow as ApplicationException: outer\n", StringComparison.Ordinal);
            Expect.True(middle > 0 && outer > middle, "innermost trace first, then each rethrow outwards: " + trace);
            Expect.True(trace.IndexOf("ThrowInvalid", StringComparison.Ordinal) < middle, "the innermost frame before the first rethrow");
            Expect.True(trace.Contains("MiruxTests.ScriptLoggingChecks:ExceptionTexts()"), "the extracting thread's own frames follow: " + trace);

            // Blank messages give the type name alone; never-thrown exceptions
            // have no trace of their own.
            ExtractFromException(new InvalidOperationException("  ", new ArgumentException(null, new MiruxException(""))), out message, out trace);
            Expect.Equal("MiruxException", message, "blank innermost message");
            Expect.True(trace.StartsWith("\nRethrow as ArgumentException: ", StringComparison.Ordinal), "unthrown traces are empty: " + trace);
            Expect.Equal(2, Count(trace, "Rethrow as "), "rethrow lines of unthrown exceptions");

            Raise.Expect<ArgumentException>(() => ExtractFromException(null, out message, out trace), "a null exception");
            ArgumentException notAnException = Raise.Expect<ArgumentException>(() => ExtractFromException("text", out message, out trace), "not an exception");
            Expect.True(notAnException.Message.Contains("System.Exception"), "its own message: " + notAnException.Message);

            Expect.Equal(unchecked((int)0x80004003), new MiruxException().HResult, "default MiruxException code");
            Expect.Equal(-2147467261, new MiruxException("m").HResult, "MiruxException code");
            Expect.True(new MiruxException().Message.Length != 0, "a default message");
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int ParseNumber(string text, out int line)
        {
            Here(out line);
            return int.Parse(text, CultureInfo.InvariantCulture);
        }

        // A trace the runtime wrote for this very file, through a library
        // frame without symbols.
        public static void PostprocessCapturedTraces()
        {
            int line = 0;
            int parseLine = 0;
            string file = null;
            string raw = null;
            try
            {
                file = Here(out line);
                ParseNumber("not a number", out parseLine);
            }
            catch (FormatException e)
            {
                raw = e.StackTrace;
            }
            Expect.True(raw.Contains(" [0x") && raw.Contains(">:0"), "the runtime's form: " + raw);

            string kept = Postprocess(raw, false);
            Expect.True(!kept.Contains(">:0") && !kept.Contains("[0x") && !kept.Contains(" in "), "offsets and unknown files removed: " + kept);
            Expect.True(kept.Contains("\nMiruxTests.ScriptLoggingChecks.ParseNumber (System.String text, System.Int32& line) (at " + file + ":" + parseLine + ")\n"),
                "callee location: " + kept);
            Expect.True(kept.EndsWith("\nMiruxTests.ScriptLoggingChecks.PostprocessCapturedTraces () (at " + file + ":" + line + ")\n",
                StringComparison.Ordinal), "caller location: " + kept);
            Expect.True(kept.StartsWith("System.", StringComparison.Ordinal) && Count(kept, "System.") >= 2, "library frames kept: " + kept);

            // Stripped, the library frames shrink to the one this file called.
            string stripped = Postprocess(raw, true);
            Expect.Equal("System.Int32.Parse (System.String s, System.IFormatProvider provider)\n"
                + "MiruxTests.ScriptLoggingChecks.ParseNumber (System.String text, System.Int32& line) (at " + file + ":" + parseLine + ")\n"
                + "MiruxTests.ScriptLoggingChecks.PostprocessCapturedTraces () (at " + file + ":" + line + ")\n", stripped, "stripped");

            // The engine's own form carries the same location form.
            int ownLine;
            Here(out ownLine);
            string own = StackTraceUtility.ExtractStackTrace();
            string ownFirst = "MiruxTests.ScriptLoggingChecks:PostprocessCapturedTraces() (at " + file + ":" + ownLine + ")\n";
            Expect.True(own.StartsWith(ownFirst, StringComparison.Ordinal), "formatted: " + own);
            Expect.True(Postprocess(own, true).StartsWith(ownFirst, StringComparison.Ordinal), "formatted, post-processed: " + Postprocess(own, true));
        }

        public static void PostprocessMarkersAndEdges()
        {
            const string stop = "MiruxEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)";
            string text = "Game.Walker:Step()\r\n\n  " + stop + "  \nGame.Later:After()\n";
            Expect.Equal("Game.Walker:Step()\n", Postprocess(text, true), "stripped at the stop marker");
            Expect.Equal("Game.Walker:Step()\n" + stop + "\nGame.Later:After()\n", Postprocess(text, false), "kept without strip");

            string marked = "[Game.cpp line 3]\nat (wrapper managed-to-native) MiruxEngine.Transform.GetChild(int)\n"
                + "at <0x00000 + 0x00000> <unknown method>\n--- End of stack trace from previous location where exception was thrown ---\n"
                + "at Game.Tool.Use () [0x00001] in C:\\work\\Tool.cs:7";
            Expect.Equal("Game.Tool.Use () (at C:/work/Tool.cs:7)\n", Postprocess(marked, true), "markers stripped");
            Expect.Equal("[Game.cpp line 3]\nGame.Tool.Use () (at C:/work/Tool.cs:7)\n", Postprocess(marked, false), "brackets kept without strip");

            Expect.Equal("", Postprocess(null, true), "null text");
            Expect.Equal("", Postprocess(" \n\t\n", true), "blank lines");
            Raise.Expect<NullReferenceException>(() => CallInternal(s_TraceUtility, "SetProjectFolder", new object[] { null }), "a null folder");
            Raise.Expect<InvalidCastException>(() => CallInternal(s_TraceUtility, "IsSystemStacktraceType", new object[] { 3 }), "not a string");
            Raise.Expect<NullReferenceException>(() => CallInternal(s_TraceUtility, "IsSystemStacktraceType", new object[] { null }), "null");
        }

        // Run on a worker, where the native handler only returns.
        public static void HandleUnhandled()
        {
            MethodInfo handle = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.UnhandledExceptionHandler")
                .GetMethod("HandleUnhandledException", BindingFlags.NonPublic | BindingFlags.Static);
            handle.Invoke(null, new object[] { null, new UnhandledExceptionEventArgs(Nested(), false) });
            handle.Invoke(null, new object[] { null, new UnhandledExceptionEventArgs("not an exception", false) });
        }

        public static void WriteThroughConsole()
        {
            Console.WriteLine("console {0} 100% %s");
            Console.Write('c');
            Console.Out.Flush();
        }
    }
}
