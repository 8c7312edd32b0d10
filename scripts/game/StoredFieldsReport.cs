using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using MiruxEngine;

namespace MiruxGame
{
    // Prints the fields the first scene stores for it, as they were read from
    // the level: a run shows that script fields go from the sample content
    // through the data tool's writer into the player's reader.
    public class StoredFieldsReport : MonoBehaviour
    {
        public int count = -1;
        public string label = "not stored";
        public Vector3 offset;
        public List<int> steps;
        public GameObject target;

        void Start()
        {
            Console.WriteLine("StoredFieldsReport: count = " + Number(count));
            Console.WriteLine("StoredFieldsReport: label = \"" + label + "\"");
            Console.WriteLine("StoredFieldsReport: offset = (" + Number(offset.x) + ", " + Number(offset.y) + ", " + Number(offset.z) + ")");
            Console.WriteLine("StoredFieldsReport: steps = " + Describe(steps));
            if (target == null)
            {
                Console.WriteLine("StoredFieldsReport: target = none");
                return;
            }
            Vector3 position = target.transform.position;
            Console.WriteLine("StoredFieldsReport: target at (" + Number(position.x) + ", " + Number(position.y) + ", " + Number(position.z) + ")");
        }

        static string Number(int value)
        {
            return value.ToString(CultureInfo.InvariantCulture);
        }

        static string Number(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        static string Describe(List<int> values)
        {
            if (values == null)
                return "none";
            StringBuilder text = new StringBuilder("[");
            for (int i = 0; i < values.Count; i++)
            {
                if (i > 0)
                    text.Append(", ");
                text.Append(Number(values[i]));
            }
            return text.Append("]").ToString();
        }
    }
}
