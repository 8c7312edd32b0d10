using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using MiruxEngine;
using Object = MiruxEngine.Object;

namespace MiruxTests
{
    static class Raise
    {
        // The exception of type T the action threw; a check failure when it
        // threw none or another kind.
        public static T Expect<T>(Action action, string what) where T : Exception
        {
            try
            {
                action();
            }
            catch (T e)
            {
                return e;
            }
            catch (Exception e)
            {
                throw new CheckFailure(what + ": expected " + typeof(T).Name + ", got " + e.GetType().Name + " \"" + e.Message + "\"");
            }
            throw new CheckFailure(what + ": expected " + typeof(T).Name + ", nothing thrown");
        }

        public static void Message<T>(string message, Action action, string what) where T : Exception
        {
            MiruxTests.Expect.Equal(message, Expect<T>(action, what).Message, what + " message");
        }
    }

    static class Near
    {
        public static void Vector(Vector3 expected, Vector3 actual, string what)
        {
            if (Math.Abs(expected.x - actual.x) > 1e-4f || Math.Abs(expected.y - actual.y) > 1e-4f || Math.Abs(expected.z - actual.z) > 1e-4f)
                throw new CheckFailure(what + ": expected (" + expected.x + ", " + expected.y + ", " + expected.z + "), got ("
                    + actual.x + ", " + actual.y + ", " + actual.z + ")");
        }

        public static void Rotation(Quaternion expected, Quaternion actual, string what)
        {
            float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
            if (Math.Abs(Math.Abs(dot) - 1f) > 1e-4f)
                throw new CheckFailure(what + ": expected (" + expected.x + ", " + expected.y + ", " + expected.z + ", " + expected.w
                    + "), got (" + actual.x + ", " + actual.y + ", " + actual.z + ", " + actual.w + ")");
        }
    }

    // Native helpers the binding tests register.
    public static class BindingProbe
    {
        // The holder's native pointer through the convention's "GetRef" check.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr HolderPointer(AsyncOperation holder);
    }

    public static class ConventionChecks
    {
        // A game object with a transform child, a script component and what
        // each binding family takes as its receiver, all destroyed.
        public static void DestroyedReceiversRaiseAnEmptyNullReference()
        {
            GameObject gameObject = new GameObject("Doomed");
            Transform transform = gameObject.transform;
            LoggingBehaviour behaviour = gameObject.AddComponent<LoggingBehaviour>();
            Component component = behaviour;
            NativeProbe.DestroyImmediate(gameObject);
            LifeLog.Take();
            Expect.True(gameObject == null && transform == null && behaviour == null, "destroyed wrappers compare equal to null");

            var calls = new List<KeyValuePair<string, Action>>
            {
                new KeyValuePair<string, Action>("Object.hideFlags", () => { HideFlags flags = gameObject.hideFlags; }),
                new KeyValuePair<string, Action>("GameObject.SetActive", () => gameObject.SetActive(true)),
                new KeyValuePair<string, Action>("GameObject.layer", () => { int layer = gameObject.layer; }),
                new KeyValuePair<string, Action>("GameObject.transform", () => { Transform t = gameObject.transform; }),
                new KeyValuePair<string, Action>("GameObject.GetComponent<T>", () => gameObject.GetComponent<Transform>()),
                new KeyValuePair<string, Action>("GameObject.GetComponent(Type)", () => gameObject.GetComponent(typeof(Transform))),
                new KeyValuePair<string, Action>("GameObject.AddComponent", () => gameObject.AddComponent<LoggingBehaviour>()),
                new KeyValuePair<string, Action>("GameObject.SendMessage", () => gameObject.SendMessage("Hit")),
                new KeyValuePair<string, Action>("Transform.position", () => { Vector3 p = transform.position; }),
                new KeyValuePair<string, Action>("Transform.localRotation", () => transform.localRotation = new Quaternion(0, 0, 0, 1)),
                new KeyValuePair<string, Action>("Transform.TransformPoint", () => transform.TransformPoint(new Vector3())),
                new KeyValuePair<string, Action>("Transform.GetChild", () => transform.GetChild(0)),
                new KeyValuePair<string, Action>("Transform.DetachChildren", () => transform.DetachChildren()),
                new KeyValuePair<string, Action>("Transform.parent", () => transform.parent = null),
                new KeyValuePair<string, Action>("Component.gameObject", () => { GameObject g = component.gameObject; }),
                new KeyValuePair<string, Action>("Component.transform", () => { Transform t = component.transform; }),
                new KeyValuePair<string, Action>("Component.GetComponent<T>", () => component.GetComponent<Transform>()),
                new KeyValuePair<string, Action>("Behaviour.enabled", () => behaviour.enabled = false),
                new KeyValuePair<string, Action>("Behaviour.isActiveAndEnabled", () => { bool b = behaviour.isActiveAndEnabled; }),
                new KeyValuePair<string, Action>("MonoBehaviour.Invoke", () => behaviour.Invoke("Tick", 0f)),
                new KeyValuePair<string, Action>("MonoBehaviour.CancelInvoke", () => behaviour.CancelInvoke()),
            };
            foreach (var call in calls)
                Raise.Message<NullReferenceException>("", call.Value, call.Key);
        }

        // The fast path writes null into the caller's slot before it raises.
        public static unsafe void FastPathOnADestroyedObjectClearsTheSlotThenRaises()
        {
            GameObject gameObject = new GameObject("Doomed");
            NativeProbe.DestroyImmediate(gameObject);
            var fastPath = typeof(GameObject).GetMethod("GetComponentFastPath",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            SlotRecord record = new SlotRecord();
            record.result = "stale";
            try
            {
                fastPath.Invoke(gameObject, new object[] { typeof(Transform), new IntPtr(&record.marker) });
                throw new CheckFailure("no exception");
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                Expect.True(e.InnerException is NullReferenceException, "inner exception: " + e.InnerException);
            }
            Expect.True(record.result == null, "slot cleared");
        }

        struct SlotRecord
        {
            public object result;
            public IntPtr marker;
        }

        public static void HoldersWithoutANativePointerRaiseGetRef()
        {
            Raise.Message<NullReferenceException>("GetRef", () => BindingProbe.HolderPointer(null), "null holder");
            Raise.Message<NullReferenceException>("GetRef", () => BindingProbe.HolderPointer(new AsyncOperation()), "zero pointer");
        }

        // Any non-zero byte is true; results are 0 or 1.
        public static unsafe void BooleansAreNormalised()
        {
            GameObject gameObject = new GameObject("Flags");
            gameObject.SetActive(false);
            bool odd = false;
            *(byte*)&odd = 2;
            gameObject.SetActive(odd);
            bool active = gameObject.activeSelf;
            Expect.Equal(1, (int)*(byte*)&active, "activeSelf as a byte");
            NativeProbe.DestroyImmediate(gameObject);
        }
    }
}

namespace MiruxTests
{
    public static class TransformChecks
    {
        static readonly Vector3 Up = new Vector3(0f, 1f, 0f);
        static readonly Vector3 Forward = new Vector3(0f, 0f, 1f);

        public static void ChildIndicesOutsideTheChildrenRaise()
        {
            GameObject parent = new GameObject("Parent");
            GameObject child = new GameObject("Child");
            child.transform.SetParent(parent.transform);
            Expect.Equal(1, parent.transform.childCount, "child count");
            Expect.True(parent.transform.GetChild(0) == child.transform, "child 0");
            Raise.Message<MiruxException>("Transform child out of bounds", () => parent.transform.GetChild(parent.transform.childCount), "index childCount");
            Raise.Message<MiruxException>("Transform child out of bounds", () => parent.transform.GetChild(-1), "index -1");
            NativeProbe.DestroyImmediate(parent);
        }

        public static void ValuesCrossInWorldAndLocalSpace()
        {
            GameObject parent = new GameObject("Parent");
            GameObject child = new GameObject("Child");
            Transform p = parent.transform;
            Transform c = child.transform;
            p.position = new Vector3(1f, 2f, 3f);
            p.localScale = new Vector3(2f, 2f, 2f);
            c.SetParent(p, false);
            c.localPosition = new Vector3(1f, 0f, 0f);
            Near.Vector(new Vector3(3f, 2f, 3f), c.position, "world position through the parent's scale");
            Near.Vector(new Vector3(2f, 2f, 2f), c.lossyScale, "lossy scale");
            c.position = new Vector3(1f, 4f, 3f);
            Near.Vector(new Vector3(0f, 1f, 0f), c.localPosition, "world position converted to local");
            Near.Vector(new Vector3(5f, 2f, 3f), p.TransformPoint(new Vector3(2f, 0f, 0f)), "TransformPoint");
            Near.Vector(new Vector3(2f, 0f, 0f), p.InverseTransformPoint(new Vector3(5f, 2f, 3f)), "InverseTransformPoint");
            Near.Vector(new Vector3(4f, 0f, 0f), p.TransformVector(new Vector3(2f, 0f, 0f)), "TransformVector scales");
            Near.Vector(new Vector3(1f, 0f, 0f), p.TransformDirection(new Vector3(1f, 0f, 0f)), "TransformDirection does not");
            Matrix4x4 toWorld = p.localToWorldMatrix;
            Expect.True(toWorld.m03 == 1f && toWorld.m13 == 2f && toWorld.m23 == 3f && toWorld.m00 == 2f, "local-to-world matrix, column-major");
            Expect.True(p.worldToLocalMatrix.m00 == 0.5f, "world-to-local matrix");

            c.localRotation = new Quaternion(0f, 0f, 0f, 0f);
            Near.Rotation(new Quaternion(0f, 0f, 0f, 1f), c.localRotation, "a zero rotation stores the identity");
            c.localRotation = new Quaternion(0f, 0f, 0f, 2f);
            Near.Rotation(new Quaternion(0f, 0f, 0f, 1f), c.localRotation, "a long rotation is normalised");
            p.rotation = new Quaternion(0f, 0.70710678f, 0f, 0.70710678f);
            Near.Rotation(new Quaternion(0f, 0.70710678f, 0f, 0.70710678f), c.rotation, "child's world rotation");
            NativeProbe.DestroyImmediate(parent);
        }

        public static void LookAtTurnsForwardOntoTheTarget()
        {
            GameObject gameObject = new GameObject("Looker");
            Transform t = gameObject.transform;
            t.position = new Vector3(1f, 1f, 1f);
            t.LookAt(new Vector3(1f, 1f, 5f));
            Near.Vector(Forward, t.TransformDirection(Forward), "straight ahead");
            t.LookAt(new Vector3(3f, 1f, 1f));
            Near.Vector(new Vector3(1f, 0f, 0f), t.TransformDirection(Forward), "to the right");
            Quaternion before = t.rotation;
            t.LookAt(new Vector3(1f, 1f, 1f));
            Near.Rotation(before, t.rotation, "its own position changes nothing");
            t.rotation = new Quaternion(0f, 0f, 0f, 1f);
            t.LookAt(new Vector3(1f, 9f, 1f), Up);
            Near.Vector(Up, t.TransformDirection(Forward), "straight up, parallel to up");
            t.LookAt((Transform)null);
            Near.Vector(Up, t.TransformDirection(Forward), "a null target changes nothing");

            t.rotation = new Quaternion(0f, 0f, 0f, 1f);
            typeof(Transform).GetMethod("RotateAroundInternal", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .Invoke(t, new object[] { Up, (float)(Math.PI / 2) });
            Near.Vector(new Vector3(1f, 0f, 0f), t.TransformDirection(Forward), "a quarter turn about up");
            Near.Vector(new Vector3(1f, 1f, 1f), t.position, "about an axis through the position");
            NativeProbe.DestroyImmediate(gameObject);
        }

        public static void ReparentingKeepsWorldOrLocalValues()
        {
            GameObject parent = new GameObject("Parent");
            GameObject child = new GameObject("Child");
            Transform p = parent.transform;
            Transform c = child.transform;
            p.position = new Vector3(10f, 0f, 0f);
            c.position = new Vector3(1f, 0f, 0f);
            c.SetParent(p, false);
            Near.Vector(new Vector3(1f, 0f, 0f), c.localPosition, "false keeps the local values");
            Near.Vector(new Vector3(11f, 0f, 0f), c.position, "so the world position moves");
            c.SetParent(null, true);
            Near.Vector(new Vector3(11f, 0f, 0f), c.position, "true keeps the world position");
            Expect.True(c.parent == null && c.root == c, "a root again");
            c.parent = p;
            Expect.True(c.parent == p && c.root == p, "parent property");
            Near.Vector(new Vector3(1f, 0f, 0f), c.localPosition, "parent property keeps the world position");

            GameObject gone = new GameObject("Gone");
            Transform goneTransform = gone.transform;
            NativeProbe.DestroyImmediate(gone);
            c.SetParent(goneTransform, true);
            Expect.True(c.parent == null, "a destroyed parent detaches");

            c.parent = p;
            p.parent = c;
            Expect.True(p.parent == null && c.parent == p, "a parent below the transform is refused without an exception");

            Expect.True(c.IsChildOf(c), "a transform is a child of itself");
            Expect.True(!p.IsChildOf(c), "an unrelated transform is not");
            Raise.Message<NullReferenceException>("", () => c.IsChildOf(null), "IsChildOf(null)");
            Raise.Message<NullReferenceException>("", () => c.IsChildOf(goneTransform), "IsChildOf(destroyed)");
            NativeProbe.DestroyImmediate(parent);
            NativeProbe.DestroyImmediate(child);
        }

        public static void PathsAndSiblings()
        {
            GameObject root = new GameObject("Root");
            GameObject a = new GameObject("a");
            GameObject b = new GameObject("b");
            GameObject slash = new GameObject("x/y");
            a.transform.SetParent(root.transform);
            b.transform.SetParent(root.transform);
            slash.transform.SetParent(root.transform);
            Expect.True(root.transform.Find("a/../b") == b.transform, "a/../b finds b");
            Expect.True(root.transform.Find("c") == null, "no child of that name");
            Expect.True(root.transform.Find("x/y") == null, "a name with a slash cannot be found");
            b.SetActive(false);
            Expect.True(root.transform.Find("b") == b.transform, "inactive children are found");

            b.transform.SetAsFirstSibling();
            Expect.True(root.transform.GetChild(0) == b.transform && root.transform.GetChild(1) == a.transform, "b moved first");
            root.transform.SetAsFirstSibling();
            Expect.True(root.transform.parent == null, "a root stays where it is");
            NativeProbe.DestroyImmediate(root);
        }

        public static void RectTransformValuesIgnoreTinyChanges()
        {
            GameObject gameObject = new GameObject("Panel", typeof(RectTransform));
            RectTransform rect = gameObject.transform as RectTransform;
            Expect.True(rect != null, "the rectangle transform replaced the transform");
            rect.sizeDelta = new Vector2(100f, 50f);
            rect.pivot = new Vector2(0.5f, 0.5f);
            Rect r = rect.rect;
            Expect.True(r.x == -50f && r.y == -25f && r.width == 100f && r.height == 50f, "rect around the pivot");

            rect.anchoredPosition = new Vector2(1f, 1f);
            float five = BitConverter.ToSingle(BitConverter.GetBytes(BitConverter.ToInt32(BitConverter.GetBytes(1f), 0) + 5), 0);
            float eleven = BitConverter.ToSingle(BitConverter.GetBytes(BitConverter.ToInt32(BitConverter.GetBytes(1f), 0) + 11), 0);
            rect.anchoredPosition = new Vector2(five, 1f);
            Expect.Equal(1f, rect.anchoredPosition.x, "5 units in the last place change nothing");
            rect.anchoredPosition = new Vector2(eleven, 1f);
            Expect.Equal(eleven, rect.anchoredPosition.x, "11 units in the last place are stored");

            rect.anchorMin = new Vector2(0.25f, 0f);
            rect.anchorMax = new Vector2(0.75f, 1f);
            Expect.True(rect.anchorMin.x == 0.25f && rect.anchorMax.x == 0.75f, "anchors");
            NativeProbe.DestroyImmediate(gameObject);
        }

        // Same rotation: q and -q both count.
        static void SameRotation(Quaternion expected, Quaternion actual, string what)
        {
            float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
            if (Math.Abs(Math.Abs(dot) - 1f) > 1e-4f)
                throw new CheckFailure(what + ": expected " + expected + ", got " + actual);
        }

        // Expected values are written out or built from half-angle
        // quaternions, not from the engine's own helpers.
        public static void TranslationsAndRotationsInWorldAndSelfSpace()
        {
            float h = (float)Math.Sqrt(0.5);
            Quaternion quarterAboutY = new Quaternion(0f, h, 0f, h);
            Quaternion quarterAboutX = new Quaternion(h, 0f, 0f, h);
            GameObject mover = new GameObject("Mover");
            Transform t = mover.transform;
            t.position = new Vector3(1f, 2f, 3f);
            t.rotation = quarterAboutY;

            t.Translate(new Vector3(1f, 0f, 0f), Space.World);
            Near.Vector(new Vector3(2f, 2f, 3f), t.position, "world translation adds the vector");
            t.Translate(new Vector3(1f, 0f, 0f), Space.Self);
            Near.Vector(new Vector3(2f, 2f, 2f), t.position, "self translation follows the turned x axis");
            t.Translate(new Vector3(1f, 0f, 0f), (Space)7);
            Near.Vector(new Vector3(2f, 2f, 1f), t.position, "any other space is self");
            t.Translate(0f, 0f, 1f);
            Near.Vector(new Vector3(3f, 2f, 1f), t.position, "the default is self");
            Near.Vector(new Vector3(0f, 0f, -1f), t.right, "right");
            Near.Vector(new Vector3(0f, 1f, 0f), t.up, "up");
            Near.Vector(new Vector3(1f, 0f, 0f), t.forward, "forward");

            t.rotation = quarterAboutY;
            t.Rotate(new Vector3(90f, 0f, 0f), Space.World);
            SameRotation(quarterAboutX * quarterAboutY, t.rotation, "world rotation is r * rotation");
            t.rotation = quarterAboutY;
            t.Rotate(new Vector3(90f, 0f, 0f));
            SameRotation(quarterAboutY * quarterAboutX, t.rotation, "self rotation is rotation * r");
            t.rotation = quarterAboutY;
            t.Rotate(new Vector3(1f, 0f, 0f), 90f, Space.World);
            SameRotation(quarterAboutX * quarterAboutY, t.rotation, "about a world axis");
            t.rotation = quarterAboutY;
            t.Rotate(new Vector3(1f, 0f, 0f), 90f);
            SameRotation(quarterAboutY * quarterAboutX, t.rotation, "about a local axis");

            t.rotation = Quaternion.identity;
            t.RotateAround(t.position, new Vector3(0f, 1f, 0f), 90f);
            Near.Vector(new Vector3(3f, 2f, 1f), t.position, "about its own position it only rotates");
            SameRotation(quarterAboutY, t.rotation, "and turns");
            t.RotateAround(new Vector3(3f, 0f, 0f), new Vector3(0f, 1f, 0f), 90f);
            Near.Vector(new Vector3(4f, 2f, 0f), t.position, "about another point it moves on a circle");

            t.eulerAngles = new Vector3(0f, 90f, 0f);
            SameRotation(quarterAboutY, t.rotation, "Euler angles set the world rotation");
            Near.Vector(new Vector3(0f, 90f, 0f), t.eulerAngles, "and read back");
            t.localEulerAngles = new Vector3(90f, 0f, 0f);
            SameRotation(quarterAboutX, t.localRotation, "local Euler angles");

            Quaternion before = t.rotation;
            t.LookAt((Transform)null);
            GameObject gone = new GameObject("Gone");
            Transform goneTransform = gone.transform;
            Object.DestroyImmediate(gone);
            t.LookAt(goneTransform);
            SameRotation(before, t.rotation, "a null or destroyed target changes nothing");
            Object.DestroyImmediate(mover);
        }

        public static void ChildrenAreEnumeratedLive()
        {
            GameObject parent = new GameObject("Parent");
            IEnumerator children = parent.transform.GetEnumerator();
            Expect.True(!children.MoveNext(), "no children");
            GameObject a = new GameObject("A");
            GameObject b = new GameObject("B");
            a.transform.SetParent(parent.transform);
            b.transform.SetParent(parent.transform);
            Expect.True(children.MoveNext() && ((Transform)children.Current).name == "B", "added children are seen: the index moved on");
            children.Reset();
            var names = new List<string>();
            while (children.MoveNext())
                names.Add(((Transform)children.Current).name);
            Expect.Equal("A,B", string.Join(",", names.ToArray()), "after a reset");
            names.Clear();
            foreach (Transform child in parent.transform)
                names.Add(child.name);
            Expect.Equal("A,B", string.Join(",", names.ToArray()), "foreach");
            Object.DestroyImmediate(parent);
        }

        public static void RectangleLayoutArithmetic()
        {
            GameObject canvas = new GameObject("Canvas", typeof(RectTransform));
            RectTransform parentRect = (RectTransform)canvas.transform;
            parentRect.sizeDelta = new Vector2(400f, 300f);
            GameObject panel = new GameObject("Panel", typeof(RectTransform));
            RectTransform rect = (RectTransform)panel.transform;
            rect.SetParent(parentRect, false);
            Expect.True(rect.parent == parentRect, "under the canvas");
            rect.pivot = new Vector2(0.5f, 0.5f);

            rect.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Right, 10f, 100f);
            Expect.True(rect.anchorMin.x == 1f && rect.anchorMax.x == 1f, "both x anchors on the far side");
            Expect.Equal(100f, rect.sizeDelta.x, "the size");
            Expect.Equal(-60f, rect.anchoredPosition.x, "inset from the right edge");
            rect.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Bottom, 5f, 20f);
            Expect.True(rect.anchorMin.y == 0f && rect.anchorMax.y == 0f, "both y anchors on the near side");
            Expect.Equal(15f, rect.anchoredPosition.y, "inset from the bottom edge");

            rect.anchorMin = new Vector2(0.25f, 0f);
            rect.anchorMax = new Vector2(0.75f, 1f);
            rect.SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 300f);
            Expect.Equal(100f, rect.sizeDelta.x, "size less the anchored part of the parent's width");

            rect.anchoredPosition = new Vector2(0f, 0f);
            rect.sizeDelta = new Vector2(100f, 50f);
            rect.offsetMin = new Vector2(-60f, -25f);
            Expect.Equal(110f, rect.sizeDelta.x, "the lower left offset grows the size");
            Expect.Equal(-5f, rect.anchoredPosition.x, "and moves the position by half");
            rect.offsetMax = new Vector2(60f, 25f);
            Expect.Equal(120f, rect.sizeDelta.x, "the upper right offset grows the size");
            Expect.Equal(0f, rect.anchoredPosition.x, "and moves the position back");

            Vector3[] corners = new Vector3[4];
            rect.anchorMin = new Vector2(0.5f, 0.5f);
            rect.anchorMax = new Vector2(0.5f, 0.5f);
            rect.sizeDelta = new Vector2(100f, 50f);
            rect.GetLocalCorners(corners);
            Near.Vector(new Vector3(-50f, -25f, 0f), corners[0], "lower left");
            Near.Vector(new Vector3(-50f, 25f, 0f), corners[1], "upper left");
            Near.Vector(new Vector3(50f, 25f, 0f), corners[2], "upper right");
            Near.Vector(new Vector3(50f, -25f, 0f), corners[3], "lower right");
            panel.transform.position = new Vector3(7f, 0f, 0f);
            rect.GetWorldCorners(corners);
            Near.Vector(new Vector3(-43f, -25f, 0f), corners[0], "world lower left");
            Vector3[] three = new Vector3[] { new Vector3(1f, 1f, 1f), new Vector3(2f, 2f, 2f), new Vector3(3f, 3f, 3f) };
            rect.GetWorldCorners(three);
            rect.GetLocalCorners(null);
            Near.Vector(new Vector3(1f, 1f, 1f), three[0], "a short array is left alone");
            Near.Vector(new Vector3(3f, 3f, 3f), three[2], "all of it");

            GameObject loose = new GameObject("Loose", typeof(RectTransform));
            RectTransform looseRect = (RectTransform)loose.transform;
            looseRect.anchorMin = new Vector2(0f, 0f);
            looseRect.anchorMax = new Vector2(1f, 1f);
            looseRect.SetSizeWithCurrentAnchors(RectTransform.Axis.Vertical, 40f);
            Expect.Equal(40f, looseRect.sizeDelta.y, "without a rect parent the parent size is zero");

            // The property warns for a rect transform and sets it anyway.
            looseRect.parent = canvas.transform;
            Expect.True(looseRect.parent == parentRect, "set through the property");

            new DrivenRectTransformTracker().Add(null, rect, DrivenTransformProperties.All);
            new DrivenRectTransformTracker().Clear();
            Object.DestroyImmediate(canvas);
        }

        // Handlers added and removed from several threads at once all land.
        public static void ReapplyHandlersChangeWithoutALock()
        {
            int calls = 0;
            RectTransform.ReapplyDrivenProperties[] handlers = new RectTransform.ReapplyDrivenProperties[64];
            for (int i = 0; i < handlers.Length; i++)
                handlers[i] = driven => System.Threading.Interlocked.Increment(ref calls);
            System.Threading.Thread[] threads = new System.Threading.Thread[4];
            for (int n = 0; n < threads.Length; n++)
            {
                int first = n * 16;
                threads[n] = new System.Threading.Thread(() =>
                {
                    for (int i = first; i < first + 16; i++)
                        RectTransform.reapplyDrivenProperties += handlers[i];
                });
                threads[n].Start();
            }
            foreach (System.Threading.Thread thread in threads)
                thread.Join();
            System.Reflection.MethodInfo send = typeof(RectTransform).GetMethod("SendReapplyDrivenProperties",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            send.Invoke(null, new object[] { null });
            Expect.Equal(64, calls, "every handler was added");
            foreach (RectTransform.ReapplyDrivenProperties handler in handlers)
                RectTransform.reapplyDrivenProperties -= handler;
            send.Invoke(null, new object[] { null });
            Expect.Equal(64, calls, "and removed");
        }

        // Parent P with children A, B, C; B's OnDestroy detaches its
        // siblings while B itself cannot move.
        public static void DetachChildrenSkipsAChildThatCannotMove()
        {
            GameObject parent = new GameObject("P");
            GameObject a = new GameObject("A");
            GameObject b = new GameObject("B");
            GameObject c = new GameObject("C");
            foreach (GameObject child in new[] { a, b, c })
                child.transform.SetParent(parent.transform);
            a.transform.position = new Vector3(0f, 0f, 0f);
            parent.transform.position = new Vector3(5f, 0f, 0f);
            b.AddComponent<DetachSiblingsOnDestroy>();
            NativeProbe.DestroyImmediate(b);
            Expect.True(a.transform.parent == null, "A detached");
            Expect.True(c.transform.parent == null, "C detached after the refused B");
            Near.Vector(new Vector3(5f, 0f, 0f), a.transform.position, "A keeps its world position");
            Expect.Equal(0, parent.transform.childCount, "no child left");

            GameObject d = new GameObject("D");
            d.transform.SetParent(parent.transform);
            parent.transform.DetachChildren();
            Expect.True(d.transform.parent == null, "plain detach");
            NativeProbe.DestroyImmediate(parent);
            NativeProbe.DestroyImmediate(a);
            NativeProbe.DestroyImmediate(c);
            NativeProbe.DestroyImmediate(d);
        }
    }

    public class DetachSiblingsOnDestroy : MonoBehaviour
    {
        void OnDestroy()
        {
            transform.parent.DetachChildren();
        }
    }
}

namespace MiruxTests
{
    public static class GameObjectChecks
    {
        public static void PrimitivesOutsideTheKindsGiveNull()
        {
            Expect.True(GameObject.CreatePrimitive((PrimitiveType)6) == null, "kind 6");
            Expect.True(GameObject.CreatePrimitive((PrimitiveType)(-1)) == null, "kind -1");
        }

        public static void PrimitiveMeshesAreNotAvailableYet()
        {
            Expect.True(GameObject.CreatePrimitive(PrimitiveType.Cube) == null, "cube");
        }

        public static void NewGameObjectsHaveANameAndATransform()
        {
            GameObject unnamed = new GameObject();
            Expect.True(GameObject.Find("New Game Object") == unnamed, "default name");
            Transform transform = unnamed.GetComponent<Transform>();
            Expect.True(transform != null && transform == unnamed.transform, "a transform, found by the fast path");
            Expect.True(transform.gameObject == unnamed, "the transform's game object is the same wrapper");
            Expect.True(unnamed.GetComponent(typeof(Transform)) == transform, "GetComponent(Type)");
            Expect.True(unnamed.GetComponent("Transform") == transform, "GetComponent(string)");
            Expect.True(unnamed.GetComponent<LoggingBehaviour>() == null, "no such component");
            Expect.True(unnamed.gameObject == unnamed, "gameObject is itself");
            Expect.Equal(0, unnamed.scene.handle, "no scene: handle 0");
            LoggingBehaviour script = unnamed.AddComponent<LoggingBehaviour>();
            Expect.True(unnamed.GetComponent("MiruxTests.LoggingBehaviour") == script, "a script component by its full class name");
            LifeLog.Take();
            GameObject named = new GameObject("Named");
            Expect.True(GameObject.Find("Named") == named, "found by name");
            Expect.True(GameObject.Find("Nobody") == null, "no such object");
            NativeProbe.DestroyImmediate(unnamed);
            NativeProbe.DestroyImmediate(named);
        }

        public static void ActivityOfAChildUnderAnInactiveParent()
        {
            GameObject parent = new GameObject("Parent");
            GameObject child = new GameObject("Child");
            child.transform.SetParent(parent.transform);
            child.AddComponent<LoggingBehaviour>();
            parent.SetActive(false);
#pragma warning disable 618
            Expect.True(child.activeSelf && !child.activeInHierarchy && !child.active, "active child of an inactive parent");
            parent.SetActive(true);
            Expect.True(child.activeSelf && child.activeInHierarchy && child.active, "all active");
#pragma warning restore 618

            child.SetActive(false);
            Expect.True(child.GetComponent<LoggingBehaviour>() != null, "fast path on an inactive object");
            Expect.True(child.GetComponent(typeof(LoggingBehaviour)) != null, "query on an inactive object");
            Expect.True(parent.GetComponentInChildren<LoggingBehaviour>() == null, "inactive children are skipped");
            Expect.True(parent.GetComponentInChildren<LoggingBehaviour>(true) != null, "unless asked for");
            child.SetActive(true);
            Expect.True(child.transform.GetComponentInParent<Transform>() == child.transform, "in parent starts at itself");
            NativeProbe.DestroyImmediate(parent);
        }

        public static void ComponentListsAndArrays()
        {
            GameObject parent = new GameObject("Parent");
            GameObject child = new GameObject("Child");
            child.transform.SetParent(parent.transform);
            LoggingBehaviour own = parent.AddComponent<LoggingBehaviour>();
            LoggingBehaviour below = child.AddComponent<LoggingBehaviour>();

            Component[] all = parent.GetComponents(typeof(Component));
            Expect.Equal(2, all.Length, "transform and script");
            Expect.Equal(typeof(Component[]), all.GetType(), "untyped array");
            LoggingBehaviour[] typed = parent.GetComponentsInChildren<LoggingBehaviour>();
            Expect.True(typed.Length == 2 && typed[0] == own && typed[1] == below, "in children, typed, parents first");
            List<LoggingBehaviour> upward = new List<LoggingBehaviour>();
            child.GetComponentsInParent<LoggingBehaviour>(false, upward);
            Expect.True(upward.Count == 2 && upward[0] == below && upward[1] == own, "in parents, into a list");
            List<Component> list = new List<Component>();
            below.GetComponents(typeof(Component), list);
            Expect.Equal(2, list.Count, "component's list");
            Raise.Message<ArgumentException>("Type cannot be null.", () => parent.GetComponent((Type)null), "null type");
            Raise.Message<ArgumentException>("Type cannot be null.", () => below.GetComponents(null, list), "null type, list");
            NativeProbe.DestroyImmediate(parent);
        }

        public static void LayersAndTags()
        {
            GameObject gameObject = new GameObject("Tagged");
            gameObject.layer = 4;
            Expect.Equal(4, gameObject.layer, "layer");
            gameObject.layer = 32;
            Expect.Equal(4, gameObject.layer, "layer 32 refused");
            Expect.Equal("Untagged", gameObject.tag, "default tag");
            gameObject.tag = "Player";
            Expect.Equal("Player", gameObject.tag, "tag set");
            Expect.True(GameObject.FindGameObjectWithTag("Player") == gameObject, "found by tag");
            Expect.True(GameObject.FindWithTag("Respawn") == null, "nobody has that tag");
            gameObject.tag = "";
            Expect.Equal("Player", gameObject.tag, "an empty name changes nothing");
            gameObject.tag = "NoSuchTag";
            Expect.Equal("Player", gameObject.tag, "an unknown name changes nothing");
            Raise.Message<ArgumentException>("Tag: tag name is null or empty.", () => GameObject.FindGameObjectWithTag(""), "find empty");
            Raise.Message<ArgumentException>("Tag: tag name is null or empty.", () => GameObject.FindGameObjectWithTag(null), "find null");
            Raise.Message<MiruxException>("Tag: NoSuchTag is not defined.", () => GameObject.FindGameObjectWithTag("NoSuchTag"), "find unknown");
            Expect.True(gameObject.GetComponent<Transform>().tag == "Player", "component's tag");

            NativeProbe.DestroyImmediate(gameObject);
            gameObject.tag = "NoSuchTag";
            Raise.Message<NullReferenceException>("", () => gameObject.tag = "Player", "a good name on a destroyed object");
        }

        // The fast path finds a component of the type or null, and a null
        // receiver never reaches the engine.
        public static void FastPathLookupsAndLayerMasks()
        {
            GameObject holder = new GameObject("Holder");
            Expect.True(holder.GetComponent<Transform>() == holder.transform, "found on the game object");
            Expect.True((object)holder.GetComponent<LoggingBehaviour>() == null, "absent");
            Expect.True(holder.transform.GetComponent<Transform>() == holder.transform, "found from a component");
            Expect.True((object)holder.transform.GetComponent<LoggingBehaviour>() == null, "absent from a component");
            GameObject nothing = null;
            Component noComponent = null;
            Raise.Message<NullReferenceException>("Object reference not set to an instance of an object",
                () => nothing.GetComponent<Transform>(), "null game object");
            Raise.Message<NullReferenceException>("Object reference not set to an instance of an object",
                () => noComponent.GetComponent<Transform>(), "null component");
            Expect.True(holder.AddComponent<Transform>() == null, "a refused type gives null");
            Expect.True(holder.gameObject == holder, "a game object is its own game object");
            GameObject bare = new GameObject("Bare", new Type[0]);
            Expect.Equal(1, bare.GetComponents(typeof(Component)).Length, "an empty type list gives only the transform");

            Expect.Equal(257, LayerMask.GetMask("Default", "Enemies"), "layers 0 and 8");
            Expect.Equal(0, LayerMask.GetMask("NoSuchLayer"), "a name of no layer");
            Expect.Equal(16, LayerMask.GetMask("Water", "NoSuchLayer", "Water"), "unknown names are skipped");
            Raise.Expect<ArgumentNullException>(() => LayerMask.GetMask(null), "no names");
            LayerMask mask = 257;
            Expect.Equal(257, (int)mask, "a mask is its integer");
            Expect.Equal(257, mask.value, "and its value");
            Object.DestroyImmediate(holder);
            Object.DestroyImmediate(bare);
        }

        public static void TagWithoutATagManagerIsUndefined(GameObject gameObject)
        {
            Raise.Message<MiruxException>("GameObject has undefined tag!", () => { string tag = gameObject.tag; }, "tag");
        }

        public static void DetachedComponentsHaveNoTransform(Component detached)
        {
            Expect.True(detached.gameObject == null, "no game object");
            Raise.Message<MiruxException>("The component is not attached to any game object!", () => { Transform t = detached.transform; }, "transform");
            Raise.Message<NullReferenceException>("", () => detached.GetComponent<Transform>(), "fast path");
        }

        public static void AddedComponentsAndScriptableObjects()
        {
            GameObject gameObject = new GameObject("Host", typeof(LoggingBehaviour));
            Expect.Equal("Awake, OnEnable", LifeLog.Take(), "added by the constructor");
            LoggingBehaviour behaviour = gameObject.GetComponent<LoggingBehaviour>();
            Expect.True(behaviour != null && behaviour.enabled && behaviour.isActiveAndEnabled, "enabled");
            behaviour.enabled = false;
            Expect.True(!behaviour.enabled && !behaviour.isActiveAndEnabled, "disabled");
            Expect.Equal("OnDisable", LifeLog.Take(), "left the lists");
            behaviour.enabled = true;
            gameObject.SetActive(false);
            Expect.True(behaviour.enabled && !behaviour.isActiveAndEnabled, "enabled on an inactive object");
            LifeLog.Take();
            Expect.True(gameObject.AddComponent<Transform>() == null, "a second transform is refused");

            LoggingAsset asset = ScriptableObject.CreateInstance<LoggingAsset>();
            Expect.True(asset != null, "scriptable object made");
            Expect.Equal("Awake, OnEnable", LifeLog.Take(), "awoken at once");
            NativeProbe.DestroyImmediate(asset);
            NativeProbe.DestroyImmediate(gameObject);
            LifeLog.Take();
        }

        // From the script side to the native message functions.
        public static void MessagesReachTheScriptComponents()
        {
            GameObject parent = new GameObject("Parent", typeof(MessageReceiver));
            GameObject child = new GameObject("Child", typeof(ReceiverB));
            child.transform.SetParent(parent.transform);
            LifeLog.Take();
            parent.SendMessage("Hit");
            Expect.Equal("MessageReceiver", LifeLog.Take(), "SendMessage");
            parent.BroadcastMessage("HitWith", 3);
            Expect.Equal("MessageReceiver 3, ReceiverB 3", LifeLog.Take(), "BroadcastMessage with a value");
            child.SendMessageUpwards("Hit");
            Expect.Equal("ReceiverB, MessageReceiver", LifeLog.Take(), "SendMessageUpwards");
            child.GetComponent<ReceiverB>().SendMessage("Tick", SendMessageOptions.DontRequireReceiver);
            Expect.Equal("Tick", LifeLog.Take(), "Component.SendMessage");
            parent.transform.BroadcastMessage("Tock");
            Expect.Equal("Tock, Tock", LifeLog.Take(), "Component.BroadcastMessage");
            parent.SendMessage("NobodyHasThis");
            parent.SendMessage(null);
            Expect.Equal("", LifeLog.Take(), "unreceived messages are dropped");
            NativeProbe.DestroyImmediate(parent);
        }
    }
}

namespace MiruxTests
{
    public static class MonoBehaviourChecks
    {
        static Invoker s_Invoker;

        public static void StartInvokes()
        {
            s_Invoker = new GameObject("Invoker").AddComponent<Invoker>();
            s_Invoker.Invoke("Once", 0f);
            s_Invoker.InvokeRepeating("Repeated", 0f, 0f);
            s_Invoker.InvokeRepeating("Cancelled", 0f, 1f);
            s_Invoker.CancelInvoke("Cancelled");
            Raise.Message<MiruxException>("Invoke repeat rate has to be larger than 0.00001F)",
                () => s_Invoker.InvokeRepeating("Once", 0f, 0.000005f), "tiny rate");
            Raise.Message<MiruxException>("Invoke repeat rate has to be larger than 0.00001F)",
                () => s_Invoker.InvokeRepeating("Once", 0f, -1f), "negative rate");
        }

        public static void StartRepeatingThenCancelAll()
        {
            s_Invoker.InvokeRepeating("Every", 0f, 0.5f);
        }

        public static void CancelAll()
        {
            s_Invoker.CancelInvoke();
        }

        public static void DestroyInvoker()
        {
            NativeProbe.DestroyImmediate(s_Invoker.gameObject);
            s_Invoker = null;
        }
    }

    public class Invoker : MonoBehaviour
    {
        void Once() { LifeLog.Add("Once"); }
        void Repeated() { LifeLog.Add("Repeated"); }
        void Cancelled() { LifeLog.Add("Cancelled"); }
        void Every() { LifeLog.Add("Every"); }
    }
}

namespace MiruxTests
{
    public static class CoroutineBindingChecks
    {
        static Stepper s_Stepper;
        static Coroutine s_Handle;

        static Stepper Make()
        {
            s_Stepper = new GameObject("Stepper").AddComponent<Stepper>();
            return s_Stepper;
        }

        // Argument first, then the receiver.
        public static void ArgumentsAreCheckedBeforeTheReceiver()
        {
            Stepper stepper = Make();
            Raise.Message<NullReferenceException>("(null)", () => stepper.StartCoroutine((IEnumerator)null), "null enumerator");
            Raise.Message<NullReferenceException>("(null)", () => stepper.StartCoroutine((string)null, null), "null name");
            Raise.Message<NullReferenceException>("(null)", () => stepper.StopCoroutine((IEnumerator)null), "stop null enumerator");
            Raise.Message<NullReferenceException>("(null)", () => stepper.StopCoroutine((Coroutine)null), "stop null handle");
            Coroutine neverStarted = (Coroutine)Activator.CreateInstance(typeof(Coroutine), true);
            Raise.Message<NullReferenceException>("(null)", () => stepper.StopCoroutine(neverStarted), "stop a handle never started");

            NativeProbe.DestroyImmediate(stepper.gameObject);
            Raise.Message<NullReferenceException>("(null)", () => stepper.StartCoroutine((IEnumerator)null), "null enumerator, destroyed");
            Raise.Message<NullReferenceException>("", () => stepper.StartCoroutine(stepper.Steps("x")), "destroyed receiver");
            Raise.Message<NullReferenceException>("", () => stepper.StartCoroutine("Named"), "by name, destroyed receiver");
            Raise.Message<NullReferenceException>("", () => stepper.StopCoroutine("Named"), "stop by name, destroyed receiver");
            Raise.Message<NullReferenceException>("", () => stepper.StopAllCoroutines(), "stop all, destroyed receiver");
            s_Stepper = null;
        }

        public static void StartThree()
        {
            Stepper stepper = Make();
            s_Handle = stepper.StartCoroutine(stepper.Steps("handle"));
            Expect.True(s_Handle != null, "a running coroutine has a handle");
            stepper.StartCoroutine("Named", "by name");
            stepper.StartCoroutine(stepper.Steps("kept"));
            Expect.True(stepper.StartCoroutine(stepper.Ends()) == null, "one that ends in its first step gives null");
            Expect.True(stepper.StartCoroutine("Missing") == null, "a missing method gives null");
        }

        public static void StopByHandleAndName()
        {
            s_Stepper.StopCoroutine(s_Handle);
            s_Stepper.StopCoroutine("Named");
        }

        public static void StopAll()
        {
            s_Stepper.StopAllCoroutines();
        }

        public static void StartOnAnInactiveObject()
        {
            Stepper stepper = Make();
            stepper.gameObject.SetActive(false);
            Expect.True(stepper.StartCoroutine(stepper.Steps("inactive")) == null, "by enumerator");
            Expect.True(stepper.StartCoroutine("Named") == null, "by name");
        }

        public static void Destroy()
        {
            if (s_Stepper != null)
                NativeProbe.DestroyImmediate(s_Stepper.gameObject);
            s_Stepper = null;
            s_Handle = null;
        }
    }

    public class Stepper : MonoBehaviour
    {
        public IEnumerator Steps(string name)
        {
            LifeLog.Add(name + " 1");
            yield return null;
            LifeLog.Add(name + " 2");
        }

        public IEnumerator Ends()
        {
            LifeLog.Add("ends");
            yield break;
        }

        IEnumerator Named(string value)
        {
            return Steps(value);
        }
    }
}

namespace MiruxTests
{
    // The binding benchmark's loops: each makes `count` calls of one binding.
    public static class BindingLoops
    {
        public static float PositionLoop(Transform transform, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; i++)
                sum += transform.position.x;
            return sum;
        }

        public static int FastPathLoop(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.GetComponent<Transform>() != null)
                    found++;
            }
            return found;
        }

        public static int TransformLoop(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.transform != null)
                    found++;
            }
            return found;
        }
    }
}

namespace MiruxTests
{
    public class CountdownInstruction : CustomYieldInstruction
    {
        public int remaining;

        public override bool keepWaiting
        {
            get { return remaining-- > 0; }
        }
    }

    public class TrackedHandle : TrackedReference
    {
        public TrackedHandle(long pointer)
        {
            typeof(TrackedReference).GetField("m_Ptr", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .SetValue(this, new IntPtr(pointer));
        }
    }

    public class MemberTarget
    {
        public string heard;

        void Nothing()
        {
            heard = "nothing";
        }

        void Something(object value)
        {
            heard = "something " + value;
        }
    }

    public static class YieldInstructionChecks
    {
        static object CallSetup(string name, params object[] arguments)
        {
            Type setup = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.SetupCoroutine");
            try
            {
                return setup.GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static).Invoke(null, arguments);
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static void CustomInstructionsAskKeepWaiting()
        {
            CountdownInstruction countdown = new CountdownInstruction { remaining = 2 };
            Expect.True(countdown.MoveNext() && countdown.MoveNext() && !countdown.MoveNext(), "MoveNext is keepWaiting");
            countdown.Reset();
            Expect.True(!countdown.MoveNext(), "Reset changes nothing");
            Expect.True(countdown.Current == null, "Current is null");

            Expect.True(!new WaitForSecondsRealtime(0f).MoveNext(), "no wait");
            Expect.True(!new WaitForSecondsRealtime(-5f).MoveNext(), "a negative wait");
            WaitForSecondsRealtime long_ = new WaitForSecondsRealtime(3600f);
            Expect.True(long_.keepWaiting && long_.MoveNext(), "an hour is still ahead");
        }

        public static unsafe void TheEngineEntryPointsStepAndCall()
        {
            IntPtr buffer = System.Runtime.InteropServices.Marshal.AllocHGlobal(2);
            try
            {
                byte* bytes = (byte*)buffer;
                bytes[0] = 7;
                bytes[1] = 7;
                CountdownInstruction countdown = new CountdownInstruction { remaining = 1 };
                CallSetup("InvokeMoveNext", countdown, buffer);
                Expect.True(bytes[0] == 1 && bytes[1] == 7, "true as one byte");
                CallSetup("InvokeMoveNext", countdown, buffer);
                Expect.True(bytes[0] == 0 && bytes[1] == 7, "false as one byte");
                ArgumentException refused = Raise.Expect<ArgumentException>(() => CallSetup("InvokeMoveNext", countdown, IntPtr.Zero), "no address");
                Expect.Equal("returnValueAddress", refused.ParamName, "names the parameter");
                Raise.Expect<NullReferenceException>(() => CallSetup("InvokeMoveNext", null, buffer), "no enumerator");
            }
            finally
            {
                System.Runtime.InteropServices.Marshal.FreeHGlobal(buffer);
            }

            MemberTarget target = new MemberTarget();
            CallSetup("InvokeMember", target, "Nothing", null);
            Expect.Equal("nothing", target.heard, "a null argument calls the method without parameters");
            CallSetup("InvokeMember", target, "Something", 3);
            Expect.Equal("something 3", target.heard, "a value calls the one-parameter method");
            Raise.Expect<NullReferenceException>(() => CallSetup("InvokeMember", null, "Nothing", null), "no target");
        }

        public static void PrintLogsItsMessage()
        {
            MonoBehaviour.print("printed {0}");
        }

        public static void TrackedReferencesCompareByPointer()
        {
            TrackedHandle a = new TrackedHandle(0x123456789A);
            TrackedHandle b = new TrackedHandle(0x123456789A);
            TrackedHandle other = new TrackedHandle(0x42);
            TrackedHandle zero = new TrackedHandle(0);
            Expect.True(a == b && a.Equals(b) && !(a != b), "one pointer, equal handles");
            Expect.Equal(a.GetHashCode(), b.GetHashCode(), "and equal hashes");
            Expect.Equal(0x3456789A, a.GetHashCode(), "the low 32 bits");
            Expect.True(a != other && !a.Equals(other) && !a.Equals("text"), "another pointer or type");
            Expect.True(zero == null && !zero && zero.Equals(null), "a zero pointer equals null");
            Expect.True(a && a != null, "a live handle");
        }
    }
}
