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
