using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // What a coroutine yields to say when it wants its next step. The engine
    // reads the first field of the kinds that have one, so their layout is
    // sequential.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // The handle of a running coroutine: yielding it waits until that
    // coroutine ends. The engine owns the coroutine and fills the pointer;
    // the handle keeps it known until the collector finalises the handle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        // Runs on the collector's finaliser thread; the engine finishes the
        // work on its main thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }

    // Resumes after the given seconds of scaled game time.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // Resumes in the same frame, after every camera and the GUI rendered.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // Resumes after the next fixed-rate update.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    // A yield instruction written in script: the coroutine that yields it
    // waits, one test per frame, while keepWaiting is true.
    public abstract class CustomYieldInstruction : IEnumerator
    {
        public abstract bool keepWaiting { get; }

        public object Current
        {
            get { return null; }
        }

        public bool MoveNext()
        {
            return keepWaiting;
        }

        public void Reset()
        {
        }
    }

    // Resumes after the given seconds of real time, counted from
    // construction, unaffected by the time scale.
    public class WaitForSecondsRealtime : CustomYieldInstruction
    {
        float waitTime;

        public WaitForSecondsRealtime(float time)
        {
            waitTime = Time.realtimeSinceStartup + time;
        }

        public override bool keepWaiting
        {
            get { return Time.realtimeSinceStartup < waitTime; }
        }
    }

    // A handle of a native record that is no engine object. Unlike Object,
    // two handles of one record are equal.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedReference
    {
        internal IntPtr m_Ptr;

        protected TrackedReference()
        {
        }

        public static bool operator ==(TrackedReference x, TrackedReference y)
        {
            object xo = x;
            object yo = y;
            if (yo == null && xo == null)
                return true;
            if (yo == null)
                return x.m_Ptr == IntPtr.Zero;
            if (xo == null)
                return y.m_Ptr == IntPtr.Zero;
            return x.m_Ptr == y.m_Ptr;
        }

        public static bool operator !=(TrackedReference x, TrackedReference y)
        {
            return !(x == y);
        }

        public override bool Equals(object o)
        {
            return (o as TrackedReference) == this;
        }

        public override int GetHashCode()
        {
            return unchecked((int)m_Ptr.ToInt64());
        }

        public static implicit operator bool(TrackedReference exists)
        {
            return exists != null;
        }
    }

    // The engine's entry points into coroutine enumerators and named calls.
    internal static class SetupCoroutine
    {
        internal static unsafe void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            *(bool*)returnValueAddress = enumerator.MoveNext();
        }

        internal static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return behaviour.GetType().InvokeMember(name,
                System.Reflection.BindingFlags.InvokeMethod | System.Reflection.BindingFlags.NonPublic
                | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public,
                null, behaviour, args, null, null, null);
        }

        internal static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return klass.InvokeMember(name,
                System.Reflection.BindingFlags.InvokeMethod | System.Reflection.BindingFlags.NonPublic
                | System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Public,
                null, null, args, null, null, null);
        }
    }

    // The engine's operation that finishes later (a scene load or unload,
    // an asset collection). The object holds one reference to it, given
    // back when the collector finalises the object.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;
        Action<AsyncOperation> m_completeCallback;

        ~AsyncOperation()
        {
            InternalDestroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public event Action<AsyncOperation> completed
        {
            add { m_completeCallback += value; }
            remove { m_completeCallback -= value; }
        }

        internal void InvokeCompletionEvent()
        {
            if (m_completeCallback != null)
            {
                m_completeCallback(this);
                m_completeCallback = null;
            }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal Type m_Type;
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleRequest : AsyncOperation
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleCreateRequest : AsyncOperation
    {
    }
}
