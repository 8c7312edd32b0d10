using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The Android native-interface bridge, lowest layer. References and
    // member IDs cross as IntPtr, zero meaning none. This platform has no
    // Java VM: every bound function answers a zero result, so the layers
    // above run their whole logic over zeros.

    // One argument of a Java call, the native interface's 8-byte union.
    [StructLayout(LayoutKind.Explicit, Size = 8)]
    public struct jvalue
    {
        [FieldOffset(0)] public bool z;
        [FieldOffset(0)] public byte b;
        [FieldOffset(0)] public char c;
        [FieldOffset(0)] public short s;
        [FieldOffset(0)] public int i;
        [FieldOffset(0)] public long j;
        [FieldOffset(0)] public float f;
        [FieldOffset(0)] public double d;
        [FieldOffset(0)] public IntPtr l;
    }

    // A Java exception carried into script code: its Java text as the
    // message, and its Java stack trace ahead of the script one.
    public sealed class AndroidJavaError : Exception
    {
        readonly string javaStackTrace;

        public AndroidJavaError(string message, string javaStackTrace) : base(message)
        {
            this.javaStackTrace = javaStackTrace;
        }

        public override string StackTrace
        {
            get { return javaStackTrace + base.StackTrace; }
        }
    }

    // One bound native function per native-interface operation. The
    // INTERNAL_CALL_ forms hand their reference or ID back through their
    // last parameter; the forwarders of the same name without the prefix
    // return it. None of these reports a Java exception: that is the
    // checked layer's work.
    public static class AndroidJNI
    {
        public static IntPtr FindClass(string name) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_FindClass(name, out v); return v; }
        public static IntPtr FromReflectedMethod(IntPtr refMethod) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_FromReflectedMethod(refMethod, out v); return v; }
        public static IntPtr FromReflectedField(IntPtr refField) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_FromReflectedField(refField, out v); return v; }
        public static IntPtr ExceptionOccurred() { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ExceptionOccurred(out v); return v; }
        public static IntPtr NewGlobalRef(IntPtr obj) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_NewGlobalRef(obj, out v); return v; }
        public static IntPtr NewObject(IntPtr clazz, IntPtr methodID, jvalue[] args) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_NewObject(clazz, methodID, args, out v); return v; }
        public static IntPtr GetObjectClass(IntPtr obj) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetObjectClass(obj, out v); return v; }
        public static IntPtr GetMethodID(IntPtr clazz, string name, string sig) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetMethodID(clazz, name, sig, out v); return v; }
        public static IntPtr GetFieldID(IntPtr clazz, string name, string sig) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetFieldID(clazz, name, sig, out v); return v; }
        public static IntPtr GetStaticMethodID(IntPtr clazz, string name, string sig) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetStaticMethodID(clazz, name, sig, out v); return v; }
        public static IntPtr GetStaticFieldID(IntPtr clazz, string name, string sig) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetStaticFieldID(clazz, name, sig, out v); return v; }
        public static IntPtr NewStringUTF(string bytes) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_NewStringUTF(bytes, out v); return v; }
        public static IntPtr CallObjectMethod(IntPtr obj, IntPtr methodID, jvalue[] args) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_CallObjectMethod(obj, methodID, args, out v); return v; }
        public static IntPtr CallStaticObjectMethod(IntPtr clazz, IntPtr methodID, jvalue[] args) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_CallStaticObjectMethod(clazz, methodID, args, out v); return v; }
        public static IntPtr GetStaticObjectField(IntPtr clazz, IntPtr fieldID) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetStaticObjectField(clazz, fieldID, out v); return v; }
        public static IntPtr ToBooleanArray(bool[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToBooleanArray(array, out v); return v; }
        public static IntPtr ToByteArray(byte[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToByteArray(array, out v); return v; }
        public static IntPtr ToCharArray(char[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToCharArray(array, out v); return v; }
        public static IntPtr ToShortArray(short[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToShortArray(array, out v); return v; }
        public static IntPtr ToIntArray(int[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToIntArray(array, out v); return v; }
        public static IntPtr ToLongArray(long[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToLongArray(array, out v); return v; }
        public static IntPtr ToFloatArray(float[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToFloatArray(array, out v); return v; }
        public static IntPtr ToDoubleArray(double[] array) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToDoubleArray(array, out v); return v; }
        public static IntPtr ToObjectArray(IntPtr[] array, IntPtr arrayClass) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_ToObjectArray(array, arrayClass, out v); return v; }
        public static IntPtr NewObjectArray(int size, IntPtr clazz, IntPtr obj) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_NewObjectArray(size, clazz, obj, out v); return v; }
        public static IntPtr GetObjectArrayElement(IntPtr array, int index) { IntPtr v = IntPtr.Zero; INTERNAL_CALL_GetObjectArrayElement(array, index, out v); return v; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FindClass(string name, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FromReflectedMethod(IntPtr refMethod, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FromReflectedField(IntPtr refField, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ExceptionOccurred(out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_NewGlobalRef(IntPtr obj, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_NewObject(IntPtr clazz, IntPtr methodID, jvalue[] args, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetObjectClass(IntPtr obj, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMethodID(IntPtr clazz, string name, string sig, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetFieldID(IntPtr clazz, string name, string sig, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetStaticMethodID(IntPtr clazz, string name, string sig, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetStaticFieldID(IntPtr clazz, string name, string sig, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_NewStringUTF(string bytes, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CallObjectMethod(IntPtr obj, IntPtr methodID, jvalue[] args, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CallStaticObjectMethod(IntPtr clazz, IntPtr methodID, jvalue[] args, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetStaticObjectField(IntPtr clazz, IntPtr fieldID, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToBooleanArray(bool[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToByteArray(byte[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToCharArray(char[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToShortArray(short[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToIntArray(int[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToLongArray(long[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToFloatArray(float[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToDoubleArray(double[] array, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ToObjectArray(IntPtr[] array, IntPtr arrayClass, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_NewObjectArray(int size, IntPtr clazz, IntPtr obj, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetObjectArrayElement(IntPtr array, int index, out IntPtr value);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetStringUTFChars(IntPtr str);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string CallStringMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int CallIntMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallBooleanMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern short CallShortMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte CallByteMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern char CallCharMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CallFloatMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double CallDoubleMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long CallLongMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string CallStaticStringMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int CallStaticIntMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallStaticBooleanMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern short CallStaticShortMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte CallStaticByteMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern char CallStaticCharMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CallStaticFloatMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double CallStaticDoubleMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long CallStaticLongMethod(IntPtr clazz, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetStaticStringField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetStaticBooleanField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte GetStaticByteField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern char GetStaticCharField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern short GetStaticShortField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetStaticIntField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetStaticLongField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetStaticFloatField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double GetStaticDoubleField(IntPtr clazz, IntPtr fieldID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool[] FromBooleanArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] FromByteArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern char[] FromCharArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern short[] FromShortArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int[] FromIntArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long[] FromLongArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float[] FromFloatArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double[] FromDoubleArray(IntPtr array);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetArrayLength(IntPtr array);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExceptionClear();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeleteGlobalRef(IntPtr obj);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeleteLocalRef(IntPtr obj);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CallVoidMethod(IntPtr obj, IntPtr methodID, jvalue[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetObjectArrayElement(IntPtr array, int index, IntPtr obj);
    }

    // The operations of AndroidJNI followed by a check for a pending Java
    // exception, which becomes an AndroidJavaError (and replaces whatever
    // the operation itself threw). The rest of the bridge calls these.
    internal static class AndroidJNIChecked
    {
        const string kThrowableClass = "java/lang/Throwable";
        const string kStackTraceClass = "android/util/Log";
        const string kTextMethod = "toString";
        const string kTextSignature = "()Ljava/lang/String;";
        const string kStackTraceMethod = "getStackTraceString";
        const string kStackTraceSignature = "(Ljava/lang/Throwable;)Ljava/lang/String;";

        // Only the unchecked functions here, so this never calls itself.
        internal static void ThrowPendingJavaException()
        {
            IntPtr throwable = AndroidJNI.ExceptionOccurred();
            if (throwable == IntPtr.Zero)
                return;
            AndroidJNI.ExceptionClear();
            IntPtr throwableClass = AndroidJNI.FindClass(kThrowableClass);
            IntPtr stackTraceClass = AndroidJNI.FindClass(kStackTraceClass);
            try
            {
                IntPtr textMethod = AndroidJNI.GetMethodID(throwableClass, kTextMethod, kTextSignature);
                IntPtr stackTraceMethod = AndroidJNI.GetStaticMethodID(stackTraceClass, kStackTraceMethod, kStackTraceSignature);
                string message = AndroidJNI.CallStringMethod(throwable, textMethod, new jvalue[0]);
                jvalue[] argument = new jvalue[1];
                argument[0].l = throwable;
                string javaStackTrace = AndroidJNI.CallStaticStringMethod(stackTraceClass, stackTraceMethod, argument);
                throw new AndroidJavaError(message, javaStackTrace);
            }
            finally
            {
                DeleteLocalRef(throwable);
                DeleteLocalRef(throwableClass);
                DeleteLocalRef(stackTraceClass);
            }
        }

        internal static void DeleteLocalRef(IntPtr reference)
        {
            if (reference != IntPtr.Zero)
                AndroidJNI.DeleteLocalRef(reference);
        }

        internal static void DeleteGlobalRef(IntPtr reference)
        {
            if (reference != IntPtr.Zero)
                AndroidJNI.DeleteGlobalRef(reference);
        }

        internal static IntPtr FindClass(string name)
        {
            try
            {
                return AndroidJNI.FindClass(name);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr GetObjectClass(IntPtr obj)
        {
            try
            {
                return AndroidJNI.GetObjectClass(obj);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr GetMethodID(IntPtr clazz, string name, string sig)
        {
            try
            {
                return AndroidJNI.GetMethodID(clazz, name, sig);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr GetStaticMethodID(IntPtr clazz, string name, string sig)
        {
            try
            {
                return AndroidJNI.GetStaticMethodID(clazz, name, sig);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr GetFieldID(IntPtr clazz, string name, string sig)
        {
            try
            {
                return AndroidJNI.GetFieldID(clazz, name, sig);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr GetStaticFieldID(IntPtr clazz, string name, string sig)
        {
            try
            {
                return AndroidJNI.GetStaticFieldID(clazz, name, sig);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr FromReflectedMethod(IntPtr refMethod)
        {
            try
            {
                return AndroidJNI.FromReflectedMethod(refMethod);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr FromReflectedField(IntPtr refField)
        {
            try
            {
                return AndroidJNI.FromReflectedField(refField);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr NewObject(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.NewObject(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr NewStringUTF(string bytes)
        {
            try
            {
                return AndroidJNI.NewStringUTF(bytes);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static string GetStringUTFChars(IntPtr str)
        {
            try
            {
                return AndroidJNI.GetStringUTFChars(str);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static void CallVoidMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                AndroidJNI.CallVoidMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr CallObjectMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallObjectMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static string CallStringMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStringMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static int CallIntMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallIntMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static bool CallBooleanMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallBooleanMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static short CallShortMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallShortMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static byte CallByteMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallByteMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static char CallCharMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallCharMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static float CallFloatMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallFloatMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static double CallDoubleMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallDoubleMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static long CallLongMethod(IntPtr obj, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallLongMethod(obj, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr CallStaticObjectMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticObjectMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static string CallStaticStringMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticStringMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static int CallStaticIntMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticIntMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static bool CallStaticBooleanMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticBooleanMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static short CallStaticShortMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticShortMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static byte CallStaticByteMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticByteMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static char CallStaticCharMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticCharMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static float CallStaticFloatMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticFloatMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static double CallStaticDoubleMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticDoubleMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static long CallStaticLongMethod(IntPtr clazz, IntPtr methodID, jvalue[] args)
        {
            try
            {
                return AndroidJNI.CallStaticLongMethod(clazz, methodID, args);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr GetStaticObjectField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticObjectField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static string GetStaticStringField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticStringField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static int GetStaticIntField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticIntField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static bool GetStaticBooleanField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticBooleanField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static short GetStaticShortField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticShortField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static byte GetStaticByteField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticByteField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static char GetStaticCharField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticCharField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static float GetStaticFloatField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticFloatField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static double GetStaticDoubleField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticDoubleField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static long GetStaticLongField(IntPtr clazz, IntPtr fieldID)
        {
            try
            {
                return AndroidJNI.GetStaticLongField(clazz, fieldID);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToBooleanArray(bool[] array)
        {
            try
            {
                return AndroidJNI.ToBooleanArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToByteArray(byte[] array)
        {
            try
            {
                return AndroidJNI.ToByteArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToCharArray(char[] array)
        {
            try
            {
                return AndroidJNI.ToCharArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToShortArray(short[] array)
        {
            try
            {
                return AndroidJNI.ToShortArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToIntArray(int[] array)
        {
            try
            {
                return AndroidJNI.ToIntArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToLongArray(long[] array)
        {
            try
            {
                return AndroidJNI.ToLongArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToFloatArray(float[] array)
        {
            try
            {
                return AndroidJNI.ToFloatArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToDoubleArray(double[] array)
        {
            try
            {
                return AndroidJNI.ToDoubleArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static IntPtr ToObjectArray(IntPtr[] array, IntPtr arrayClass)
        {
            try
            {
                return AndroidJNI.ToObjectArray(array, arrayClass);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static bool[] FromBooleanArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromBooleanArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static byte[] FromByteArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromByteArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static char[] FromCharArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromCharArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static short[] FromShortArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromShortArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static int[] FromIntArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromIntArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static long[] FromLongArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromLongArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static float[] FromFloatArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromFloatArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static double[] FromDoubleArray(IntPtr array)
        {
            try
            {
                return AndroidJNI.FromDoubleArray(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }

        internal static int GetArrayLength(IntPtr array)
        {
            try
            {
                return AndroidJNI.GetArrayLength(array);
            }
            finally
            {
                ThrowPendingJavaException();
            }
        }
    }

    // The owner of one global reference: it alone deletes it, once. The
    // deletion may come from the runtime's finaliser thread; the native
    // side hands it to the main thread.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class AndroidJavaGlobalRef
    {
        bool disposed;
        IntPtr reference;

        // The given reference stays the caller's.
        public AndroidJavaGlobalRef(IntPtr local)
        {
            disposed = false;
            reference = local == IntPtr.Zero ? IntPtr.Zero : AndroidJNI.NewGlobalRef(local);
        }

        ~AndroidJavaGlobalRef()
        {
            Dispose();
        }

        public void Dispose()
        {
            if (disposed)
                return;
            disposed = true;
            if (reference != IntPtr.Zero)
                AndroidJNIChecked.DeleteGlobalRef(reference);
        }

        public static implicit operator IntPtr(AndroidJavaGlobalRef holder)
        {
            return holder.reference;
        }
    }
}

namespace MiruxEngine.XR.Tango
{
    [StructLayout(LayoutKind.Sequential)]
    public struct PoseData
    {
        public uint version;
        public double timestamp;
        public double orientationX, orientationY, orientationZ, orientationW;
        public double translationX, translationY, translationZ;
        public int statusCode;
        public int baseFrame;
        public int targetFrame;
        public uint confidence;
        public float accuracy;
    }

    // The Tango AR device, absent here: connecting fails and every query
    // answers false, leaving its out values unwritten.
    public static class TangoDevice
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Connect(string[] boolKeys, bool[] boolValues, string[] intKeys, int[] intValues, string[] longKeys, long[] longValues,
            string[] stringKeys, string[] stringValues, string[] doubleKeys, double[] doubleValues);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetHorizontalFov(out float fovOut);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetVerticalFov(out float fovOut);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRenderMode(int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBackgroundMaterial(Object material);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetLatestPointCloudInternal(object pointCloudData, out uint pointCloudFrameCount, out double timestamp);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Internal_TryAcquireLatestImageBuffer(object planeList, out int width, out int height, out int format,
            out long timestampNs, out long frameNumber, out int exposureDurationNs, out IntPtr imageBufferHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_ReleaseImageBuffer(IntPtr imageBufferHandle);
    }

    public static class TangoInputTracking
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Internal_TryGetPoseAtTime(double time, int screenOrientation, int baseFrame, int targetFrame, out PoseData pose);
    }
}
