using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Four integer offsets (left, right, top, bottom) for the immediate-mode
    // interface, kept in a native record the object owns.
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        internal IntPtr m_Ptr;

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

        ~RectOffset()
        {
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
            Rect value;
            INTERNAL_CALL_Add(this, ref rect, out value);
            return value;
        }

        // The rectangle shrunk by the offsets.
        public Rect Remove(Rect rect)
        {
            Rect value;
            INTERNAL_CALL_Remove(this, ref rect, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Add(RectOffset self, ref Rect rect, out Rect value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Remove(RectOffset self, ref Rect rect, out Rect value);
    }
}
