using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MiruxEngine.SceneManagement
{
    // A scene named by its handle; handle 0 names none.
    public partial struct Scene
    {
        public bool IsValid()
        {
            return IsValidInternal(m_Handle);
        }

        public string path { get { return GetPathInternal(m_Handle); } }
        public string name { get { return GetNameInternal(m_Handle); } }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }
        public int rootCount { get { return GetRootCountInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        // The list is emptied first, even when the scene turns out invalid.
        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new NullReferenceException();
            int count = rootCount;
            if (rootGameObjects.Capacity < count)
                rootGameObjects.Capacity = count;
            rootGameObjects.Clear();
            if (!IsValid())
                throw new ArgumentException("The scene is invalid.");
            if (!Application.isPlaying && !isLoaded)
                throw new ArgumentException("The scene is not loaded.");
            if (count == 0)
                return;
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public static bool operator ==(Scene lhs, Scene rhs)
        {
            return lhs.m_Handle == rhs.m_Handle;
        }

        public static bool operator !=(Scene lhs, Scene rhs)
        {
            return lhs.m_Handle != rhs.m_Handle;
        }

        public override bool Equals(object other)
        {
            return other is Scene && ((Scene)other).m_Handle == m_Handle;
        }

        public override int GetHashCode()
        {
            return m_Handle;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsValidInternal(int sceneHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetPathInternal(int sceneHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetNameInternal(int sceneHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetIsLoadedInternal(int sceneHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetBuildIndexInternal(int sceneHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetRootCountInternal(int sceneHandle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRootGameObjectsInternal(int sceneHandle, object resultRootList);
    }

    // Loads and unloads scenes by name or build index and names the active
    // scene. Loads that cannot find their scene log why and give null.
    public static partial class SceneManager
    {
        public static void LoadScene(string sceneName)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, false, true);
        }

        public static void LoadScene(string sceneName, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }

        public static void LoadScene(int sceneBuildIndex)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, false, true);
        }

        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, false, false);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }

        public static AsyncOperation UnloadSceneAsync(int sceneBuildIndex)
        {
            bool success;
            return UnloadSceneNameIndexInternal("", sceneBuildIndex, false, out success);
        }

        public static AsyncOperation UnloadSceneAsync(string sceneName)
        {
            bool success;
            return UnloadSceneNameIndexInternal(sceneName, -1, false, out success);
        }

        public static AsyncOperation UnloadSceneAsync(Scene scene)
        {
            return INTERNAL_CALL_UnloadSceneAsyncInternal(ref scene);
        }

        public static Scene GetActiveScene()
        {
            Scene scene = new Scene();
            INTERNAL_CALL_GetActiveScene(out scene);
            return scene;
        }

        public static bool SetActiveScene(Scene scene)
        {
            return INTERNAL_CALL_SetActiveScene(ref scene);
        }

        public static Scene GetSceneByName(string name)
        {
            Scene scene = new Scene();
            INTERNAL_CALL_GetSceneByName(name, out scene);
            return scene;
        }

        public static Scene GetSceneAt(int index)
        {
            Scene scene = new Scene();
            INTERNAL_CALL_GetSceneAt(index, out scene);
            return scene;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetActiveScene(out Scene value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetActiveScene(ref Scene scene);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByName(string name, out Scene value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneAt(int index, out Scene value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AsyncOperation UnloadSceneNameIndexInternal(string sceneName, int sceneBuildIndex, bool immediately, out bool outSuccess);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation INTERNAL_CALL_UnloadSceneAsyncInternal(ref Scene scene);
    }

    public static class SceneUtility
    {
        // -1 for a path that is not in the build list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetBuildIndexByScenePath(string scenePath);
    }
}
