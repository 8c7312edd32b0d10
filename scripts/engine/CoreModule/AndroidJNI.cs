using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The Android native-interface bridge. This platform has no Java VM:
    // every member answers a null handle or the zero value of its result.
    [StructLayout(LayoutKind.Explicit)]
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

    public static class AndroidJNIHelper
    {
        public static IntPtr CreateJavaProxy(IntPtr delegateHandle, object proxy)
        {
            IntPtr value;
            INTERNAL_CALL_CreateJavaProxy(delegateHandle, proxy, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateJavaProxy(IntPtr delegateHandle, object proxy, out IntPtr value);
    }

    public static class AndroidJNI
    {
        public static IntPtr FindClass(string name) { IntPtr v; INTERNAL_CALL_FindClass(name, out v); return v; }
        public static IntPtr FromReflectedMethod(IntPtr refMethod) { IntPtr v; INTERNAL_CALL_FromReflectedMethod(refMethod, out v); return v; }
        public static IntPtr FromReflectedField(IntPtr refField) { IntPtr v; INTERNAL_CALL_FromReflectedField(refField, out v); return v; }
        public static IntPtr ExceptionOccurred() { IntPtr v; INTERNAL_CALL_ExceptionOccurred(out v); return v; }
        public static IntPtr NewGlobalRef(IntPtr obj) { IntPtr v; INTERNAL_CALL_NewGlobalRef(obj, out v); return v; }
        public static IntPtr NewObject(IntPtr clazz, IntPtr methodID, jvalue[] args) { IntPtr v; INTERNAL_CALL_NewObject(clazz, methodID, args, out v); return v; }
        public static IntPtr GetObjectClass(IntPtr obj) { IntPtr v; INTERNAL_CALL_GetObjectClass(obj, out v); return v; }
        public static IntPtr GetMethodID(IntPtr clazz, string name, string sig) { IntPtr v; INTERNAL_CALL_GetMethodID(clazz, name, sig, out v); return v; }
        public static IntPtr GetFieldID(IntPtr clazz, string name, string sig) { IntPtr v; INTERNAL_CALL_GetFieldID(clazz, name, sig, out v); return v; }
        public static IntPtr GetStaticMethodID(IntPtr clazz, string name, string sig) { IntPtr v; INTERNAL_CALL_GetStaticMethodID(clazz, name, sig, out v); return v; }
        public static IntPtr GetStaticFieldID(IntPtr clazz, string name, string sig) { IntPtr v; INTERNAL_CALL_GetStaticFieldID(clazz, name, sig, out v); return v; }
        public static IntPtr NewStringUTF(string bytes) { IntPtr v; INTERNAL_CALL_NewStringUTF(bytes, out v); return v; }
        public static IntPtr CallObjectMethod(IntPtr obj, IntPtr methodID, jvalue[] args) { IntPtr v; INTERNAL_CALL_CallObjectMethod(obj, methodID, args, out v); return v; }
        public static IntPtr CallStaticObjectMethod(IntPtr clazz, IntPtr methodID, jvalue[] args) { IntPtr v; INTERNAL_CALL_CallStaticObjectMethod(clazz, methodID, args, out v); return v; }
        public static IntPtr GetStaticObjectField(IntPtr clazz, IntPtr fieldID) { IntPtr v; INTERNAL_CALL_GetStaticObjectField(clazz, fieldID, out v); return v; }
        public static IntPtr ToBooleanArray(bool[] array) { IntPtr v; INTERNAL_CALL_ToBooleanArray(array, out v); return v; }
        public static IntPtr ToByteArray(byte[] array) { IntPtr v; INTERNAL_CALL_ToByteArray(array, out v); return v; }
        public static IntPtr ToCharArray(char[] array) { IntPtr v; INTERNAL_CALL_ToCharArray(array, out v); return v; }
        public static IntPtr ToShortArray(short[] array) { IntPtr v; INTERNAL_CALL_ToShortArray(array, out v); return v; }
        public static IntPtr ToIntArray(int[] array) { IntPtr v; INTERNAL_CALL_ToIntArray(array, out v); return v; }
        public static IntPtr ToLongArray(long[] array) { IntPtr v; INTERNAL_CALL_ToLongArray(array, out v); return v; }
        public static IntPtr ToFloatArray(float[] array) { IntPtr v; INTERNAL_CALL_ToFloatArray(array, out v); return v; }
        public static IntPtr ToDoubleArray(double[] array) { IntPtr v; INTERNAL_CALL_ToDoubleArray(array, out v); return v; }
        public static IntPtr ToObjectArray(IntPtr[] array, IntPtr arrayClass) { IntPtr v; INTERNAL_CALL_ToObjectArray(array, arrayClass, out v); return v; }
        public static IntPtr NewObjectArray(int size, IntPtr clazz, IntPtr obj) { IntPtr v; INTERNAL_CALL_NewObjectArray(size, clazz, obj, out v); return v; }
        public static IntPtr GetObjectArrayElement(IntPtr array, int index) { IntPtr v; INTERNAL_CALL_GetObjectArrayElement(array, index, out v); return v; }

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
