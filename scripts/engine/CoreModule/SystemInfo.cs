using System;
using System.Runtime.CompilerServices;
using MiruxEngine.Rendering;

namespace MiruxEngine
{
    public enum OperatingSystemFamily
    {
        Other = 0,
        MacOSX = 1,
        Windows = 2,
        Linux = 3,
    }

    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGB64 = 10,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        RGB111110Float = 22,
        RG32 = 23,
        RGBAUShort = 24,
        RG16 = 25,
        BGRA10101010_XR = 26,
        BGR101010_XR = 27,
    }

    public sealed class SystemInfo
    {
        public static extern string operatingSystem
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern OperatingSystemFamily operatingSystemFamily
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Null while no graphics device runs.
        public static extern GraphicsDeviceType graphicsDeviceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string graphicsDeviceVersion
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int graphicsShaderLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool supportsRenderTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool supportsImageEffects
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool supports3DTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool supportsComputeShaders
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsRenderTextureFormat(RenderTextureFormat format);

        public static extern string deviceModel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}

namespace MiruxEngine.Rendering
{
    public enum GraphicsDeviceType
    {
        OpenGL2 = 0,
        Direct3D9 = 1,
        Direct3D11 = 2,
        PlayStation3 = 3,
        Null = 4,
        OpenGLES2 = 8,
        OpenGLES3 = 11,
        Metal = 16,
        OpenGLCore = 17,
    }
}
