using MiruxEngine;

namespace MiruxTests
{
    // The loops of the maths benchmark: each step feeds the next, so none
    // can be hoisted, and the result is returned.
    public static class MathLoops
    {
        public static float Vector3NormalizeDotCrossLoop(int count)
        {
            Vector3 a = new Vector3(1f, 2f, 3f);
            Vector3 b = new Vector3(-0.5f, 0.25f, 2f);
            float sum = 0f;
            for (int i = 0; i < count; i++)
            {
                Vector3 n = Vector3.Normalize(a);
                sum += Vector3.Dot(n, b);
                a = Vector3.Cross(n, b);
            }
            return sum + a.x;
        }

        public static float QuaternionTimesVectorLoop(int count)
        {
            Quaternion q = new Quaternion(0.0499792f, 0.0998334f, 0.0249896f, 0.9936f);
            Vector3 v = new Vector3(1f, 0f, 0f);
            for (int i = 0; i < count; i++)
                v = q * v;
            return v.x + v.y + v.z;
        }

        public static float QuaternionTimesQuaternionLoop(int count)
        {
            Quaternion q = new Quaternion(0.0499792f, 0.0998334f, 0.0249896f, 0.9936f);
            Quaternion r = Quaternion.identity;
            for (int i = 0; i < count; i++)
                r = r * q;
            return r.x + r.y + r.z + r.w;
        }

        public static float QuaternionEulerLoop(int count)
        {
            float angle = 0f;
            float sum = 0f;
            for (int i = 0; i < count; i++)
            {
                Quaternion q = Quaternion.Euler(angle, angle * 0.5f, angle * 0.25f);
                sum += q.w;
                angle += 0.37f;
            }
            return sum;
        }
    }
}
