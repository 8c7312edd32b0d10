using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }

        public override string ToString()
        {
            return FormatHelper.Format("{0} x {1} @ {2}Hz", m_Width, m_Height, m_RefreshRate);
        }
    }

    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5,
    }

    public enum CursorLockMode
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    }

    public enum ColorSpace
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1,
    }

    public sealed class SleepTimeout
    {
        public const int NeverSleep = -1;
        public const int SystemSetting = -2;
    }

    public sealed class Screen
    {
        // Never null; this platform lists no resolutions.
        public static extern Resolution[] resolutions
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Resolution currentResolution
        {
            get { Resolution value; INTERNAL_get_currentResolution(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_currentResolution(out Resolution value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate);

        public static void SetResolution(int width, int height, bool fullscreen)
        {
            SetResolution(width, height, fullscreen, 0);
        }

        public static extern int width
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern float dpi
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool fullScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern ScreenOrientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int sleepTimeout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public class Cursor
    {
        public static extern bool visible
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern CursorLockMode lockState
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public sealed class QualitySettings
    {
        public static extern float shadowDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Clamped to -1 .. 10.
        public static extern int maxQueuedFrames
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int vSyncCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int antiAliasing
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern ColorSpace activeColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // The displays the engine draws on; the engine replaces the list when
    // screens connect or disconnect.
    public class Display
    {
        public delegate void DisplaysUpdatedDelegate();

        public static Display[] displays = new Display[] { new Display() };
        internal static Display mainDisplay = displays[0];
        public static event DisplaysUpdatedDelegate onDisplaysUpdated = null;

        internal IntPtr nativeDisplay;

        internal Display()
        {
            nativeDisplay = IntPtr.Zero;
        }

        internal Display(IntPtr nativeDisplay)
        {
            this.nativeDisplay = nativeDisplay;
        }

        public static Display main { get { return mainDisplay; } }

        // Called by the engine with its display list, the main screen first.
        // The new list is built whole before it replaces the current one:
        // readers such as the UI toolkit take entry 0, so an empty list keeps
        // the current displays.
        internal static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            if (nativeDisplay.Length == 0)
            {
                Debug.LogWarning("The engine reported no displays; the current display list is kept.");
                return;
            }
            Display[] list = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                list[i] = new Display(nativeDisplay[i]);
            displays = list;
            mainDisplay = list[0];
        }

        internal static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        public int systemWidth
        {
            get { int width = 0, height = 0; GetSystemExtImpl(nativeDisplay, out width, out height); return width; }
        }

        public int systemHeight
        {
            get { int width = 0, height = 0; GetSystemExtImpl(nativeDisplay, out width, out height); return height; }
        }

        public int renderingWidth
        {
            get { int width = 0, height = 0; GetRenderingExtImpl(nativeDisplay, out width, out height); return width; }
        }

        public int renderingHeight
        {
            get { int width = 0, height = 0; GetRenderingExtImpl(nativeDisplay, out width, out height); return height; }
        }

        // (relative x, relative y, display index) of a screen position.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3((float)rx, (float)ry, (float)display);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
    }
}
