#pragma warning disable 0169, 0414, 0649
using System;
using System.Collections.Generic;
using MiruxEngine;

// Classes whose serialized fields the command-list builder is checked
// against; the host test reads their lists, nothing here runs.
namespace MiruxTests
{
    public enum SmallEnum : byte { A, B }
    public enum WideEnum : long { A, B }

    public class FieldRules : MonoBehaviour
    {
        public int publicInt;
        private int privateInt;
        [SerializeField] private int markedPrivate;
        public static int staticInt;
        public readonly int readOnlyInt = 0;
        [NonSerialized] public int notSerialized;
        public const int constant = 3;
        public Action callback;
        public Dictionary<int, int> dictionary;
        public FieldRules selfReference;
        public SmallEnum smallEnum;
        public WideEnum wideEnum;
        public bool flag;
        public List<List<int>> listOfLists;
        public int[][] arrayOfArrays;
        public GameObject target;
        public List<string> names;
        public int Property { get; set; }

        int Unused() { return privateInt; }
    }

    [SerializePrivateVariables]
    public class PrivateVariables : MonoBehaviour
    {
        private int hidden;
        public int Touch() { return hidden; }
    }

    public class BaseBehaviour : MonoBehaviour
    {
        public int baseField;
    }

    public class DerivedBehaviour : BaseBehaviour, ISerializationCallbackReceiver
    {
        public int derivedField;
        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() {}
    }

    [Serializable]
    public class SelfNode
    {
        public int value;
        public SelfNode next;
    }

    [Serializable] public class Empty {}

    [Serializable]
    public struct WithReference
    {
        public int count;
        public GameObject target;
    }

    [Serializable]
    public struct NestedInner
    {
        public float x;
    }

    [Serializable]
    public class NestedOuter
    {
        public NestedInner inner;
        public int after;
    }

    public class Nesting : MonoBehaviour
    {
        public NestedOuter outer;
        public Empty[] empties;
        public List<Empty> emptyList;
        public WithReference withReference;
        public NestedInner[] inners;
        public int last;
    }

    [Serializable] public class Level9 { public int unreached; }
    [Serializable] public class Level8 { public int leaf; public NestedInner leafStruct; public Level9 tooDeep; public int[] tooDeepArray; }
    [Serializable] public class Level7 { public Level8 next; }
    [Serializable] public class Level6 { public Level7 next; }
    [Serializable] public class Level5 { public Level6 next; }
    [Serializable] public class Level4 { public Level5 next; }
    [Serializable] public class Level3 { public Level4 next; }
    [Serializable] public class Level2 { public Level3 next; }
    [Serializable] public class Level1 { public Level2 next; }
    public class DeepChain : MonoBehaviour
    {
        public Level1 next;
        public Level1 second;
    }

    [Serializable]
    public unsafe struct Buffers
    {
        public fixed float values[4];
        public fixed long wide[2];
    }

    public class FixedBuffers : MonoBehaviour
    {
        public Buffers buffers;
    }
}

namespace MiruxTests
{
    [Serializable] public struct RunnerDeep { public int b; }
    [Serializable] public struct RunnerPoint { public int a; public RunnerDeep deep; }
    [Serializable] public class RunnerHolder { public int c; }

    // The interpreter's test fills every int field it reaches with 1, 2, 3 ...
    [Serializable]
    public class RunnerTarget
    {
        public int first;
        public RunnerPoint point;
        public RunnerHolder holder;
        public RunnerPoint[] points;
        public RunnerHolder[] holders = new RunnerHolder[2];
        public List<int> numbers;
        public int last;

        public string Describe()
        {
            return first + " " + point.a + " " + point.deep.b + " " + holder.c + " | "
                + points[0].a + "," + points[0].deep.b + " " + points[1].a + "," + points[1].deep.b + " | "
                + holders[0].c + " " + holders[1].c + " | " + numbers.Count + ":" + numbers[0] + "," + numbers[1] + " | " + last;
        }
    }
}

namespace MiruxTests
{
    [Serializable] public class ReadElement { public int v; }
    [Serializable] public struct ReadStruct { public int a; public byte b; }
    [Serializable] public unsafe struct ReadBuffers { public fixed int values[4]; }

    // Filled from a hand-made stream by the reading tests; Describe shows
    // every field.
    [Serializable]
    public class ReadTarget : ISerializationCallbackReceiver
    {
        public bool flag;
        public int number;
        public int[] numbers;
        public int[] same = new int[3];
        public List<int> list;
        public string text;
        public Vector3 position;
        public Matrix4x4 matrix;
        public GameObject target;
        public short small;
        public ReadElement[] elements;
        public long big;
        public double real;
        public char letter;
        public ReadStruct inline;
        public Quaternion rotation;
        public sbyte tiny;
        public ReadBuffers buffers = MakeBuffers();
        public string[] words;
        [NonSerialized] public int afterCalls;
        [NonSerialized] public int[] sameBefore;

        static unsafe ReadBuffers MakeBuffers()
        {
            ReadBuffers buffers = new ReadBuffers();
            for (int i = 0; i < 4; ++i)
                buffers.values[i] = -1;
            return buffers;
        }

        public ReadTarget() { sameBefore = same; }

        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() { ++afterCalls; }

        public unsafe string Describe()
        {
            var ic = System.Globalization.CultureInfo.InvariantCulture;
            // Memory order: column by column.
            float[] cells = { matrix.m00, matrix.m10, matrix.m20, matrix.m30, matrix.m01, matrix.m11, matrix.m21, matrix.m31,
                matrix.m02, matrix.m12, matrix.m22, matrix.m32, matrix.m03, matrix.m13, matrix.m23, matrix.m33 };
            string m = "";
            for (int i = 0; i < 16; ++i)
                m += cells[i].ToString(ic) + (i < 15 ? "," : "");
            fixed (int* values = buffers.values)
            {
                return string.Format(ic,
                    "{0} {1} [{2}] [{3}]{4} list={5}:{6},{7} '{8}' ({9},{10},{11}) m={12} target={13} {14} el={15},{16} {17} {18} {19} inline={20},{21} q={22},{23},{24},{25} {26} buf={27},{28},{29},{30} words={31},{32} after={33}",
                    flag, number, numbers == null ? "null" : string.Join(",", numbers), string.Join(",", same), same == sameBefore ? " kept" : " new",
                    list == null ? -1 : list.Count, list != null && list.Count > 0 ? list[0] : 0, list != null && list.Count > 1 ? list[1] : 0,
                    text, position.x, position.y, position.z, m, target == null ? "null" : "set", small,
                    elements == null ? -1 : elements.Length, elements != null && elements.Length > 1 ? elements[0].v + ":" + elements[1].v : "", big, real, (int)letter,
                    inline.a, inline.b, rotation.x, rotation.y, rotation.z, rotation.w, tiny, values[0], values[1], values[2], values[3],
                    words == null ? -1 : words.Length, words == null ? "" : string.Join("|", words), afterCalls);
            }
        }
    }

    [Serializable]
    public class CountTarget
    {
        public int[] numbers;
        public Empty[] empties;
        public string text = "kept";
        public int after = 7;

        public string Describe()
        {
            return (numbers == null ? "null" : numbers.Length.ToString()) + " " + (empties == null ? "null" : empties.Length.ToString()) + " " + text + " " + after;
        }
    }
}

namespace MiruxTests
{
    [Serializable]
    public class ReferenceTarget
    {
        public GameObject gameObject;
        public Component component;
        public GameObject[] gameObjects;
        public Component[] components;

        public string Describe()
        {
            return (gameObject == null ? "null" : "set") + " " + (component == null ? "null" : "set") + " "
                + (gameObjects == null ? "none" : gameObjects.Length + ":" + (gameObjects[0] == null ? "null" : "set") + "," + (gameObjects[1] == null ? "null" : "set"))
                + " " + (components == null ? "none" : components.Length + ":" + (components[0] == null ? "null" : "set"));
        }
    }
}

namespace MiruxTests
{
    public class SerializedBehaviour : MonoBehaviour
    {
        public int count;
        public string label;
    }
}

namespace MiruxTests
{
    [Serializable] public struct RoundPoint { public float x; public ReadStruct inner; }
    [Serializable] public class RoundNode { public string label; public int[] values; }

    // Every entry type present in the engine assembly, nested structs and
    // classes, Lists of each, references and a fixed buffer.
    [Serializable]
    public class RoundTrip : ISerializationCallbackReceiver
    {
        public int i32; public bool flag; public float f32; public string text; public Vector3 v3; public Vector2 v2; public Quaternion q;
        public byte u8; public short i16; public long i64; public char c16; public Rect rect; public Matrix4x4 matrix;
        public sbyte i8; public ushort u16; public uint u32; public ulong u64; public double f64; public SmallEnum small;
        public RoundPoint point; public RoundNode node; public RoundNode[] nodes; public List<RoundPoint> points;
        public List<int> ints; public List<string> strings; public List<bool> flags; public double[] doubles; public Vector3[] vectors;
        public Matrix4x4[] matrices; public GameObject target; public List<GameObject> targets; public ReadBuffers buffers;
        [NonSerialized] public int beforeCalls;

        public void OnBeforeSerialize() { ++beforeCalls; }
        public void OnAfterDeserialize() {}

        public unsafe void Fill()
        {
            i32 = -7; flag = true; f32 = 1.25f; text = "t\u00e9xt"; v3 = new Vector3(1, 2, 3); v2 = new Vector2(4, 5); q = new Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
            u8 = 250; i16 = -2; i64 = -(1L << 50); c16 = '\u263a'; rect = new Rect(1, 2, 3, 4);
            matrix.m00 = 1; matrix.m10 = 5; matrix.m33 = 16; matrix.m03 = 13;
            i8 = -100; u16 = 65000; u32 = 4000000000; u64 = ulong.MaxValue; f64 = 1e-300; small = SmallEnum.B;
            point.x = 9; point.inner.a = 8; point.inner.b = 7;
            node = new RoundNode { label = "n", values = new[] { 1, 2 } };
            nodes = new[] { new RoundNode { label = "a" }, null };
            points = new List<RoundPoint> { point, new RoundPoint() };
            ints = new List<int>(8) { 3, 4, 5 }; strings = new List<string> { "x", null, "" }; flags = new List<bool> { true, false, true };
            doubles = new[] { 0.5, -0.25 }; vectors = new[] { new Vector3(7, 8, 9) }; matrices = new Matrix4x4[] { matrix };
            targets = new List<GameObject> { null };
            fixed (int* values = buffers.values)
            {
                for (int k = 0; k < 4; ++k)
                    values[k] = 10 * k;
            }
        }

        // A null string or array is written as an empty one.
        static string Text(string s) { return s == null ? "" : s; }

        public unsafe string Describe()
        {
            var ic = System.Globalization.CultureInfo.InvariantCulture;
            string s = string.Format(ic, "{0} {1} {2} {3} {4},{5},{6} {7},{8} {9},{10},{11},{12} {13} {14} {15} {16} {17},{18},{19},{20} {21},{22},{23},{24}",
                i32, flag, f32, Text(text), v3.x, v3.y, v3.z, v2.x, v2.y, q.x, q.y, q.z, q.w, u8, i16, i64, (int)c16, rect.x, rect.y, rect.width, rect.height,
                matrix.m00, matrix.m10, matrix.m03, matrix.m33);
            s += string.Format(ic, " {0} {1} {2} {3} {4} {5} point={6},{7},{8}", i8, u16, u32, u64, f64.ToString("R", ic), small, point.x, point.inner.a, point.inner.b);
            s += " node=" + (node == null ? "null" : Text(node.label) + ":" + (node.values == null ? "null" : string.Join(",", node.values)));
            s += " nodes=" + (nodes == null ? "null" : nodes.Length + ":" + (nodes[0] == null ? "null" : Text(nodes[0].label)) + "," + (nodes.Length > 1 && nodes[1] != null ? Text(nodes[1].label) + "/" + (nodes[1].values == null ? "0" : nodes[1].values.Length.ToString()) : "null"));
            s += " points=" + (points == null ? "null" : points.Count + ":" + (points.Count > 0 ? points[0].x + "," + points[0].inner.a : ""));
            s += " ints=" + (ints == null ? "null" : string.Join(",", ints));
            s += " strings=" + (strings == null ? "null" : string.Join("|", strings.ConvertAll(Text)));
            s += " flags=" + (flags == null ? "null" : string.Join(",", flags));
            s += " doubles=" + (doubles == null ? "null" : string.Join(",", doubles));
            s += " vectors=" + (vectors == null ? "null" : vectors.Length + ":" + (vectors.Length > 0 ? vectors[0].z.ToString(ic) : ""));
            s += " matrices=" + (matrices == null ? "null" : matrices.Length + ":" + (matrices.Length > 0 ? matrices[0].m10.ToString(ic) : ""));
            s += " target=" + (target == null ? "null" : "set") + " targets=" + (targets == null ? "null" : targets.Count.ToString());
            fixed (int* values = buffers.values)
                s += " buffers=" + values[0] + "," + values[1] + "," + values[2] + "," + values[3];
            return s + " before=" + beforeCalls;
        }
    }

    [Serializable] public unsafe struct ThreeInts { public fixed int values[3]; }

    [Serializable]
    public class WriteForms : ISerializationCallbackReceiver
    {
        public bool flag;
        public int number;
        public int[] none;
        public List<int> list;
        public bool[] flags;
        public string nothing;
        public string abc;
        public ThreeInts three;
        public GameObject target;
        [NonSerialized] public int beforeCalls;

        public void OnBeforeSerialize() { ++beforeCalls; }
        public void OnAfterDeserialize() {}

        public unsafe void Fill()
        {
            flag = true; number = 7;
            list = new List<int>(8) { 1, 2, 3 };
            flags = new[] { true, false, true, false, true };
            abc = "abc";
            fixed (int* values = three.values)
            {
                values[0] = 9; values[1] = 8; values[2] = 7;
            }
        }

        public string Describe()
        {
            return "nulls=" + (none == null) + "," + (nothing == null) + " before=" + beforeCalls;
        }
    }
}

namespace MiruxTests
{
    // Twenty serialized fields of the usual kinds, for the field benchmark.
    [Serializable]
    public class BenchFields
    {
        public int a0 = 1, a1 = 2, a2 = 3, a3 = 4;
        public float f0 = 1.5f, f1 = 2.5f, f2 = 3.5f, f3 = 4.5f;
        public bool b0 = true, b1;
        public Vector3 position = new Vector3(1, 2, 3), scale = new Vector3(1, 1, 1);
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public string title = "bench object";
        public string tag = "t";
        public long big = 1L << 40;
        public double real = 0.125;
        public int[] numbers = { 1, 2, 3, 4, 5, 6, 7, 8 };
        public List<float> weights = new List<float> { 0.25f, 0.5f };
        public SmallEnum mode = SmallEnum.B;
    }

    // The same twenty fields on a script component.
    public class BenchFieldsBehaviour : MonoBehaviour
    {
        public int a0 = 1, a1 = 2, a2 = 3, a3 = 4;
        public float f0 = 1.5f, f1 = 2.5f, f2 = 3.5f, f3 = 4.5f;
        public bool b0 = true, b1;
        public Vector3 position = new Vector3(1, 2, 3), scale = new Vector3(1, 1, 1);
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public string title = "bench object";
        public string label = "t";
        public long big = 1L << 40;
        public double real = 0.125;
        public int[] numbers = { 1, 2, 3, 4, 5, 6, 7, 8 };
        public List<float> weights = new List<float> { 0.25f, 0.5f };
        public SmallEnum mode = SmallEnum.B;
    }
}

namespace MiruxTests
{
    [Serializable] public struct TreeSmall { public bool on; public int count; }
    [Serializable] public unsafe struct TreeBuffers { public fixed char letters[3]; }

    [Serializable]
    public class TreeTarget : ISerializationCallbackReceiver
    {
        public int number;
        public bool flag;
        public string text;
        public Vector3 position;
        public List<int> list;
        public short[] shorts;
        public TreeSmall small;
        public TreeBuffers buffers;
        public RoundNode[] nodes;
        public GameObject target;
        public List<Transform> transforms;
        public string[] words;
        public Quaternion rotation;
        public LayerMaskProbe probe;
        [NonSerialized] public int calls;

        public void OnBeforeSerialize() { ++calls; }
        public void OnAfterDeserialize() { ++calls; }
    }

    [Serializable] public class LayerMaskProbe { public long big; public sbyte tiny; }
}

namespace MiruxTests
{
    // The layout data was written with, and the layout it is read into.
    [Serializable]
    public class StoredLayout
    {
        public byte asByte = 200;
        public float asFloat = 2.5f;
        public int[] three = { 1, 2, 3 };
        public int oldName = 5;
        public string text = "stored";
        public long big = 1L << 40;
        public List<int> numbers = new List<int> { 7, 8 };
        public Vector3 position = new Vector3(1, 2, 3);
        public short[] shorts = { -1, 2 };
        public int notText = 12;
        public ReadElement[] elements = { new ReadElement { v = 4 }, new ReadElement { v = 5 } };
        public int[] last = { 6 };
    }

    [Serializable]
    public class CurrentLayout : ISerializationCallbackReceiver
    {
        public int asByte;
        public int asFloat = -1;
        public int[] three = new int[5];
        public int newName = 9;
        public string text;
        public int big = 4;
        public int[] numbers;
        public Vector3 position;
        public int[] shorts;
        public string notText = "x";
        public ReadElement[] elements = new ReadElement[2];
        public int[] last = { 99 };
        [NonSerialized] public int afterCalls;
        [NonSerialized] public int[] threeBefore;

        public CurrentLayout() { threeBefore = three; }
        public void OnBeforeSerialize() { afterCalls += 100; }
        public void OnAfterDeserialize() { ++afterCalls; }

        public string Describe()
        {
            return asByte + " " + asFloat + " " + (three == threeBefore ? "same" : "new") + ":" + string.Join(",", three) + " " + newName + " " + text + " " + big
                + " " + string.Join(",", numbers) + " " + position.x + "," + position.y + "," + position.z + " " + string.Join(",", shorts)
                + " '" + notText + "' " + elements[0].v + "," + elements[1].v + " " + string.Join(",", last) + " after=" + afterCalls;
        }
    }
}

namespace MiruxTests
{
    [Serializable] public class RemapHolder { public GameObject inside; }
    [Serializable] public struct RemapPair { public int count; public GameObject target; }

    [Serializable]
    public class RemapTarget : ISerializationCallbackReceiver
    {
        public GameObject single;
        public GameObject[] many;
        public List<GameObject> list;
        public RemapHolder holder;
        public RemapPair[] pairs = new RemapPair[1];
        public int[] noReferences;
        public GameObject[] none;
        [NonSerialized] public string calls = "";

        public void OnBeforeSerialize() { calls += "B"; }
        public void OnAfterDeserialize() { calls += "A"; }

        public void Fill(GameObject first, GameObject second)
        {
            single = first;
            many = new[] { first, second, null };
            list = new List<GameObject> { second };
            pairs[0].target = first;
        }

        static string Name(GameObject o, GameObject first, GameObject second)
        {
            return o == null ? "null" : o == first ? "first" : o == second ? "second" : "other";
        }

        public string Describe(GameObject first, GameObject second)
        {
            return Name(single, first, second) + " [" + string.Join(",", Array.ConvertAll(many, o => Name(o, first, second))) + "] ["
                + string.Join(",", list.ConvertAll(o => Name(o, first, second))) + "] holder=" + (holder == null ? "null" : Name(holder.inside, first, second))
                + " pair=" + Name(pairs[0].target, first, second) + " none=" + (none == null ? "null" : none.Length.ToString()) + " calls=" + calls;
        }
    }
}

namespace MiruxTests
{
    public class CloneBehaviour : MonoBehaviour
    {
        public GameObject child;
        public GameObject outside;
        public int count;
    }
}

namespace MiruxTests
{
    // Data saved before fields were renamed, and the class that reads it now
    // through the fields' former names (nested objects and elements too).
    [Serializable] public class FormerElement { public int oldValue; }

    [Serializable]
    public class FormerLayout
    {
        public int oldCount = 7;
        public FormerElement oldPart = new FormerElement { oldValue = 3 };
        public FormerElement[] oldParts = { new FormerElement { oldValue = 4 }, new FormerElement { oldValue = 5 } };
        public int kept = 1;
        public int oldHidden = 8;
    }

    [Serializable]
    public class RenamedElement
    {
        [MiruxEngine.Serialization.FormerlySerializedAs("oldValue")]
        public int value = -1;
    }

    [Serializable]
    public class RenamedLayout
    {
        [MiruxEngine.Serialization.FormerlySerializedAs("oldCount")]
        public int count = -1;
        [MiruxEngine.Serialization.FormerlySerializedAs("firstPart")]
        [MiruxEngine.Serialization.FormerlySerializedAs("oldPart")]
        public RenamedElement part = new RenamedElement();
        [MiruxEngine.Serialization.FormerlySerializedAs("oldParts")]
        public List<RenamedElement> parts;
        public int kept = -1;
        [SerializeField]
        [MiruxEngine.Serialization.FormerlySerializedAs("oldHidden")]
        int m_Hidden = -1;

        public string Describe()
        {
            string elements = parts == null ? "none" : string.Join(",", parts.ConvertAll(element => element.value.ToString()).ToArray());
            return count + " " + part.value + " " + elements + " " + kept + " " + m_Hidden;
        }
    }
}
