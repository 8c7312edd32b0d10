using System;
using System.Collections.Generic;
using MiruxEngine;
using Object = MiruxEngine.Object;

namespace MiruxTests
{
    // Instantiates its prefab under its own transform while its game object
    // is being destroyed.
    public class InstantiateUnderSelfOnDestroy : MonoBehaviour
    {
        public static GameObject prefab;
        public static GameObject made;

        void OnDestroy()
        {
            made = Instantiate(prefab, new Vector3(1f, 2f, 3f), Quaternion.identity, transform);
        }
    }

    public static class ObjectChecks
    {
        public static void ClonesAreNamedWithCloneAppended()
        {
            GameObject crate = new GameObject("Crate");
            new GameObject("Lid").transform.parent = crate.transform;
            GameObject first = (GameObject)Object.Instantiate(crate);
            GameObject second = Object.Instantiate(crate);
            GameObject ofClone = Object.Instantiate(first);
            Expect.Equal("Crate(Clone)", first.name, "first clone");
            Expect.Equal("Crate(Clone)", second.name, "second clone");
            Expect.Equal("Crate(Clone)(Clone)", ofClone.name, "clone of a clone");
            Expect.True(first != crate && first.GetInstanceID() != crate.GetInstanceID(), "a new object");
            Expect.Equal(1, first.transform.childCount, "the hierarchy is copied");
            Expect.Equal("Lid", first.transform.GetChild(0).name, "children keep their names");

            Transform placed = Object.Instantiate(crate.transform, new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f)));
            Expect.Equal("Crate(Clone)", placed.name, "a component's copy is on the cloned game object");
            Near.Vector(new Vector3(1f, 2f, 3f), placed.position, "placed position");

            GameObject holder = new GameObject("Holder");
            holder.transform.position = new Vector3(10f, 0f, 0f);
            crate.transform.position = new Vector3(1f, 0f, 0f);
            GameObject local = Object.Instantiate(crate, holder.transform, false);
            GameObject world = Object.Instantiate(crate, holder.transform, true);
            Expect.True(local.transform.parent == holder.transform && world.transform.parent == holder.transform, "both under the holder");
            Near.Vector(new Vector3(1f, 0f, 0f), local.transform.localPosition, "local values kept");
            Near.Vector(new Vector3(1f, 0f, 0f), world.transform.position, "world values kept");
            GameObject underParent = (GameObject)Object.Instantiate(crate, new Vector3(0f, 5f, 0f), Quaternion.identity, holder.transform);
            Expect.True(underParent.transform.parent == holder.transform, "instantiated under the parent");
            Near.Vector(new Vector3(0f, 5f, 0f), underParent.transform.position, "at the world position");

            foreach (GameObject made in new[] { crate, first, second, ofClone, placed.gameObject, holder })
                Object.DestroyImmediate(made);
        }

        public static void NullAndDestroyedOriginalsAndParents()
        {
            Raise.Message<ArgumentException>("The Object you want to instantiate is null.", () => Object.Instantiate((Object)null), "null original");
            GameObject doomed = new GameObject("Doomed");
            GameObject parent = new GameObject("Parent");
            Transform deadParent = parent.transform;
            Object.DestroyImmediate(parent);
            GameObject source = new GameObject("Source");
            // A destroyed parent counts as none: the copy goes to the root.
            GameObject atRoot = Object.Instantiate(source, deadParent, false);
            Expect.True(atRoot != null && atRoot.transform.parent == null, "destroyed parent: a copy at the root");
            GameObject placedAtRoot = (GameObject)Object.Instantiate(source, new Vector3(0f, 2f, 0f), Quaternion.identity, deadParent);
            Expect.True(placedAtRoot.transform.parent == null, "destroyed parent, placed: at the root");
            Near.Vector(new Vector3(0f, 2f, 0f), placedAtRoot.transform.position, "destroyed parent, placed: the position");
            // Without a parent the original is not tested here; the engine refuses it.
            Raise.Message<NullReferenceException>("", () => Object.Instantiate(null, (Transform)null, false), "null original, no parent");
            Raise.Message<NullReferenceException>("", () => Object.Instantiate(null, new Vector3(), Quaternion.identity, null),
                "null original, placed without parent");
            Raise.Message<ArgumentException>("The Object you want to instantiate is null.",
                () => Object.Instantiate((Object)null, new Vector3(), Quaternion.identity), "null original, placed");
            Raise.Message<ArgumentException>("The Object you want to instantiate is null.",
                () => Object.Instantiate<GameObject>(null), "null original, generic");
            ScriptableObject data = ScriptableObject.CreateInstance<ScriptableObject>();
            Raise.Message<ArgumentException>("Cannot instantiate a ScriptableObject with a position and rotation",
                () => Object.Instantiate(data, new Vector3(), Quaternion.identity), "a data asset has no position");
            Object.DestroyImmediate(data);
            Object.DestroyImmediate(doomed);
            Raise.Message<NullReferenceException>("", () => Object.Instantiate(doomed), "destroyed original");
            foreach (GameObject made in new[] { source, atRoot, placedAtRoot })
                Object.DestroyImmediate(made);
        }

        // A destroyed object equals null and nothing else, tests false and
        // has no identifier, while the reference itself is still there.
        public static void DestroyedObjectsCompareAsNull(GameObject native)
        {
            Expect.True(native != null && native, "a live object is neither null nor false");
            Expect.Equal(NativeProbe.InstanceIDOf(native), native.GetInstanceID(), "a live object's identifier is the engine's");
            Expect.True(native.Equals(native) && !native.Equals(null) && !native.Equals("text"), "a live object equals itself only");

            GameObject first = new GameObject("First");
            GameObject second = new GameObject("Second");
            int firstHash = first.GetHashCode();
            Object.DestroyImmediate(first);
            Object.DestroyImmediate(second);
            Expect.True(first == null && !first && first.Equals(null), "a destroyed object equals null");
            Expect.True((object)first != null, "yet the reference is not null");
            Expect.True(first != second && !first.Equals(second), "two destroyed objects differ");
            Object same = first;
            Expect.True(first == same && first.Equals((object)same), "a destroyed object equals itself");
            Expect.Equal(0, first.GetInstanceID(), "no identifier once destroyed");
            Expect.Equal(firstHash, first.GetHashCode(), "the hash is the script object's identity");
            Object nothing = null;
            Expect.True(nothing == null && !nothing && nothing == first, "null equals a destroyed object");
        }

        // Identifiers are read out of native memory, so every script object
        // of a hierarchy destroyed in batches must have lost its pointer.
        public static void BatchDestroyedObjectsHaveNoIdentifier()
        {
            GameObject root = new GameObject("Root");
            GameObject[] all = new GameObject[1000];
            all[0] = root;
            for (int i = 1; i < all.Length; i++)
            {
                all[i] = new GameObject("Leaf");
                all[i].transform.SetParent(all[(i - 1) / 4].transform, false);
            }
            Transform[] transforms = new Transform[all.Length];
            for (int i = 0; i < all.Length; i++)
            {
                transforms[i] = all[i].transform;
                Expect.True(all[i].GetInstanceID() != 0, "live identifiers");
            }
            Object.DestroyImmediate(root);
            for (int i = 0; i < all.Length; i++)
            {
                Expect.Equal(0, all[i].GetInstanceID(), "a destroyed game object");
                Expect.Equal(0, transforms[i].GetInstanceID(), "a destroyed transform");
            }
        }

        // Returns the made clone's parent name ("" for none) for the native side to check.
        public static void ParentBeingDestroyedGivesACloneWithoutParent()
        {
            InstantiateUnderSelfOnDestroy.prefab = new GameObject("Spawned");
            GameObject host = new GameObject("Host");
            host.AddComponent<InstantiateUnderSelfOnDestroy>();
            Object.DestroyImmediate(host);
            GameObject made = InstantiateUnderSelfOnDestroy.made;
            Expect.True(made != null, "a clone was made");
            Expect.True(made.transform.parent == null, "without a parent");
            Expect.Equal("Spawned(Clone)", made.name, "its name");
            Object.DestroyImmediate(made);
            Object.DestroyImmediate(InstantiateUnderSelfOnDestroy.prefab);
        }

        public static void DestroyingNullOrDestroyedObjectsDoesNothing()
        {
            Object.Destroy(null);
            Object.Destroy(null, 1f);
            Object.DestroyObject(null);
            Object.DestroyImmediate(null);
            Object.DestroyImmediate(null, true);
            Object.DontDestroyOnLoad(null);
            GameObject gone = new GameObject("Gone");
            Object.DestroyImmediate(gone, true);
            Expect.True(gone == null, "destroyed with assets allowed, like without");
            Object.DestroyImmediate(gone);
            Object.Destroy(gone);
            Expect.Equal("null", gone.ToString(), "text of a destroyed object");
            Raise.Message<NullReferenceException>("", () => { string n = gone.name; }, "name of a destroyed object");
            Raise.Message<NullReferenceException>("", () => gone.hideFlags = HideFlags.None, "hide flags of a destroyed object");
        }

        public static void NamesHideFlagsAndText()
        {
            GameObject door = new GameObject("Door");
            Expect.Equal(0, (int)door.hideFlags, "fresh hide flags");
            door.hideFlags = (HideFlags)61;
            Expect.Equal(61, (int)door.hideFlags, "hide flags read back");
            door.hideFlags = HideFlags.None;
            Expect.Equal("Door (MiruxEngine.GameObject)", door.ToString(), "game object text");
            Expect.Equal("Door (MiruxEngine.Transform)", door.transform.ToString(), "component text");
            LoggingBehaviour behaviour = door.AddComponent<LoggingBehaviour>();
            Expect.Equal("Door (MiruxTests.LoggingBehaviour)", behaviour.ToString(), "script component text");
            door.name = "Gate";
            Expect.Equal("Gate", door.name, "renamed");
            door.name = null;
            Expect.Equal("", door.name, "a null name is empty");
            Expect.Equal(8, GetInstanceIDOffset(), "instance identifier offset");
            Object.DestroyImmediate(door);
            LifeLog.Take();
        }

        static int GetInstanceIDOffset()
        {
            var method = typeof(Object).GetMethod("GetOffsetOfInstanceIDInCPlusPlusObject",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            return (int)method.Invoke(null, null);
        }

        public static void FindObjectsOfTypeSkipsInactiveObjects()
        {
            GameObject shown = new GameObject("Shown");
            GameObject hidden = new GameObject("Hidden");
            hidden.SetActive(false);
            LoggingBehaviour[] none = Object.FindObjectsOfType<LoggingBehaviour>();
            shown.AddComponent<LoggingBehaviour>();
            hidden.AddComponent<LoggingBehaviour>();
            LoggingBehaviour[] found = Object.FindObjectsOfType<LoggingBehaviour>();
            Expect.Equal(none.Length + 1, found.Length, "only the active one is found");
            Expect.True(Array.IndexOf(Object.FindObjectsOfType(typeof(GameObject)), hidden) < 0, "inactive game objects are skipped");
            Expect.True(Array.IndexOf(Resources.FindObjectsOfTypeAll(typeof(GameObject)), hidden) >= 0, "but every loaded object counts");
            Object.DestroyImmediate(shown);
            Object.DestroyImmediate(hidden);
            LifeLog.Take();
            Expect.True(Object.FindObjectsOfType(null) == null, "a null type gives null");
            Expect.True(Object.FindObjectsOfType(typeof(string)) == null, "a type that is no engine object gives null");
        }

        public static void ResourcesLoadByPathAndType()
        {
            Transform hero = Resources.Load("Prefabs\\Hero", typeof(Transform)) as Transform;
            Expect.True(hero != null, "the transform of the prefab");
            Expect.Equal("Hero", hero.gameObject.name, "of the prefab's root");
            GameObject root = Resources.Load<GameObject>("PREFABS/hero");
            Expect.True(root == hero.gameObject, "the game object itself");
            Expect.True(Resources.Load("Prefabs/Hero") == root, "as an Object");
            Expect.True(Resources.Load("Prefabs/Hero", typeof(LoggingBehaviour)) == null, "an unrelated type gives null");
            Expect.True(Resources.Load("Prefabs/Nobody", typeof(Transform)) == null, "an unknown path gives null");
            Expect.True(Resources.Load(null, typeof(Transform)) == null, "a null path is empty");
            Raise.Message<NullReferenceException>("(null)", () => Resources.Load("Prefabs/Hero", null), "null type");
            Raise.Message<NullReferenceException>("(null)", () => Resources.GetBuiltinResource(null, "x"), "null built-in type");
            Raise.Message<ArgumentException>("Invalid path", () => Resources.GetBuiltinResource(typeof(GameObject), ""), "empty built-in path");
            Expect.True(Resources.GetBuiltinResource(typeof(GameObject), "Nothing.asset") == null, "an unknown built-in resource");
        }
    }

    // The benchmark's loop: a copy of the prefab made and destroyed at once.
    public static class ObjectLoops
    {
        public static int InstantiateAndDestroyLoop(GameObject prefab, int count)
        {
            int made = 0;
            for (int i = 0; i < count; i++)
            {
                GameObject copy = Object.Instantiate(prefab);
                if ((object)copy != null)
                    made++;
                Object.DestroyImmediate(copy);
            }
            return made;
        }

        public static float RandomValueLoop(int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; i++)
                sum += MiruxEngine.Random.value;
            return sum;
        }
    }
}

namespace MiruxTests
{
    // The object benchmark's loops: each makes `count` of one operation.
    public static class ScriptObjectLoops
    {
        public static int GetComponentLoop(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.GetComponent<Transform>() != null)
                    found++;
            }
            return found;
        }

        public static float PositionGetSetLoop(Transform transform, int count)
        {
            for (int i = 0; i < count; i++)
                transform.position = transform.position;
            return transform.position.x;
        }

        public static int NullCompareLoop(GameObject gameObject, int count)
        {
            int live = 0;
            for (int i = 0; i < count; i++)
            {
                if (gameObject == null)
                    live--;
                else
                    live++;
            }
            return live;
        }

        public static int TruthTestLoop(GameObject gameObject, int count)
        {
            int live = 0;
            for (int i = 0; i < count; i++)
            {
                if (gameObject)
                    live++;
            }
            return live;
        }

        public static int InstanceIDLoop(GameObject gameObject, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += gameObject.GetInstanceID();
            return sum;
        }
    }
}

namespace MiruxTests
{
    public static class AsyncOperationChecks
    {
        // The engine's completion entry point runs the handler once.
        public static void CompletionRunsItsHandlerOnce()
        {
            AsyncOperation operation = (AsyncOperation)Activator.CreateInstance(typeof(AsyncOperation), true);
            int calls = 0;
            AsyncOperation seen = null;
            operation.completed += done => { calls++; seen = done; };
            System.Reflection.MethodInfo complete = typeof(AsyncOperation).GetMethod("InvokeCompletionEvent", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            complete.Invoke(operation, null);
            complete.Invoke(operation, null);
            Expect.Equal(1, calls, "one call");
            Expect.True(seen == operation, "with the operation itself");

            AsyncOperation failing = (AsyncOperation)Activator.CreateInstance(typeof(AsyncOperation), true);
            int tries = 0;
            failing.completed += done => { tries++; throw new InvalidOperationException("completion fails"); };
            for (int i = 0; i < 2; i++)
            {
                try
                {
                    complete.Invoke(failing, null);
                }
                catch (System.Reflection.TargetInvocationException)
                {
                }
            }
            Expect.Equal(2, tries, "a handler that throws stays set");
        }
    }
}

namespace MiruxTests
{
    [ComponentRequirement(typeof(Transform))]
    public class NeedsOne : MonoBehaviour
    {
    }

    [ComponentRequirement(typeof(NeedsOne))]
    public class NeedsOneBelow : NeedsOne
    {
    }

    [ComponentRequirement(typeof(NeedsOne), typeof(Transform))]
    [ComponentRequirement(typeof(NeedsOneBelow))]
    public class NeedsTwo : MonoBehaviour
    {
    }

    [SingleInstance]
    [RunInEditMode]
    [DefaultExecutionOrder(5)]
    public class OnlyOne : MonoBehaviour
    {
    }

    [SingleInstance]
    public class OnlyOneBelow : OnlyOne
    {
    }

    public static class AttributeChecks
    {
        static object Ask(string name, Type type)
        {
            Type helper = typeof(Object).Assembly.GetType("MiruxEngine.AttributeHelperEngine");
            return helper.GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static).Invoke(null, new object[] { type });
        }

        static string Names(Type[] types)
        {
            if (types == null)
                return "null";
            string[] names = new string[types.Length];
            for (int i = 0; i < types.Length; i++)
                names[i] = types[i] == null ? "-" : types[i].Name;
            return string.Join(",", names);
        }

        public static void TheEngineReadsComponentAttributes()
        {
            Expect.Equal("Transform,-,-", Names((Type[])Ask("GetRequiredComponents", typeof(NeedsOne))), "one requirement, three slots");
            Expect.Equal("NeedsOne,Transform", Names((Type[])Ask("GetRequiredComponents", typeof(NeedsOneBelow))), "own before the base's, no gaps");
            string two = Names((Type[])Ask("GetRequiredComponents", typeof(NeedsTwo)));
            Expect.True(two == "NeedsOne,Transform,NeedsOneBelow" || two == "NeedsOneBelow,NeedsOne,Transform", "two requirements, no gaps: " + two);
            Expect.Equal("null", Names((Type[])Ask("GetRequiredComponents", typeof(OnlyOne))), "no requirement");
            Expect.Equal("null", Names((Type[])Ask("GetRequiredComponents", null)), "no type");

            Expect.True((Type)Ask("GetParentTypeDisallowingMultipleInclusion", typeof(OnlyOneBelow)) == typeof(OnlyOne), "the most basic carrier");
            Expect.True((Type)Ask("GetParentTypeDisallowingMultipleInclusion", typeof(NeedsOne)) == null, "none");
            Expect.True((bool)Ask("CheckIsEditorScript", typeof(OnlyOneBelow)) && !(bool)Ask("CheckIsEditorScript", typeof(NeedsOne)), "edit mode");
            Expect.Equal(5, (int)Ask("GetDefaultExecutionOrderFor", typeof(OnlyOneBelow)), "an inherited order");
            Expect.Equal(0, (int)Ask("GetDefaultExecutionOrderFor", typeof(NeedsOne)), "no order");

            ContextMenu item = new ContextMenu("Reset");
            Expect.True(!item.validate && item.priority == 1000000, "a context menu item's defaults");
            Expect.Equal(0, new ComponentMenuAttribute("UI/Panel").componentOrder, "a menu order's default");
            Expect.Equal(8f, new InspectorSpacingAttribute().height, "the spacing default");

            Type parameterDefault = typeof(Object).Assembly.GetType("MiruxEngine.ParameterDefaultAttribute");
            Func<string, object> make = text => Activator.CreateInstance(parameterDefault, new object[] { text });
            Expect.True(make(null).Equals(make(null)), "two null defaults are equal");
            Expect.True(!make(null).Equals(make("0")) && !make("0").Equals(make(null)), "null never equals a value");
            Expect.True(make("0").Equals(make("0")) && make("0").GetHashCode() == "0".GetHashCode(), "values compare and hash as themselves");
        }

        // The engine adds what a component requires and refuses a second
        // single-instance component.
        public static void RequirementsAndSingleInstancesAtWork()
        {
            GameObject holder = new GameObject("Holder");
            NeedsOneBelow below = holder.AddComponent<NeedsOneBelow>();
            Expect.True(below != null, "added");
            Expect.True(holder.GetComponent<OnlyOne>() == null, "nothing else");
            OnlyOneBelow only = holder.AddComponent<OnlyOneBelow>();
            Expect.True(only != null, "one single-instance component");
            Expect.True(holder.AddComponent<OnlyOne>() == null, "a second of the marked base class is refused");
            Object.DestroyImmediate(holder);
        }
    }
}
