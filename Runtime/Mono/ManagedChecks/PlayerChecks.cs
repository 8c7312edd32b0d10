using System;
using System.Reflection;
using MiruxEngine;
using MiruxEngine.Rendering;

namespace MiruxTests
{
    // The application, system, screen and asynchronous-operation bindings.
    public static class PlayerChecks
    {
        public static void ConstantsAndPlayerState()
        {
            Expect.Equal(RuntimePlatform.IPhonePlayer, Application.platform, "platform");
            Expect.True(!Application.isEditor, "not the editor");
            Expect.Equal("2017.2.0f3", Application.miruxVersion, "version");
            Expect.True(Application.dataPath.EndsWith("/Data"), "data path " + Application.dataPath);
            Expect.Equal("Checks Inc", Application.companyName, "company");
            Expect.Equal("Checks", Application.productName, "product");
            Application.runInBackground = false;
            Application.targetFrameRate = 45;
            Expect.Equal(45, Application.targetFrameRate, "target frame rate");
            Expect.True(Application.systemLanguage >= SystemLanguage.Afrikaans && Application.systemLanguage <= SystemLanguage.Unknown, "language");
            Application.backgroundLoadingPriority = ThreadPriority.Low;

            Expect.Equal(OperatingSystemFamily.Other, SystemInfo.operatingSystemFamily, "family");
            Expect.True(SystemInfo.operatingSystem.Length > 0, "operating system");
            Expect.True(SystemInfo.supportsRenderTextures, "render textures");
            Expect.True(SystemInfo.deviceModel != null, "device model");
            Raise.Message<ArgumentException>("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat",
                () => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)(-1)), "format -1");
            Raise.Message<ArgumentException>("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat",
                () => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)28), "format 28");

            Expect.True(Cursor.visible, "cursor shown");
            Expect.Equal(CursorLockMode.None, Cursor.lockState, "cursor unlocked");
            Cursor.visible = false;
            Cursor.lockState = CursorLockMode.Locked;
            Vector3 relative = Display.RelativeMouseAt(new Vector3(10, 20, 0));
            Expect.True(relative.x == 0.0f && relative.y == 0.0f, "relative mouse");
            Expect.Equal(ColorSpace.Linear, QualitySettings.activeColorSpace, "colour space");
            // The main display has no native handle yet: the outputs stay as they were.
            Expect.Equal(0, Display.main.systemWidth, "main display width");
            Expect.Equal(0, Display.main.renderingHeight, "main display height");
        }

        // Without a graphics device or quality settings: the device that has not started.
        public static void NoDeviceAnswers()
        {
            Expect.Equal(GraphicsDeviceType.Null, SystemInfo.graphicsDeviceType, "renderer");
            Expect.Equal(20, SystemInfo.graphicsShaderLevel, "shader level");
            Expect.True(!SystemInfo.supportsComputeShaders, "no compute");
            Expect.True(!SystemInfo.supports3DTextures, "no 3D textures");
            Expect.True(!SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.BGR101010_XR), "format 27 answers");
            Expect.Equal(0, QualitySettings.vSyncCount, "no vertical sync");
            Expect.Equal(0, QualitySettings.antiAliasing, "no anti-aliasing");
            QualitySettings.vSyncCount = 2;
            QualitySettings.shadowDistance = 50.0f;
            QualitySettings.maxQueuedFrames = 3;
            Expect.Equal(0, Screen.width, "no screen width");
            Expect.Equal(ScreenOrientation.Unknown, Screen.orientation, "no screen orientation");
            Expect.Equal(0, Screen.resolutions.Length, "no resolutions");
        }

        // What the device's start wrote into the capabilities.
        public static void FilledCapsAnswers()
        {
            Expect.Equal(GraphicsDeviceType.OpenGLES3, SystemInfo.graphicsDeviceType, "renderer");
            Expect.Equal("OpenGL ES 3.2 checks", SystemInfo.graphicsDeviceVersion, "version");
            Expect.True(SystemInfo.supportsComputeShaders, "compute");
            Expect.True(SystemInfo.supports3DTextures, "3D textures");
            Expect.True(!SystemInfo.supportsImageEffects, "no image effects without render textures of any size");
            Expect.True(SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.BGR101010_XR), "format 27");
        }

        public static void QueuedFramesAreClamped(int frames)
        {
            QualitySettings.maxQueuedFrames = frames;
        }

        public static void ScreenRows()
        {
            Resolution[] resolutions = Screen.resolutions;
            Expect.True(resolutions != null && resolutions.Length == 0, "resolutions empty, not null");
            Expect.Equal(1334, Screen.width, "width");
            Expect.Equal(ScreenOrientation.LandscapeLeft, Screen.orientation, "orientation");
            Resolution current = Screen.currentResolution;
            Expect.True(current.width == 1334 && current.height == 750, "current resolution");
            // The stored flag is off: setting it off records nothing.
            Screen.fullScreen = false;
            Screen.sleepTimeout = SleepTimeout.NeverSleep;
        }

        public static void FullScreenOn()
        {
            Screen.fullScreen = true;
            // Pending already: a second request of the same value records nothing new.
            Screen.fullScreen = true;
            Expect.True(!Screen.fullScreen, "the stored flag changes only when the screen applies the request");
            Screen.SetResolution(1920, 1080, true, 30);
        }

        public static void QuitRequest()
        {
            Application.Quit();
        }

        public static void ReadOperation(object operation)
        {
            AsyncOperation op = (AsyncOperation)operation;
            Expect.True(!op.isDone, "not done");
            Expect.Equal(0.25f, op.progress, "progress");
        }

        static readonly MethodInfo s_InternalDestroy = typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.Instance | BindingFlags.NonPublic);

        public static void DestroyOperation(object operation)
        {
            s_InternalDestroy.Invoke(operation, null);
        }

        public static void DestroyedOperationRaisesGetRef(object operation)
        {
            AsyncOperation op = (AsyncOperation)operation;
            Raise.Message<NullReferenceException>("GetRef", () => { bool done = op.isDone; }, "isDone after destroy");
            Raise.Message<NullReferenceException>("GetRef", () => { float progress = op.progress; }, "progress after destroy");
            // A second destroy finds nothing to give back.
            s_InternalDestroy.Invoke(operation, null);
        }

        static int s_LowMemory;
        static int s_DisplaysUpdated;

        public static void ListenToPlatformEvents()
        {
            s_LowMemory = 0;
            s_DisplaysUpdated = 0;
            Application.lowMemory += OnLowMemory;
            Display.onDisplaysUpdated += OnDisplaysUpdated;
        }

        public static string PlatformEventCounts()
        {
            Application.lowMemory -= OnLowMemory;
            Display.onDisplaysUpdated -= OnDisplaysUpdated;
            return s_LowMemory + " " + s_DisplaysUpdated;
        }

        static void OnLowMemory()
        {
            s_LowMemory++;
        }

        static void OnDisplaysUpdated()
        {
            s_DisplaysUpdated++;
        }
    }
}

namespace MiruxTests
{
    // The engine's display list entry points and the display queries.
    public static class DisplayChecks
    {
        public static void TwoDisplaysFromTheEngine()
        {
            Expect.Equal(2, Display.displays.Length, "one display per pointer");
            Expect.True(Display.main == Display.displays[0], "the first is the main display");
            FieldInfo native = typeof(Display).GetField("nativeDisplay", BindingFlags.Instance | BindingFlags.NonPublic);
            Expect.Equal(new IntPtr(0x10), (IntPtr)native.GetValue(Display.displays[0]), "first pointer");
            Expect.Equal(new IntPtr(0x20), (IntPtr)native.GetValue(Display.displays[1]), "second pointer");
        }

        // The host test's position function answers (x + 1, y + 2) on display 3.
        public static void RelativeMouseAtTruncatesTowardZero()
        {
            Vector3 relative = Display.RelativeMouseAt(new Vector3(10.9f, -0.5f, 0.0f));
            Expect.Equal(new Vector3(11.0f, 2.0f, 3.0f), relative, "(x, y, display) of (10, 0)");
        }

        public static void ResolutionText()
        {
            Resolution resolution = new Resolution();
            resolution.width = 1334;
            resolution.height = 750;
            Expect.Equal("1334 x 750 @ 0Hz", resolution.ToString(), "resolution text");
        }
    }
}
