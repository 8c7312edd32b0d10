using System;
using MiruxEngine;

namespace MiruxTests
{
    public static class Matrix4x4Checks
    {
        // Element (r, c) = 4r + c + first: the rows read 1, 2, 3, 4 / 5, 6, 7, 8 / ...
        static Matrix4x4 Numbered(float first)
        {
            Matrix4x4 m = new Matrix4x4();
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    m[r, c] = 4 * r + c + first;
            return m;
        }

        static void Same(Matrix4x4 expected, Matrix4x4 actual, float tolerance, string what)
        {
            for (int i = 0; i < 16; i++)
                if (!(Math.Abs(expected[i] - actual[i]) <= tolerance))
                    throw new CheckFailure(what + ": element " + i + " expected " + expected[i] + ", got " + actual[i] + "\n" + actual);
        }

        public static void IndexesAreColumnMajorAndCheckedOnlyFlat()
        {
            Matrix4x4 m = new Matrix4x4(new Vector4(0f, 1f, 2f, 3f), new Vector4(4f, 5f, 6f, 7f), new Vector4(8f, 9f, 10f, 11f), new Vector4(12f, 13f, 14f, 15f));
            for (int i = 0; i < 16; i++)
                Expect.Equal((float)i, m[i], "flat index " + i);
            Expect.True(m.m12 == 9f && m.m30 == 3f && m.m03 == 12f, "mRC is row R, column C");
            Expect.Equal(m.m01, m[4, 0], "(4, 0) reaches m01");
            Expect.Equal(m.m23, m[2, 3], "(2, 3)");
            Expect.Equal(11f, m.GetColumn(2).w, "GetColumn");

            object[][] bad =
            {
                new object[] { "get (0, 4)", (Action)(() => { float f = m[0, 4]; }), "Invalid matrix index!" },
                new object[] { "get -1", (Action)(() => { float f = m[-1]; }), "Invalid matrix index!" },
                new object[] { "get 16", (Action)(() => { float f = m[16]; }), "Invalid matrix index!" },
                new object[] { "get (-1, 0)", (Action)(() => { float f = m[-1, 0]; }), "Invalid matrix index!" },
                new object[] { "GetColumn 4", (Action)(() => m.GetColumn(4)), "Invalid column index!" },
                new object[] { "GetColumn -1", (Action)(() => m.GetColumn(-1)), "Invalid column index!" },
            };
            foreach (object[] row in bad)
                Raise.Message<IndexOutOfRangeException>((string)row[2], (Action)row[1], (string)row[0]);

            Matrix4x4 written = m;
            Raise.Message<IndexOutOfRangeException>("Invalid matrix index!", () => written[16] = 1f, "set 16");
            Same(m, written, 0f, "a failed set writes nothing");
        }

        public static void RowsAndColumnsWriteThroughTheFlatIndexer()
        {
            Matrix4x4 m = Numbered(1f);
            m.SetColumn(1, new Vector4(-1f, -2f, -3f, -4f));
            Expect.True(m.m01 == -1f && m.m11 == -2f && m.m21 == -3f && m.m31 == -4f && m.m00 == 1f && m.m02 == 3f, "SetColumn 1");
            m.SetRow(2, new Vector4(-5f, -6f, -7f, -8f));
            Expect.True(m.m20 == -5f && m.m21 == -6f && m.m22 == -7f && m.m23 == -8f && m.m10 == 5f && m.m30 == 13f, "SetRow 2");

            Matrix4x4 partly = Numbered(1f);
            Raise.Expect<IndexOutOfRangeException>(() => partly.SetRow(4, new Vector4(20f, 21f, 22f, 23f)), "SetRow 4");
            Expect.True(partly.m01 == 20f && partly.m02 == 21f && partly.m03 == 22f, "row 4 wrote m01, m02, m03 before raising");
            Expect.True(partly.m00 == 1f && partly.m10 == 5f, "and nothing else");
            Matrix4x4 untouched = Numbered(1f);
            Raise.Expect<IndexOutOfRangeException>(() => untouched.SetColumn(4, new Vector4(20f, 21f, 22f, 23f)), "SetColumn 4");
            Same(Numbered(1f), untouched, 0f, "column 4 raises at its first write");
        }

        public static void ProductsAndPoints()
        {
            float[,] expected = { { 250f, 260f, 270f, 280f }, { 618f, 644f, 670f, 696f }, { 986f, 1028f, 1070f, 1112f }, { 1354f, 1412f, 1470f, 1528f } };
            Matrix4x4 product = Numbered(1f) * Numbered(17f);
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    Expect.Equal(expected[r, c], product[r, c], "product (" + r + ", " + c + ")");
            Same(Numbered(1f), Matrix4x4.identity * Numbered(1f), 0f, "identity on the left");
            Same(Numbered(1f), Numbered(1f) * Matrix4x4.identity, 0f, "identity on the right");

            Matrix4x4 m = Numbered(1f);
            m.SetRow(3, new Vector4(5f, 6f, 7f, 8f));
            Vector3 origin = m.MultiplyPoint3x4(new Vector3(0f, 0f, 0f));
            Expect.True(origin.x == 4f && origin.y == 8f && origin.z == 12f, "the origin goes to the translation column");
            Vector3 p = m.MultiplyPoint3x4(new Vector3(1f, -1f, 2f));
            Expect.True(p.x == 1f - 2f + 6f + 4f && p.y == 5f - 6f + 14f + 8f && p.z == 9f - 10f + 22f + 12f, "MultiplyPoint3x4 ignores row 3");
            Vector3 v = m.MultiplyVector(new Vector3(1f, -1f, 2f));
            Expect.True(v.x == 5f && v.y == 13f && v.z == 21f, "MultiplyVector ignores the translation");
        }

        public static void InverseAndTRS()
        {
            Same(new Matrix4x4(), Matrix4x4.Inverse(new Matrix4x4()), 0f, "the zero matrix inverts to zero");
            Matrix4x4 flat = Matrix4x4.identity;
            flat.m22 = 0f;
            Same(new Matrix4x4(), flat.inverse, 0f, "a singular matrix inverts to zero");

            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f)), new Vector3(2f, 3f, 4f));
            Matrix4x4 expected = new Matrix4x4(new Vector4(0f, 2f, 0f, 0f), new Vector4(-3f, 0f, 0f, 0f), new Vector4(0f, 0f, 4f, 0f), new Vector4(1f, 2f, 3f, 1f));
            Same(expected, trs, 1e-6f, "rotation columns times the scale, then the position");
            Same(Matrix4x4.identity, trs * trs.inverse, 1e-6f, "the inverse undoes it");
            Matrix4x4 set = new Matrix4x4();
            set.SetTRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f)), new Vector3(2f, 3f, 4f));
            Same(trs, set, 0f, "SetTRS");
            // A pivot on a zero leading element.
            Matrix4x4 swap = new Matrix4x4(new Vector4(0f, 1f, 0f, 0f), new Vector4(1f, 0f, 0f, 0f), new Vector4(0f, 0f, 1f, 0f), new Vector4(0f, 0f, 0f, 1f));
            Same(swap, swap.inverse, 0f, "a row swap is its own inverse");
        }

        public static void EqualityHashAndText()
        {
            Matrix4x4 a = Numbered(1f);
            Expect.True(a.Equals((object)Numbered(1f)), "Equals of the same elements");
            Matrix4x4 b = a;
            b.m33 = 0f;
            Expect.True(!a.Equals((object)b), "one element differs");
            Expect.True(!a.Equals((object)a.GetColumn(0)), "another type");
            Matrix4x4 nan = a;
            nan.m12 = float.NaN;
            Expect.True(nan.Equals((object)nan), "NaN elements are equal to themselves");
            Expect.Equal(a.GetColumn(0).GetHashCode() ^ (a.GetColumn(1).GetHashCode() << 2) ^ (a.GetColumn(2).GetHashCode() >> 2)
                ^ (a.GetColumn(3).GetHashCode() >> 1), a.GetHashCode(), "the columns' hashes mixed");
            Expect.True(Matrix4x4.identity.Equals((object)new Matrix4x4(new Vector4(1f, 0f, 0f, 0f), new Vector4(0f, 1f, 0f, 0f), new Vector4(0f, 0f, 1f, 0f),
                new Vector4(0f, 0f, 0f, 1f))), "identity");

            Matrix4x4 text = new Matrix4x4();
            text.m01 = 2f;
            text.m10 = -0.5f;
            text.m33 = 1f;
            Expect.Equal("0.00000\t2.00000\t0.00000\t0.00000\n-0.50000\t0.00000\t0.00000\t0.00000\n0.00000\t0.00000\t0.00000\t0.00000\n"
                + "0.00000\t0.00000\t0.00000\t1.00000\n", text.ToString(), "row by row");
        }
    }
}
