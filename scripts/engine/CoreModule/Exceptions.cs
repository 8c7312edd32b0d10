using System;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;

namespace MiruxEngine
{
    // Misuse of an engine class reported by native code.
    [Serializable]
    public class MiruxException : SystemException
    {
        const int Result = unchecked((int)0x80004003);

        public MiruxException() : base("A Mirux Runtime error occurred!")
        {
            HResult = Result;
        }

        public MiruxException(string message) : base(message)
        {
            HResult = Result;
        }

        public MiruxException(string message, Exception innerException) : base(message, innerException)
        {
            HResult = Result;
        }

        protected MiruxException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }

    // Installs the handler that reports exceptions no script caught.
    internal static class UnhandledExceptionHandler
    {
        internal static void RegisterUECatcher()
        {
            AppDomain.CurrentDomain.UnhandledException += HandleUnhandledException;
        }

        // The engine keeps the three texts for the crash report and ends
        // the process; off the main thread it ignores them.
        static void HandleUnhandledException(object sender, UnhandledExceptionEventArgs args)
        {
            Exception exception = args.ExceptionObject as Exception;
            if (exception == null)
                return;
            Console.WriteLine("Unhandled Exception: " + exception.ToString());
            NativeUnhandledExceptionHandler(exception.GetType().Name, exception.Message, exception.StackTrace);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void NativeUnhandledExceptionHandler(string managedExceptionType, string managedExceptionMessage, string managedExceptionStack);
    }
}
