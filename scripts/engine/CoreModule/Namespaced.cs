using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MiruxEngine.Events;

namespace MiruxEngine.SceneManagement
{
    public partial struct Scene
    {
        internal int m_Handle;

        public int handle { get { return m_Handle; } }
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    public static partial class SceneManager
    {
        static MiruxAction<Scene, LoadSceneMode> s_SceneLoaded;
        static MiruxAction<Scene> s_SceneUnloaded;
        static MiruxAction<Scene, Scene> s_ActiveSceneChanged;

        // Handlers come and go from any thread without a lock.
        public static event MiruxAction<Scene, LoadSceneMode> sceneLoaded
        {
            add { LockFreeDelegate.Add(ref s_SceneLoaded, value); }
            remove { LockFreeDelegate.Remove(ref s_SceneLoaded, value); }
        }

        public static event MiruxAction<Scene> sceneUnloaded
        {
            add { LockFreeDelegate.Add(ref s_SceneUnloaded, value); }
            remove { LockFreeDelegate.Remove(ref s_SceneUnloaded, value); }
        }

        public static event MiruxAction<Scene, Scene> activeSceneChanged
        {
            add { LockFreeDelegate.Add(ref s_ActiveSceneChanged, value); }
            remove { LockFreeDelegate.Remove(ref s_ActiveSceneChanged, value); }
        }

        internal static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
        {
            MiruxAction<Scene, LoadSceneMode> handlers = s_SceneLoaded;
            if (handlers != null)
                handlers(scene, mode);
        }

        internal static void Internal_SceneUnloaded(Scene scene)
        {
            MiruxAction<Scene> handlers = s_SceneUnloaded;
            if (handlers != null)
                handlers(scene);
        }

        internal static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            MiruxAction<Scene, Scene> handlers = s_ActiveSceneChanged;
            if (handlers != null)
                handlers(previousActiveScene, newActiveScene);
        }
    }
}

namespace MiruxEngine.Experimental.Rendering
{
    public static class RenderPipelineManager
    {
        internal static void CleanupRenderPipeline()
        {
        }

        internal static bool DoRenderLoop_Internal(object pipe, IntPtr loopPtr)
        {
            return false;
        }
    }
}

namespace MiruxEngine.U2D
{
    public class SpriteAtlasManager
    {
        public static event Action<string, Action<object>> atlasRequested;

        internal static bool RequestAtlas(string tag)
        {
            if (atlasRequested == null)
                return false;
            atlasRequested(tag, null);
            return true;
        }
    }
}

namespace MiruxEngine.Tilemaps
{
    [StructLayout(LayoutKind.Sequential)]
    public class Tile : ScriptableObject
    {
    }
}
