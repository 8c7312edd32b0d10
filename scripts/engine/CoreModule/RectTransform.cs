using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The transform of interface elements: a rectangle placed by anchors
    // (fractions of the parent's rectangle), a pivot, a size delta and an
    // anchored position.
    public sealed class RectTransform : Transform
    {
        public enum Edge
        {
            Left = 0,
            Right = 1,
            Top = 2,
            Bottom = 3,
        }

        public enum Axis
        {
            Horizontal = 0,
            Vertical = 1,
        }

        public delegate void ReapplyDrivenProperties(RectTransform driven);

        static ReapplyDrivenProperties s_ReapplyDrivenProperties;

        // Handlers come and go from any thread without a lock.
        public static event ReapplyDrivenProperties reapplyDrivenProperties
        {
            add { LockFreeDelegate.Add(ref s_ReapplyDrivenProperties, value); }
            remove { LockFreeDelegate.Remove(ref s_ReapplyDrivenProperties, value); }
        }

        // Called by the engine for a rectangle transform whose driven values
        // must be applied again.
        internal static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ReapplyDrivenProperties handlers = s_ReapplyDrivenProperties;
            if (handlers != null)
                handlers(driven);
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

        public Vector2 offsetMin
        {
            get { return anchoredPosition - Vector2.Scale(sizeDelta, pivot); }
            set
            {
                Vector2 offset = value - (anchoredPosition - Vector2.Scale(sizeDelta, pivot));
                sizeDelta = sizeDelta - offset;
                anchoredPosition = anchoredPosition + Vector2.Scale(offset, new Vector2(1f, 1f) - pivot);
            }
        }

        public Vector2 offsetMax
        {
            get { return anchoredPosition + Vector2.Scale(sizeDelta, new Vector2(1f, 1f) - pivot); }
            set
            {
                Vector2 offset = value - (anchoredPosition + Vector2.Scale(sizeDelta, new Vector2(1f, 1f) - pivot));
                sizeDelta = sizeDelta + offset;
                anchoredPosition = anchoredPosition + Vector2.Scale(offset, pivot);
            }
        }

        // Clockwise from the lower left, in local space. A missing or short
        // array is logged and left alone.
        public void GetLocalCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null || fourCornersArray.Length < 4)
            {
                Debug.LogError("Calling GetLocalCorners with an array that is null or has less than 4 elements.");
                return;
            }
            Rect r = rect;
            float x0 = r.x;
            float y0 = r.y;
            float x1 = x0 + r.width;
            float y1 = y0 + r.height;
            fourCornersArray[0] = new Vector3(x0, y0, 0f);
            fourCornersArray[1] = new Vector3(x0, y1, 0f);
            fourCornersArray[2] = new Vector3(x1, y1, 0f);
            fourCornersArray[3] = new Vector3(x1, y0, 0f);
        }

        public void GetWorldCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null || fourCornersArray.Length < 4)
            {
                Debug.LogError("Calling GetWorldCorners with an array that is null or has less than 4 elements.");
                return;
            }
            GetLocalCorners(fourCornersArray);
            Transform t = transform;
            for (int i = 0; i < 4; i++)
                fourCornersArray[i] = t.TransformPoint(fourCornersArray[i]);
        }

        // Anchors both sides of the axis to the edge and places the element
        // inset from it with the size.
        public void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
        {
            int axis = (edge == Edge.Top || edge == Edge.Bottom) ? 1 : 0;
            bool far = edge == Edge.Top || edge == Edge.Right;
            float anchorValue = far ? 1f : 0f;

            Vector2 anchor = anchorMin;
            anchor[axis] = anchorValue;
            anchorMin = anchor;
            anchor = anchorMax;
            anchor[axis] = anchorValue;
            anchorMax = anchor;

            Vector2 size2 = sizeDelta;
            size2[axis] = size;
            sizeDelta = size2;

            Vector2 position = anchoredPosition;
            Vector2 pivotValue = pivot;
            position[axis] = far ? -inset - (1f - pivotValue[axis]) * size : inset + size * pivotValue[axis];
            anchoredPosition = position;
        }

        public void SetSizeWithCurrentAnchors(Axis axis, float size)
        {
            int i = (int)axis;
            Vector2 delta = sizeDelta;
            delta[i] = size - GetParentSize()[i] * (anchorMax[i] - anchorMin[i]);
            sizeDelta = delta;
        }

        // (0, 0) unless the parent is a live rect transform.
        Vector2 GetParentSize()
        {
            RectTransform parentRect = parent as RectTransform;
            if (!parentRect)
                return new Vector2(0f, 0f);
            Rect r = parentRect.rect;
            return new Vector2(r.width, r.height);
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

    // Which properties of which rect transforms a layout driver controls.
    // The player records nothing.
    public struct DrivenRectTransformTracker
    {
        public void Add(Object driver, RectTransform rectTransform, DrivenTransformProperties drivenProperties)
        {
        }

        public void Clear(bool revertValues)
        {
        }

        public void Clear()
        {
            Clear(true);
        }
    }

    [Flags]
    public enum DrivenTransformProperties
    {
        None = 0,
        All = -1,
        AnchoredPositionX = 2,
        AnchoredPositionY = 4,
        AnchoredPositionZ = 8,
        Rotation = 16,
        ScaleX = 32,
        ScaleY = 64,
        ScaleZ = 128,
        AnchorMinX = 256,
        AnchorMinY = 512,
        AnchorMaxX = 1024,
        AnchorMaxY = 2048,
        SizeDeltaX = 4096,
        SizeDeltaY = 8192,
        PivotX = 16384,
        PivotY = 32768,
        AnchoredPosition = 6,
        AnchoredPosition3D = 14,
        Scale = 224,
        AnchorMin = 768,
        AnchorMax = 3072,
        Anchors = 3840,
        SizeDelta = 12288,
        Pivot = 49152,
    }
}
