using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The script face of an engine object. Its only field is the native
    // object's address, which the engine reads right after the object header,
    // so the layout is sequential. A wrapper whose engine object is gone
    // compares equal to null and tests false.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            if (otherObject == null && other != null && !(other is Object))
                return false;
            return CompareBaseObjects(this, otherObject);
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = ((object)lhs) == null;
            bool rhsNull = ((object)rhs) == null;
            if (lhsNull && rhsNull)
                return true;
            if (rhsNull)
                return !IsNativeObjectAlive(lhs);
            if (lhsNull)
                return !IsNativeObjectAlive(rhs);
            return ReferenceEquals(lhs, rhs);
        }

        static bool IsNativeObjectAlive(Object o)
        {
            return o.m_CachedPtr != IntPtr.Zero;
        }

        internal IntPtr GetCachedPtr()
        {
            return m_CachedPtr;
        }

        // Raises NullReferenceException when the engine object is gone.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetInstanceID();

        // Where engine objects keep their instance identifier.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetOffsetOfInstanceIDInCPlusPlusObject();

        public override string ToString()
        {
            return this ? GetType().Name : "null";
        }
    }

    // The base of data assets written as scripts: a native identity without
    // a game object. Made with CreateInstance; "new" works but warns.
    [StructLayout(LayoutKind.Sequential)]
    public class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        public static ScriptableObject CreateInstance(Type type)
        {
            return CreateInstanceFromType(type);
        }

        public static T CreateInstance<T>() where T : ScriptableObject
        {
            return (T)CreateInstance(typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern ScriptableObject CreateInstanceFromType(Type type);
    }

    // Stands in for a script object whose class could not be loaded.
    [StructLayout(LayoutKind.Sequential)]
    internal class FailedToLoadScriptObject : Object
    {
    }

    public sealed class Camera : Behaviour
    {
        public delegate void CameraCallback(Camera cam);

        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        internal static void FireOnPreCull(Camera cam)
        {
            if (onPreCull != null)
                onPreCull(cam);
        }

        internal static void FireOnPreRender(Camera cam)
        {
            if (onPreRender != null)
                onPreRender(cam);
        }

        internal static void FireOnPostRender(Camera cam)
        {
            if (onPostRender != null)
                onPostRender(cam);
        }
    }
}
