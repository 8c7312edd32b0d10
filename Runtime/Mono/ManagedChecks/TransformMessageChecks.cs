using MiruxEngine;

namespace MiruxTests
{
    // Scripts whose parent-changed handler destroys what the move is about.
    public class DestroySelfOnParentChanged : MonoBehaviour
    {
        void OnTransformParentChanged() { DestroyImmediate(gameObject); }
    }

    public class DestroyParentOnParentChanged : MonoBehaviour
    {
        void OnTransformParentChanged()
        {
            if (transform.parent != null)
                DestroyImmediate(transform.parent.gameObject);
        }
    }

    public class DestroyTargetOnParentChanged : MonoBehaviour
    {
        public static GameObject target;
        void OnTransformParentChanged() { DestroyImmediate(target); }
    }

    public static class TransformMessageChecks
    {
        public static void SetParentSurvivesAHandlerThatDestroysTheMovedObject()
        {
            GameObject from = new GameObject("From");
            GameObject to = new GameObject("To");
            GameObject moved = new GameObject("Moved");
            moved.transform.SetParent(from.transform);
            moved.AddComponent<DestroySelfOnParentChanged>();
            moved.transform.SetParent(to.transform);
            Expect.True(moved == null, "the moved object destroyed itself");
            Expect.Equal(0, from.transform.childCount, "old parent's children");
            Expect.Equal(0, to.transform.childCount, "new parent's children");

            // To the root, where the move also registers a scene root.
            GameObject rooted = new GameObject("Rooted");
            rooted.transform.SetParent(from.transform);
            rooted.AddComponent<DestroySelfOnParentChanged>();
            rooted.transform.SetParent(null);
            Expect.True(rooted == null, "the object moved to the root destroyed itself");
            Expect.Equal(0, from.transform.childCount, "old parent's children after the move to the root");

            // A grandchild's handler destroys the moved object, its parent,
            // while the message still walks the moved subtree.
            GameObject top = new GameObject("Top");
            GameObject middle = new GameObject("Middle");
            GameObject leaf = new GameObject("Leaf");
            top.transform.SetParent(from.transform);
            middle.transform.SetParent(top.transform);
            leaf.transform.SetParent(middle.transform);
            leaf.AddComponent<DestroyParentOnParentChanged>();
            top.transform.SetParent(to.transform);
            Expect.True(middle == null && leaf == null, "the middle and its leaf are gone");
            Expect.True(top != null && top.transform.parent == to.transform, "the top moved");
            Expect.Equal(0, top.transform.childCount, "the top's children");

            // The handler destroys the new parent, and the moved object with it.
            GameObject doomed = new GameObject("Doomed");
            GameObject mover = new GameObject("Mover");
            mover.transform.SetParent(from.transform);
            mover.AddComponent<DestroyParentOnParentChanged>();
            mover.transform.SetParent(doomed.transform);
            Expect.True(doomed == null && mover == null, "the new parent and the mover are gone");
            Expect.Equal(0, from.transform.childCount, "old parent's children after losing the new parent");

            Object.DestroyImmediate(from);
            Object.DestroyImmediate(to);
        }

        public static void DetachChildrenSurvivesChildrenThatDestroyThemselves()
        {
            GameObject parent = new GameObject("Parent");
            GameObject[] children = { new GameObject("A"), new GameObject("B"), new GameObject("C"), new GameObject("D") };
            foreach (GameObject child in children)
                child.transform.SetParent(parent.transform);
            children[0].AddComponent<DestroySelfOnParentChanged>();
            children[2].AddComponent<DestroySelfOnParentChanged>();
            parent.transform.DetachChildren();
            Expect.True(children[0] == null && children[2] == null, "A and C destroyed themselves");
            Expect.True(children[1] != null && children[1].transform.parent == null, "B detached");
            Expect.True(children[3] != null && children[3].transform.parent == null, "D detached");
            Expect.Equal(0, parent.transform.childCount, "no child left");

            // The first child's handler destroys the parent that detaches it.
            GameObject first = new GameObject("First");
            GameObject second = new GameObject("Second");
            first.transform.SetParent(parent.transform);
            second.transform.SetParent(parent.transform);
            DestroyTargetOnParentChanged.target = parent;
            first.AddComponent<DestroyTargetOnParentChanged>();
            parent.transform.DetachChildren();
            DestroyTargetOnParentChanged.target = null;
            Expect.True(parent == null && second == null, "the parent went with its second child");
            Expect.True(first != null && first.transform.parent == null, "the first child is a root");

            Object.DestroyImmediate(first);
            Object.DestroyImmediate(children[1]);
            Object.DestroyImmediate(children[3]);
        }
    }
}
