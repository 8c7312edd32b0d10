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

        // Byte distance from a native object's start to its 32-bit instance
        // identifier, the same for every engine object; asked for once.
        static int OffsetOfInstanceIDInCPlusPlusObject = -1;

        const string kObjectIsNullMessage = "The Object you want to instantiate is null.";

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            if (otherObject == null && other != null && !(other is Object))
                return false;
            return CompareObjects(this, otherObject);
        }

        // The identity of the script object, stable across its destruction.
        public override int GetHashCode()
        {
            return base.GetHashCode();
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareObjects(exists, null);
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareObjects(x, y);
        }

        static bool CompareObjects(Object lhs, Object rhs)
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

        // Read straight out of the native object, without a bound call once
        // the offset is known; 0 for a destroyed object.
        public unsafe int GetInstanceID()
        {
            if (m_CachedPtr == IntPtr.Zero)
                return 0;
            if (OffsetOfInstanceIDInCPlusPlusObject == -1)
                OffsetOfInstanceIDInCPlusPlusObject = GetOffsetOfInstanceIDInCPlusPlusObject();
            return *(int*)((byte*)m_CachedPtr + OffsetOfInstanceIDInCPlusPlusObject);
        }

        // Where engine objects keep their instance identifier.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetOffsetOfInstanceIDInCPlusPlusObject();

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern HideFlags hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // "null" for a destroyed object, else "<name> (<full class name>)".
        public override string ToString()
        {
            return ToString(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string ToString(Object obj);

        // --- Copies ---------------------------------------------------------
        // A copy is named after its original with "(Clone)" appended. A null
        // original is refused here; a destroyed original or parent raises
        // NullReferenceException in the engine.

        public static Object Instantiate(Object original)
        {
            CheckNullArgument(original, kObjectIsNullMessage);
            return Internal_CloneSingle(original);
        }

        // Data assets have no transform to take the position, so they are refused.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, kObjectIsNullMessage);
            if (original is ScriptableObject)
                throw new ArgumentException("Cannot instantiate a ScriptableObject with a position and rotation");
            return Internal_InstantiateSingle(original, position, rotation);
        }

        // A null or destroyed parent places the copy at the root, as the
        // engine's own clone does; the original is then not tested here.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            if (parent == null)
                return Internal_InstantiateSingle(original, position, rotation);
            CheckNullArgument(original, kObjectIsNullMessage);
            return Internal_InstantiateSingleWithParent(original, parent, position, rotation);
        }

        public static Object Instantiate(Object original, Transform parent)
        {
            return Instantiate(original, parent, false);
        }

        public static Object Instantiate(Object original, Transform parent, bool instantiateInWorldSpace)
        {
            if (parent == null)
                return Internal_CloneSingle(original);
            CheckNullArgument(original, kObjectIsNullMessage);
            return Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace);
        }

        public static T Instantiate<T>(T original) where T : Object
        {
            CheckNullArgument(original, kObjectIsNullMessage);
            return (T)Internal_CloneSingle(original);
        }

        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation);
        }

        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation, parent);
        }

        public static T Instantiate<T>(T original, Transform parent) where T : Object
        {
            return Instantiate<T>(original, parent, false);
        }

        public static T Instantiate<T>(T original, Transform parent, bool worldPositionStays) where T : Object
        {
            return (T)Instantiate((Object)original, parent, worldPositionStays);
        }

        static Object Internal_InstantiateSingle(Object data, Vector3 pos, Quaternion rot)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(data, ref pos, ref rot);
        }

        static Object Internal_InstantiateSingleWithParent(Object data, Transform parent, Vector3 pos, Quaternion rot)
        {
            return INTERNAL_CALL_Internal_InstantiateSingleWithParent(data, parent, ref pos, ref rot);
        }

        // A plain reference test: a destroyed object passes and reaches the engine.
        static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingle(Object data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingleWithParent(Object data, Transform parent, bool worldPositionStays);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingleWithParent(Object data, Transform parent, ref Vector3 pos, ref Quaternion rot);

        // --- Destruction ----------------------------------------------------
        // Null and destroyed objects are ignored.

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);

        public static void DestroyObject(Object obj)
        {
            DestroyObject(obj, 0f);
        }

        // The second argument is accepted for compatibility and changes nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        // --- Finding --------------------------------------------------------

        // Live scene objects only: no assets, nothing inactive or hidden from the build.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);

        public static T[] FindObjectsOfType<T>() where T : Object
        {
            Object[] found = FindObjectsOfType(typeof(T));
            if (found == null)
                return null;
            T[] typed = new T[found.Length];
            for (int i = 0; i < found.Length; i++)
                typed[i] = (T)found[i];
            return typed;
        }

        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found != null && found.Length > 0 ? found[0] : null;
        }

        public static T FindObjectOfType<T>() where T : Object
        {
            return (T)FindObjectOfType(typeof(T));
        }
    }

    [Flags]
    public enum HideFlags
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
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
