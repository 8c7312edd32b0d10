using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;
using MiruxEngine.Events;
using MiruxEngine.SceneManagement;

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
        static MiruxAction s_OnBeforeRender;

        // Handlers come and go from any thread without a lock.
        public static event MiruxAction onBeforeRender
        {
            add { LockFreeDelegate.Add(ref s_OnBeforeRender, value); }
            remove { LockFreeDelegate.Remove(ref s_OnBeforeRender, value); }
        }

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
            MiruxAction handler = s_OnBeforeRender;
            if (handler != null)
                handler();
        }

        // The active scene's, read each time.
        public static int loadedLevel
        {
            get { return SceneManager.GetActiveScene().buildIndex; }
        }

        public static string loadedLevelName
        {
            get { return SceneManager.GetActiveScene().name; }
        }

        public static void LoadLevel(int index)
        {
            SceneManager.LoadScene(index, LoadSceneMode.Single);
        }

        public static void LoadLevel(string name)
        {
            SceneManager.LoadScene(name, LoadSceneMode.Single);
        }

        // Opens an http, https or mailto URL with the system; others are refused with a warning.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        // Asks the player to quit after the current frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        public static extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool isEditor
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern RuntimePlatform platform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The player always runs in the background here; setting it changes nothing.
        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern string dataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Created when missing; empty when the platform gives no documents folder.
        public static extern string persistentDataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string miruxVersion
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string productName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string companyName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern SystemLanguage systemLanguage
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The priority of the thread that loads scenes and assets in the background.
        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public enum RuntimePlatform
    {
        OSXEditor = 0,
        OSXPlayer = 1,
        WindowsPlayer = 2,
        WindowsEditor = 7,
        IPhonePlayer = 8,
        Android = 11,
        LinuxPlayer = 13,
    }

    public enum SystemLanguage
    {
        Afrikaans = 0,
        Arabic = 1,
        Basque = 2,
        Belarusian = 3,
        Bulgarian = 4,
        Catalan = 5,
        Chinese = 6,
        Czech = 7,
        Danish = 8,
        Dutch = 9,
        English = 10,
        Estonian = 11,
        Faroese = 12,
        Finnish = 13,
        French = 14,
        German = 15,
        Greek = 16,
        Hebrew = 17,
        Hungarian = 18,
        Icelandic = 19,
        Indonesian = 20,
        Italian = 21,
        Japanese = 22,
        Korean = 23,
        Latvian = 24,
        Lithuanian = 25,
        Norwegian = 26,
        Polish = 27,
        Portuguese = 28,
        Romanian = 29,
        Russian = 30,
        SerboCroatian = 31,
        Slovak = 32,
        Slovenian = 33,
        Spanish = 34,
        Swedish = 35,
        Thai = 36,
        Turkish = 37,
        Ukrainian = 38,
        Vietnamese = 39,
        ChineseSimplified = 40,
        ChineseTraditional = 41,
        Unknown = 42,
    }

    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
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

        // Drains the queue, work posted meanwhile included. Each request is
        // taken under the lock and run outside it, so a callback may wait
        // for a thread that posts. A callback that throws ends the drain: it
        // has left the queue, the work behind it stays for the next pass,
        // and nothing runs twice.
        void Exec()
        {
            while (true)
            {
                WorkRequest work;
                lock (m_AsyncWorkQueue)
                {
                    if (m_AsyncWorkQueue.Count == 0)
                        return;
                    work = m_AsyncWorkQueue.Dequeue();
                }
                work.Invoke();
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
