using System;
using System.Collections.Generic;
using System.Reflection;
using MiruxEngine;
using Object = MiruxEngine.Object;
using MiruxEngine.SceneManagement;

namespace MiruxTests
{
    // Run in order by the scene binding test, which loads "Level1" (build
    // index 0, one root "Alpha") first and runs frames between the phases.
    public static class SceneChecks
    {
        static AsyncOperation s_Load;
        static AsyncOperation s_Unload;
        static Scene s_Copy;
        static int s_LoadsCompleted;
        static List<string> s_Events = new List<string>();

        static void OnLoaded(Scene scene, LoadSceneMode mode)
        {
            s_Events.Add("loaded " + scene.name + " " + mode + " " + scene.handle);
        }

        static void OnUnloaded(Scene scene)
        {
            s_Events.Add("unloaded " + scene.handle);
        }

        static string TakeEvents()
        {
            string text = string.Join(", ", s_Events.ToArray());
            s_Events.Clear();
            return text;
        }

        static AsyncOperation UnloadByName(string name, int buildIndex, bool immediately, out bool success)
        {
            MethodInfo unload = typeof(SceneManager).GetMethod("UnloadSceneNameIndexInternal", BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = { name, buildIndex, immediately, false };
            try
            {
                AsyncOperation operation = (AsyncOperation)unload.Invoke(null, arguments);
                success = (bool)arguments[3];
                return operation;
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static void HandlesNamesAndIndicesOfTheFirstScene()
        {
            Scene none = new Scene();
            Expect.True(!none.IsValid(), "handle 0 is not valid");
            Expect.True(none.name == null && none.path == null, "no name or path");
            Expect.Equal(-1, none.buildIndex, "no build index");
            Expect.Equal(0, none.rootCount, "no roots");
            Expect.True(!none.isLoaded, "not loaded");
            Expect.True(none == new Scene() && none.Equals((object)new Scene()), "zero scenes are equal");
            Expect.True(!none.Equals((object)0) && !none.Equals(null), "a boxed handle or null is no scene");
            Expect.Equal(0, none.GetHashCode(), "the hash is the handle");

            Scene active = SceneManager.GetActiveScene();
            Expect.True(active.IsValid() && active.isLoaded, "the first scene is active and loaded");
            Expect.Equal("Level1", active.name, "its name");
            Expect.Equal("Assets/Scenes/Level1.mirux", active.path, "its path");
            Expect.Equal(0, active.buildIndex, "its build index");
            Expect.Equal(1, active.rootCount, "its roots");

            foreach (string name in new[] { "level1", "LEVEL1", "Level1" })
                Expect.True(SceneManager.GetSceneByName(name) == active, "found by " + name);
            foreach (string name in new[] { "Level", "Level10", "scenes/level1", "" })
                Expect.True(!SceneManager.GetSceneByName(name).IsValid(), "not found by \"" + name + "\"");
            Expect.True(!SceneManager.GetSceneByName(null).IsValid(), "not found by null");

            Expect.True(SceneManager.GetSceneAt(0) == active, "the scene at 0");
            Raise.Message<IndexOutOfRangeException>("Scene index \"1\" is out of range.", () => SceneManager.GetSceneAt(1), "index = count");
            Raise.Message<IndexOutOfRangeException>("Scene index \"-1\" is out of range.", () => SceneManager.GetSceneAt(-1), "index -1");

            Expect.True(!SceneManager.SetActiveScene(active), "the active scene again");
            Raise.Message<ArgumentException>("SceneManager.SetActiveScene failed; invalid scene", () => SceneManager.SetActiveScene(none),
                "no scene");

            GameObject kept = new GameObject("Kept");
            Object.DontDestroyOnLoad(kept);
            Expect.True(kept.scene.IsValid() && kept.scene != active, "the scene kept across loads is valid");
            Object.DestroyImmediate(kept);

            Expect.Equal(0, SceneUtility.GetBuildIndexByScenePath("Assets/Scenes/Level1.mirux"), "a path in the build list");
            Expect.Equal(1, SceneUtility.GetBuildIndexByScenePath("Menu"), "a name in the build list");
            Expect.Equal(-1, SceneUtility.GetBuildIndexByScenePath("Assets/Scenes/Missing.mirux"), "a path outside it");
        }

        public static void RootGameObjectsAndTheirList()
        {
            Scene active = SceneManager.GetActiveScene();
            GameObject[] roots = active.GetRootGameObjects();
            Expect.Equal(1, roots.Length, "one root");
            Expect.Equal("Alpha", roots[0].name, "the root");

            List<GameObject> stale = new List<GameObject> { null, null };
            Raise.Expect<ArgumentException>(() => new Scene().GetRootGameObjects(stale), "invalid scene");
            Expect.Equal(0, stale.Count, "the list is emptied first");

            // The engine does not trust the list's reservation.
            List<GameObject> empty = new List<GameObject>();
            MethodInfo fill = typeof(Scene).GetMethod("GetRootGameObjectsInternal", BindingFlags.NonPublic | BindingFlags.Static);
            fill.Invoke(null, new object[] { active.handle, empty });
            Expect.Equal(1, empty.Count, "written into fresh storage");
            Expect.Equal("Alpha", empty[0].name, "the root");
            Expect.True(empty.Capacity >= 1, "with room for it");
        }

        public static void BadLoadsAndUnloadsThenAnAdditiveCopy()
        {
            Expect.True(SceneManager.LoadSceneAsync("") == null, "an empty name");
            Expect.True(SceneManager.LoadSceneAsync("Nowhere", LoadSceneMode.Additive) == null, "an unknown name");
            Expect.True(SceneManager.LoadSceneAsync(7, LoadSceneMode.Additive) == null, "an index past the list");
            Raise.Message<ArgumentException>("Scene to unload is invalid", () => SceneManager.UnloadSceneAsync("NoSuchScene"), "unknown name");
            Raise.Message<ArgumentException>("Scene to unload is invalid", () => SceneManager.UnloadSceneAsync(5), "unknown index");
            Raise.Message<ArgumentException>("Scene to unload is invalid", () => SceneManager.UnloadSceneAsync(new Scene()), "no scene");
            bool success = true;
            Expect.True(UnloadByName("Scenes/Level1", -1, false, out success) == null && !success,
                "a path is completed to the scene's own, which is the last loaded scene and stays");
            Raise.Message<ArgumentException>("Scene to unload is invalid", () => UnloadByName("Scenes/Level", -1, false, out success),
                "a path is compared exactly");

            s_LoadsCompleted = 0;
            TakeEvents();
            SceneManager.sceneLoaded += OnLoaded;
            SceneManager.sceneUnloaded += OnUnloaded;
            s_Load = SceneManager.LoadSceneAsync(0, LoadSceneMode.Additive);
            Expect.True(s_Load != null, "the copy is loading");
            s_Load.completed += operation => s_LoadsCompleted++;
            Scene loading = SceneManager.GetSceneAt(1);
            Expect.True(loading.IsValid() && !loading.isLoaded, "a valid scene that is still loading");
            Raise.Message<ArgumentException>("SceneManager.SetActiveScene failed; scene 'Level1' is not loaded and therefore cannot be set active",
                () => SceneManager.SetActiveScene(loading), "a loading scene");
        }

        public static void TwoScenesThenTheCopyUnloads()
        {
            Expect.Equal(1, s_LoadsCompleted, "the load's completion reached the script");
            Scene first = SceneManager.GetSceneAt(0);
            s_Copy = SceneManager.GetSceneAt(1);
            Expect.True(first != s_Copy && s_Copy.isLoaded, "two loaded scenes");
            Expect.Equal("Level1", s_Copy.name, "both are Level1");
            Expect.Equal("loaded Level1 Additive " + s_Copy.handle, TakeEvents(), "the scene loaded event, for the copy");
            Raise.Expect<IndexOutOfRangeException>(() => SceneManager.GetSceneAt(2), "index = count");
            Expect.True(SceneManager.GetActiveScene() == first, "the active scene stays");
            s_Unload = SceneManager.UnloadSceneAsync(s_Copy);
            Expect.True(s_Unload != null, "the unload started");
            Expect.True(SceneManager.UnloadSceneAsync(s_Copy) == null, "a second unload is refused");
        }

        public static void OneSceneAgainAndTheLastCannotBeUnloaded()
        {
            Expect.True(!s_Copy.IsValid(), "the copy is gone");
            SceneManager.sceneLoaded -= OnLoaded;
            SceneManager.sceneUnloaded -= OnUnloaded;
            Expect.Equal("unloaded " + s_Copy.handle, TakeEvents(), "the scene unloaded event, for the copy");
            Raise.Expect<IndexOutOfRangeException>(() => SceneManager.GetSceneAt(1), "index = count");
            bool success = true;
            Expect.True(UnloadByName("Level1", -1, true, out success) == null, "immediate unloads give no operation");
            Expect.True(!success, "the last loaded scene stays");
            Expect.True(SceneManager.GetActiveScene().IsValid(), "and stays active");
        }

        public static void ImmediateUnloadDuringPhysicsCallbacksRaises()
        {
            bool success = true;
            Raise.Message<InvalidOperationException>("Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)",
                () => UnloadByName("Level1", -1, true, out success), "immediate unload");
        }
    }
}

namespace MiruxTests
{
    public static class ApplicationChecks
    {
        static int s_BeforeRender;

        static void CountBeforeRender()
        {
            s_BeforeRender++;
        }

        static void Call(string name, params object[] arguments)
        {
            typeof(Application).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        }

        public static void EntryPointsAndLegacyLevelMembers()
        {
            s_BeforeRender = 0;
            Application.onBeforeRender += CountBeforeRender;
            Application.onBeforeRender += CountBeforeRender;
            Call("InvokeOnBeforeRender");
            Expect.Equal(2, s_BeforeRender, "added twice, run twice");
            Application.onBeforeRender -= CountBeforeRender;
            Call("InvokeOnBeforeRender");
            Expect.Equal(3, s_BeforeRender, "removed once, one left");
            Application.onBeforeRender -= CountBeforeRender;
            Application.onBeforeRender -= CountBeforeRender;
            Call("InvokeOnBeforeRender");
            Expect.Equal(3, s_BeforeRender, "none left, and removing more changes nothing");

            List<string> heard = new List<string>();
            Application.LogCallback main = (text, trace, type) => heard.Add("main " + text + " " + type);
            Application.LogCallback any = (text, trace, type) => heard.Add("any " + text);
            Application.logMessageReceived += main;
            Application.logMessageReceivedThreaded += any;
            Call("CallLogCallback", "one", "", LogType.Warning, true);
            Call("CallLogCallback", "two", "", LogType.Log, false);
            Application.logMessageReceived -= main;
            Application.logMessageReceivedThreaded -= any;
            Expect.Equal("main one Warning, any one, any two", string.Join(", ", heard.ToArray()),
                "the main-thread handler first, and only on the main thread");

            Expect.Equal(SceneManager.GetActiveScene().buildIndex, Application.loadedLevel, "the active scene's index");
            Expect.Equal(SceneManager.GetActiveScene().name, Application.loadedLevelName, "and name");
        }
    }
}
