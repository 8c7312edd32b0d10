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
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }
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
}
