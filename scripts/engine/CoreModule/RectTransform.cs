using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The transform of interface elements: a rectangle placed by anchors
    // (fractions of the parent's rectangle), a pivot, a size delta and an
    // anchored position.
    public sealed class RectTransform : Transform
    {
        public delegate void ReapplyDrivenProperties(RectTransform driven);

        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        // Called by the engine for a rectangle transform whose driven values
        // must be applied again.
        internal static void SendReapplyDrivenProperties(RectTransform driven)
        {
            if (reapplyDrivenProperties != null)
                reapplyDrivenProperties(driven);
        }

        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
        }

        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }

        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }

        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }

        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }

        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMin(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMin(ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMax(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMax(ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchoredPosition(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchoredPosition(ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sizeDelta(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sizeDelta(ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivot(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pivot(ref Vector2 value);
    }
}
