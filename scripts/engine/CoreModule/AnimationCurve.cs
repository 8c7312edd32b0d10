using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A float curve over time whose keys live in a native curve this object
    // owns through its one field. The keys are copied and sorted by time when
    // the curve is made; before the first and after the last key the curve
    // holds the end value. The finaliser frees the native curve on the
    // runtime's finaliser thread, so nothing may use a curve after it.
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

        // The compiler wraps the body in try/finally, so the base finaliser
        // runs even when the clean-up throws.
        ~AnimationCurve()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);

        // A fresh copy of the keys in time order on every read.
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

        // A straight line from the start to the end key; equal times give
        // infinite or NaN slopes, as the division does.
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
            Keyframe[] keys = { new Keyframe(timeStart, valueStart, 0f, slope), new Keyframe(timeEnd, valueEnd, slope, 0f) };
            return new AnimationCurve(keys);
        }

        // The same two keys with flat tangents: the curve starts and ends at rest.
        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            Keyframe[] keys = { new Keyframe(timeStart, valueStart, 0f, 0f), new Keyframe(timeEnd, valueEnd, 0f, 0f) };
            return new AnimationCurve(keys);
        }

        Keyframe GetKey_Internal(int index)
        {
            Keyframe value = new Keyframe();
            INTERNAL_CALL_GetKey_Internal(this, index, ref value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, ref Keyframe value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Keyframe[] GetKeys();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
    }
}
