using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Called around the engine's serialization of a script object.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;

        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = 0;
            m_OutTangent = 0;
        }

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    // A curve lives in native memory; the script object holds it.
    // A curve's keys are sorted by time when it is made.
    [StructLayout(LayoutKind.Sequential)]
    public class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);

        public Keyframe[] keys
        {
            get { return GetKeys(); }
        }

        public Keyframe this[int index]
        {
            get { return GetKey_Internal(index); }
        }

        public extern int length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        Keyframe GetKey_Internal(int index)
        {
            Keyframe value;
            INTERNAL_CALL_GetKey_Internal(this, index, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, out Keyframe value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Keyframe[] GetKeys();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
    }

    // Reads of a managed stream that native code drives.
    internal static class ManagedStreamHelpers
    {
        internal static void ValidateLoadFromStream(System.IO.Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("ManagedStream object must be non-null", "stream");
            if (!stream.CanRead)
                throw new ArgumentException("ManagedStream object must be readable (stream.CanRead must return true)", "stream");
            if (!stream.CanSeek)
                throw new ArgumentException("ManagedStream object must be seekable (stream.CanSeek must return true)", "stream");
        }

        internal static unsafe void ManagedStreamRead(byte[] buffer, int offset, int count, System.IO.Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(int*)returnValueAddress = stream.Read(buffer, offset, count);
        }

        internal static unsafe void ManagedStreamSeek(long offset, uint origin, System.IO.Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(long*)returnValueAddress = stream.Seek(offset, (System.IO.SeekOrigin)origin);
        }

        internal static unsafe void ManagedStreamLength(System.IO.Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(long*)returnValueAddress = stream.Length;
        }
    }
}
