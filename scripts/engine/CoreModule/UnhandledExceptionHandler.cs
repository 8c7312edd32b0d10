using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Reports exceptions no script caught: each one, inner ones after it,
    // goes to the log, then the engine keeps the three texts for the crash
    // record and ends the process; off the main thread it ignores them.
    internal static class UnhandledExceptionHandler
    {
        static UnhandledExceptionEventHandler s_Handler;

        internal static void RegisterUECatcher()
        {
            if (s_Handler == null)
                s_Handler = HandleUnhandledException;
            // A second registration must not report every exception twice.
            AppDomain.CurrentDomain.UnhandledException -= s_Handler;
            AppDomain.CurrentDomain.UnhandledException += s_Handler;
        }

        static void HandleUnhandledException(object sender, UnhandledExceptionEventArgs args)
        {
            Exception exception = args.ExceptionObject as Exception;
            if (exception == null)
            {
                NativeUnhandledExceptionHandler(null, null, null);
                return;
            }
            PrintException("Unhandled Exception: ", exception);
            NativeUnhandledExceptionHandler(exception.GetType().Name, exception.Message, exception.StackTrace);
        }

        static void PrintException(string title, Exception exception)
        {
            Debug.LogException(exception);
            if (exception.InnerException != null)
                PrintException("Inner Exception: ", exception.InnerException);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void NativeUnhandledExceptionHandler(string managedExceptionType, string managedExceptionMessage, string managedExceptionStack);
    }
}
