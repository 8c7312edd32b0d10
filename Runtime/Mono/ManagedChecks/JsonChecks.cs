using System;
using System.Collections.Generic;
using MiruxEngine;

// Classes the JSON field transfers of the host test read and write.
namespace MiruxTests
{
    [Serializable] public class JsonInner { public float d; }

    public class JsonShape
    {
        public int a;
        public string b;
        public JsonInner c;

        public string Describe()
        {
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "a={0} b={1} c={2}", a, b == null ? "null" : b,
                c == null ? "null" : c.d.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }
    }

    [Serializable] public struct JsonPoint { public int x; public int y; }
    [Serializable] public class JsonNode { public string label; }
    [Serializable] public unsafe struct JsonCells { public fixed int cells[3]; }

    public class JsonContainers
    {
        public int[] values;
        public List<int> list;
        public string[] words;
        public bool[] flags;
        public JsonPoint[] points;
        public List<JsonNode> nodes;
        public JsonPoint point;
        public JsonCells cells;
        [NonSerialized] public int[] valuesBefore;

        public void Fill()
        {
            values = new int[] { 1, 2, 3 };
            valuesBefore = values;
            list = new List<int>(8) { 4, 5 };
            words = new string[] { "a", null };
            flags = new bool[] { true, false };
            points = new JsonPoint[] { new JsonPoint { x = 1, y = 2 } };
            nodes = new List<JsonNode> { new JsonNode { label = "n" }, null };
            point = new JsonPoint { x = 7, y = 8 };
            unsafe
            {
                fixed (int* c = cells.cells)
                {
                    c[0] = 9;
                    c[1] = 8;
                    c[2] = 7;
                }
            }
        }

        public void Keep() { valuesBefore = values; }

        public unsafe string Describe()
        {
            fixed (int* c = cells.cells)
            {
                return string.Format("values={0}{1} list={2} words={3} flags={4} points={5} nodes={6} point={7},{8} cells={9},{10},{11}",
                    values == null ? "null" : string.Join(",", values), values == valuesBefore ? " kept" : " new",
                    list == null ? "null" : string.Join(",", list), words == null ? "null" : string.Join("|", words),
                    flags == null ? "null" : string.Join(",", flags), points == null ? "null" : points.Length + ":" + (points.Length > 0 ? points[0].x + "/" + points[0].y : ""),
                    nodes == null ? "null" : nodes.Count + ":" + (nodes.Count > 0 && nodes[0] != null ? nodes[0].label : "-"),
                    point.x, point.y, c[0], c[1], c[2]);
            }
        }
    }

    public class JsonWrappers
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public AnimationCurve[] curves;

        public string Describe()
        {
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "curve={0} gradient={1} offset={2} curves={3}",
                curve == null ? "null" : curve.length.ToString(),
                gradient == null ? "null" : "set",
                offset == null ? "null" : offset.left + "," + offset.right + "," + offset.top + "," + offset.bottom,
                curves == null ? "null" : curves.Length + ":" + (curves.Length > 0 && curves[0] != null ? curves[0].length.ToString() : "-"));
        }
    }

    public class JsonReferences
    {
        public Transform transform;
        public GameObject gameObject;
        public Transform[] transforms;

        public string Describe()
        {
            return (transform == null ? "null" : "set") + " " + (gameObject == null ? "null" : "set") + " "
                + (transforms == null ? "none" : transforms.Length + ":" + (transforms.Length > 0 && transforms[0] == null ? "null" : "set"));
        }
    }

    public class JsonCallbacks : ISerializationCallbackReceiver
    {
        public int value;
        [NonSerialized] public int before;
        [NonSerialized] public int after;

        public void OnBeforeSerialize() { ++before; value += 10; }
        public void OnAfterDeserialize() { ++after; }

        public string Describe() { return "value=" + value + " before=" + before + " after=" + after; }
    }

    public class JsonValues
    {
        public bool flag = true;
        public byte small = 1;
        public sbyte tiny = -2;
        public short shortValue = -3;
        public ushort word = 4;
        public char letter = 'A';
        public uint unsignedValue = 4000000000;
        public long longValue = -5;
        public ulong big = 9223372036854775808;
        public double real = 0.5;
        public float single = 0.1f;
        public Vector2 v2 = new Vector2(1, 2);
        public Vector3 v3 = new Vector3(1, 2, 3);
        public Vector4 v4 = new Vector4(1, 2, 3, 4);
        public Vector2Int v2i = new Vector2Int(5, 6);
        public Vector3Int v3i = new Vector3Int(7, 8, 9);
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public Color color = new Color(1, 0.5f, 0, 1);
        public Color32 color32 = new Color32(1, 2, 3, 4);
        public Rect rect = new Rect(1, 2, 3, 4);
        public RectInt rectInt = new RectInt(1, 2, 3, 4);
        public Bounds bounds = new Bounds(new Vector3(1, 1, 1), new Vector3(2, 2, 2));
        public BoundsInt boundsInt = new BoundsInt(new Vector3Int(1, 2, 3), new Vector3Int(4, 5, 6));
        public Matrix4x4 matrix = Matrix4x4.identity;
        public LayerMask mask;
        public PropertyName propertyName = new PropertyName(12);

        public void Zero()
        {
            flag = false; small = 0; tiny = 0; shortValue = 0; word = 0; letter = '\0'; unsignedValue = 0; longValue = 0; big = 0; real = 0; single = 0;
            v2 = new Vector2(); v3 = new Vector3(); v4 = new Vector4(); v2i = new Vector2Int(); v3i = new Vector3Int(); rotation = new Quaternion();
            color = new Color(); color32 = new Color32(); rect = new Rect(); rectInt = new RectInt(); bounds = new Bounds(); boundsInt = new BoundsInt();
            matrix = new Matrix4x4(); mask = new LayerMask(); propertyName = new PropertyName(0);
        }

        public bool BigIsTwoToThe63() { return big == 9223372036854775808; }
        public bool NameIs(int id) { return propertyName == new PropertyName(id) && propertyName.Equals(new PropertyName(id)) && propertyName.GetHashCode() == id; }
    }
}
