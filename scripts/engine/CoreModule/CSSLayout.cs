using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace MiruxEngine.CSSLayout
{
    // The native layout's measure modes, passed through unread.
    public enum CSSMeasureMode
    {
        Undefined = 0,
        Exactly = 1,
        AtMost = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MeasureSize
    {
        public float width;
        public float height;
    }

    public delegate MeasureSize MeasureFunction(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode);

    // The measure functions of native layout nodes, held weakly: a node whose
    // function was collected measures as one without.
    internal static class Native
    {
        static Dictionary<IntPtr, WeakReference> s_MeasureFunctions = new Dictionary<IntPtr, WeakReference>();

        internal static MeasureFunction GetDelegate(IntPtr node)
        {
            WeakReference reference;
            if (!s_MeasureFunctions.TryGetValue(node, out reference))
                return null;
            if (!reference.IsAlive)
                return null;
            object target = reference.Target;
            if (target == null || target.GetType() != typeof(MeasureFunction))
                return null;
            return (MeasureFunction)target;
        }

        // The engine's measure request: the result is written only for a
        // node with a live measure function.
        internal static unsafe void CSSNodeMeasureInvoke(IntPtr node, float width, int widthMode, float height, int heightMode, IntPtr returnValueAddress)
        {
            MeasureFunction function = GetDelegate(node);
            if (function == null)
                return;
            *(MeasureSize*)returnValueAddress = function(node, width, (CSSMeasureMode)widthMode, height, (CSSMeasureMode)heightMode);
        }
    }
}
