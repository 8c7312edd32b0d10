using System.Collections;
using MiruxEngine;
using MiruxEngine.SceneManagement;

namespace MiruxGame
{
    // Shows objects and scenes at work once the first scene has loaded: a
    // copy of a game object is made and named in the log, the first scene
    // is loaded a second time beside itself, the copy is unloaded again and
    // unused assets are collected, each step logged.
    public class ObjectAndSceneSample : MonoBehaviour
    {
        [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.AfterSceneLoad)]
        static void OnFirstSceneLoaded()
        {
            new GameObject("Object And Scene Sample").AddComponent<ObjectAndSceneSample>();
        }

        IEnumerator Start()
        {
            GameObject crate = new GameObject("Crate");
            GameObject copy = Instantiate(crate);
            Debug.Log("ObjectAndSceneSample: instantiated " + copy.name);
            Destroy(copy);
            Destroy(crate);

            // The scene work waits until the first frames have been shown.
            yield return new WaitForSeconds(0.75f);
            yield return SceneManager.LoadSceneAsync(0, LoadSceneMode.Additive);
            Scene first = SceneManager.GetSceneAt(0);
            Scene second = SceneManager.GetSceneAt(1);
            Debug.Log("ObjectAndSceneSample: two scenes, " + first.name + " and " + second.name + ", " + first.rootCount + " and "
                + second.rootCount + " roots");

            yield return SceneManager.UnloadSceneAsync(second);
            Debug.Log("ObjectAndSceneSample: the copy is unloaded: " + (second.IsValid() ? "no" : "yes"));

            yield return Resources.UnloadUnusedAssets();
            Debug.Log("ObjectAndSceneSample: unused assets unloaded");
        }
    }
}
