using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Four integer offsets (left, right, top, bottom) for the immediate-mode
    // interface, kept in a native record. The object owns the record unless
    // it was handed one by an owner (a style), which then frees it.
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        internal IntPtr m_Ptr;
        readonly object m_SourceStyle;

        public RectOffset()
        {
            Init();
        }

        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        public RectOffset(object sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        // The destructor form keeps the base finaliser in a finally block, so
        // it runs even when the clean-up raises.
        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        public extern int left
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int right
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int top
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int horizontal
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int vertical
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The rectangle grown by the offsets.
        public Rect Add(Rect rect)
        {
            Rect value = new Rect();
            INTERNAL_CALL_Add(this, ref rect, ref value);
            return value;
        }

        // The rectangle shrunk by the offsets.
        public Rect Remove(Rect rect)
        {
            Rect value = new Rect();
            INTERNAL_CALL_Remove(this, ref rect, ref value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Add(RectOffset self, ref Rect rect, ref Rect value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Remove(RectOffset self, ref Rect rect, ref Rect value);
    }
}
