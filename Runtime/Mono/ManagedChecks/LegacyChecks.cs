using System;
using System.Collections.Generic;
using MiruxEngine;
using Object = MiruxEngine.Object;
using MiruxEngine.XR.Tango;

namespace MiruxTests
{
    public static class LegacyChecks
    {
        static void Rectangle(float x, float y, float width, float height, Rect actual, string what)
        {
            if (actual.x != x || actual.y != y || actual.width != width || actual.height != height)
                throw new CheckFailure(what + ": expected (" + x + ", " + y + ", " + width + ", " + height + "), got (" + actual.x + ", " + actual.y
                    + ", " + actual.width + ", " + actual.height + ")");
        }

        public static void RectOffsetsGrowAndShrinkRectangles()
        {
            RectOffset offset = new RectOffset(2, 3, 4, 5);
            Expect.Equal(2, offset.left, "left");
            Expect.Equal(3, offset.right, "right");
            Expect.Equal(4, offset.top, "top");
            Expect.Equal(5, offset.bottom, "bottom");
            Expect.Equal(5, offset.horizontal, "horizontal");
            Expect.Equal(9, offset.vertical, "vertical");
            Rectangle(8f, 6f, 105f, 59f, offset.Add(new Rect(10f, 10f, 100f, 50f)), "added");
            Rectangle(12f, 14f, 95f, 41f, offset.Remove(new Rect(10f, 10f, 100f, 50f)), "removed");
            RectOffset zero = new RectOffset();
            Expect.True(zero.left == 0 && zero.right == 0 && zero.top == 0 && zero.bottom == 0, "a new record is zeroed");
        }

        public static void LayersAndSortingLayers()
        {
            Expect.Equal(0, LayerMask.NameToLayer("Default"), "Default");
            Expect.Equal(4, LayerMask.NameToLayer("Water"), "Water");
            Expect.Equal(-1, LayerMask.NameToLayer("NoSuchLayer"), "not a layer");
            Expect.Equal(-1, LayerMask.NameToLayer(null), "null");
            Expect.Equal(0, SortingLayer.GetLayerValueFromID(0), "the default sorting layer");
            Expect.Equal(0, SortingLayer.GetLayerValueFromID(123456), "an unknown identifier");
        }

        public static void TextEndsAtTheFirstZeroByte(TextAsset asset)
        {
            Expect.Equal("before", asset.text, "the text before the zero byte");
            Expect.Equal("before", asset.ToString(), "and its text form");
        }

        public static void DestroyedTextAssetRaises(TextAsset asset)
        {
            Raise.Message<NullReferenceException>("", () => { string t = asset.text; }, "destroyed asset");
        }

        public static void AndroidAndTangoStubsAnswerZero()
        {
            Expect.True(AndroidJNI.FindClass(null) == IntPtr.Zero, "FindClass");
            var findClass = typeof(AndroidJNI).GetMethod("INTERNAL_CALL_FindClass",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            object[] arguments = { "java/lang/Object", new IntPtr(77) };
            findClass.Invoke(null, arguments);
            Expect.True((IntPtr)arguments[1] == IntPtr.Zero, "FindClass writes 0 over a non-zero handle");
            Expect.True(AndroidJNI.NewObject(IntPtr.Zero, IntPtr.Zero, null) == IntPtr.Zero, "NewObject");
            Expect.True(AndroidJNI.GetObjectArrayElement(new IntPtr(5), 3) == IntPtr.Zero, "GetObjectArrayElement");
            Expect.True(AndroidJNIHelper.CreateJavaProxy(null) == IntPtr.Zero, "CreateJavaProxy");
            Expect.True(AndroidJNI.GetStringUTFChars(IntPtr.Zero) == null, "a string");
            Expect.True(AndroidJNI.FromIntArray(IntPtr.Zero) == null, "an array");
            Expect.Equal(0, AndroidJNI.CallIntMethod(IntPtr.Zero, IntPtr.Zero, null), "an integer");
            Expect.Equal(0L, AndroidJNI.GetStaticLongField(IntPtr.Zero, IntPtr.Zero), "a long");
            Expect.Equal(false, AndroidJNI.CallStaticBooleanMethod(IntPtr.Zero, IntPtr.Zero, null), "a Boolean");
            Expect.Equal('\0', AndroidJNI.CallCharMethod(IntPtr.Zero, IntPtr.Zero, null), "a character");
            Expect.Equal(0f, AndroidJNI.CallFloatMethod(IntPtr.Zero, IntPtr.Zero, null), "a float");
            Expect.Equal(0.0, AndroidJNI.GetStaticDoubleField(IntPtr.Zero, IntPtr.Zero), "a double");
            Expect.Equal(0, AndroidJNI.GetArrayLength(IntPtr.Zero), "a length");
            AndroidJNI.ExceptionClear();
            AndroidJNI.DeleteGlobalRef(IntPtr.Zero);
            AndroidJNI.CallVoidMethod(IntPtr.Zero, IntPtr.Zero, null);
            AndroidJNI.SetObjectArrayElement(IntPtr.Zero, 0, IntPtr.Zero);

            Expect.True(!TangoDevice.Connect(null, null, null, null, null, null, null, null, null, null), "Connect");
            float fov = 42f;
            Expect.True(!TangoDevice.TryGetHorizontalFov(out fov), "horizontal field of view");
            Expect.Equal(42f, fov, "left as it was");
            Expect.True(!TangoDevice.TryGetVerticalFov(out fov), "vertical field of view");
            TangoDevice.SetRenderMode(1);
            TangoDevice.SetBackgroundMaterial(null);
            uint frames = 9;
            double stamp = 1.5;
            Expect.True(!TangoDevice.TryGetLatestPointCloudInternal(null, out frames, out stamp), "point cloud");
            Expect.True(frames == 9 && stamp == 1.5, "nothing written");
            TangoDevice.Internal_ReleaseImageBuffer(IntPtr.Zero);
            PoseData pose = new PoseData();
            pose.statusCode = 3;
            Expect.True(!TangoInputTracking.Internal_TryGetPoseAtTime(0.0, 1, 0, 1, out pose), "pose");
            Expect.Equal(3, pose.statusCode, "the pose is left unwritten");
        }
    }
}
