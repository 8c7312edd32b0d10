using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;

namespace MiruxEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    public static class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);
        public delegate void LowMemoryCallback();

        public static event LowMemoryCallback lowMemory;
        public static event LogCallback logMessageReceived;
        public static event LogCallback logMessageReceivedThreaded;
        public static event Action onBeforeRender;

        internal static void CallLowMemory()
        {
            LowMemoryCallback handler = lowMemory;
            if (handler != null)
                handler();
        }

        internal static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = logMessageReceived;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = logMessageReceivedThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }

        internal static void InvokeOnBeforeRender()
        {
            Action handler = onBeforeRender;
            if (handler != null)
                handler();
        }

        // Opens an http, https or mailto URL with the system; others are refused with a warning.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);
    }

    // Runs continuations posted from other threads on the main thread, once
    // per frame when the engine calls ExecuteTasks.
    internal sealed class MiruxSynchronizationContext : SynchronizationContext
    {
        struct WorkRequest
        {
            public SendOrPostCallback callback;
            public object state;
            public ManualResetEvent waitHandle;

            public void Invoke()
            {
                try
                {
                    callback(state);
                }
                finally
                {
                    if (waitHandle != null)
                        waitHandle.Set();
                }
            }
        }

        const int kAwqInitialCapacity = 20;
        readonly Queue<WorkRequest> m_AsyncWorkQueue;
        readonly int m_MainThreadID;

        MiruxSynchronizationContext(int mainThreadID)
        {
            m_AsyncWorkQueue = new Queue<WorkRequest>(kAwqInitialCapacity);
            m_MainThreadID = mainThreadID;
        }

        public override void Send(SendOrPostCallback callback, object state)
        {
            if (m_MainThreadID == Thread.CurrentThread.ManagedThreadId)
            {
                callback(state);
                return;
            }
            using (ManualResetEvent waitHandle = new ManualResetEvent(false))
            {
                lock (m_AsyncWorkQueue)
                    m_AsyncWorkQueue.Enqueue(new WorkRequest { callback = callback, state = state, waitHandle = waitHandle });
                waitHandle.WaitOne();
            }
        }

        public override void Post(SendOrPostCallback callback, object state)
        {
            lock (m_AsyncWorkQueue)
                m_AsyncWorkQueue.Enqueue(new WorkRequest { callback = callback, state = state });
        }

        public override SynchronizationContext CreateCopy()
        {
            return this;
        }

        // Drains the queue, work posted meanwhile included. A callback that
        // throws ends the drain: it has left the queue, the work behind it
        // stays for the next pass, and nothing runs twice.
        void Exec()
        {
            lock (m_AsyncWorkQueue)
            {
                while (m_AsyncWorkQueue.Count > 0)
                    m_AsyncWorkQueue.Dequeue().Invoke();
            }
        }

        internal static void InitializeSynchronizationContext()
        {
            if (SynchronizationContext.Current == null)
                SynchronizationContext.SetSynchronizationContext(new MiruxSynchronizationContext(Thread.CurrentThread.ManagedThreadId));
        }

        internal static void ExecuteTasks()
        {
            MiruxSynchronizationContext context = SynchronizationContext.Current as MiruxSynchronizationContext;
            if (context != null)
                context.Exec();
        }
    }

    internal static class ClassLibraryInitializer
    {
        internal static void Init()
        {
            MiruxLogWriter.Init();
        }
    }

    public class Display
    {
        public delegate void DisplaysUpdatedDelegate();

        public static Display[] displays = new Display[] { new Display(IntPtr.Zero) };
        public static Display main = displays[0];
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        internal IntPtr nativeDisplay;

        internal Display(IntPtr nativeDisplay)
        {
            this.nativeDisplay = nativeDisplay;
        }

        internal static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            if (nativeDisplay == null || nativeDisplay.Length == 0)
                return;
            displays = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                displays[i] = new Display(nativeDisplay[i]);
            main = displays[0];
        }

        internal static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }
    }

    public sealed class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;

        public void Dispose()
        {
            m_Ptr = IntPtr.Zero;
        }

        internal static void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count)
        {
        }
    }

    internal class SendMouseEvents
    {
        static bool s_MouseUsed;

        internal static bool mouseUsed { get { return s_MouseUsed; } }

        internal static void SetMouseMoved()
        {
            s_MouseUsed = true;
        }

        internal static void DoSendMouseEvents(int skipRTCameras)
        {
            s_MouseUsed = false;
        }
    }
}
