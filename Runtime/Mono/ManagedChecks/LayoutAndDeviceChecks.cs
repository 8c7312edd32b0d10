using System;
using System.Collections.Generic;
using System.Reflection;
using MiruxEngine;
using MiruxEngine.CSSLayout;

namespace MiruxTests
{
    // The layout measure bridge and the device-only holders.
    public static class LayoutAndDeviceChecks
    {
        static readonly Type s_Native = typeof(MeasureSize).Assembly.GetType("MiruxEngine.CSSLayout.Native");

        static Dictionary<IntPtr, WeakReference> Table()
        {
            return (Dictionary<IntPtr, WeakReference>)s_Native.GetField("s_MeasureFunctions", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
        }

        static unsafe MeasureSize Measure(IntPtr node)
        {
            MeasureSize result = new MeasureSize();
            result.width = -7.0f;
            result.height = -9.0f;
            s_Native.GetMethod("CSSNodeMeasureInvoke", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null,
                new object[] { node, 10.0f, 1, 20.0f, 2, new IntPtr(&result) });
            return result;
        }

        public static void MeasureRequestsWriteOnlyForALiveMeasureFunction()
        {
            MeasureFunction function = (node, width, widthMode, height, heightMode) =>
            {
                MeasureSize size;
                size.width = width + (float)widthMode;
                size.height = height + (float)heightMode;
                return size;
            };
            Table()[new IntPtr(1)] = new WeakReference(function);
            Table()[new IntPtr(2)] = new WeakReference(null);
            Table()[new IntPtr(3)] = new WeakReference(new Func<int>(() => 0));

            MeasureSize measured = Measure(new IntPtr(1));
            Expect.Equal(11.0f, measured.width, "measured width");
            Expect.Equal(22.0f, measured.height, "measured height");
            foreach (int node in new int[] { 2, 3, 4 })
            {
                MeasureSize untouched = Measure(new IntPtr(node));
                Expect.Equal(-7.0f, untouched.width, "no live measure function, node " + node);
                Expect.Equal(-9.0f, untouched.height, "no live measure function, node " + node);
            }
            Table().Clear();
            GC.KeepAlive(function);
        }

        public static void TheNotificationDateOriginIsTheTickCountOf2001()
        {
            FieldInfo origin = typeof(MiruxEngine.iOS.LocalNotification).GetField("m_NSReferenceDateTicks", BindingFlags.Static | BindingFlags.NonPublic);
            Expect.Equal(631139040000000000L, (long)origin.GetValue(null), "2001-01-01 in ticks");
        }
    }
}
